#!/usr/bin/env python3
"""with_terminal.py STDERR_FILE STDOUT_FILE COMMAND...: runs COMMAND with its
standard error on a pseudo-terminal (so that it shows its progress line),
keeps what it wrote there in STDERR_FILE, its standard output in STDOUT_FILE,
and exits with the command's exit code."""
import os
import pty
import subprocess
import sys

err_path, out_path, command = sys.argv[1], sys.argv[2], sys.argv[3:]
master, slave = pty.openpty()
with open(out_path, "wb") as out:
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=slave)
os.close(slave)
captured = b""
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:  # the terminal closes when the command ends
        break
    if not chunk:
        break
    captured += chunk
os.close(master)
with open(err_path, "wb") as err:
    err.write(captured)
sys.exit(process.wait())
