#!/usr/bin/env python3
"""with_gps_receiver.py STDOUT_FILE STDERR_FILE COMMAND...: runs COMMAND with
every argument "{PORT}" replaced by the device path of a pseudo-terminal on
whose other end a GPS receiver sends NMEA sentences, as a multi-constellation
receiver does (GNGGA and GNRMC, four times a second, always at the same
place), and exits with the command's exit code.

With the environment variable GPS_RECEIVER=silent the receiver sends nothing
but satellite reports (no position)."""
import os
import pty
import subprocess
import sys
import threading
import time
import tty


def sentence(body):
    checksum = 0
    for character in body.encode("ascii"):
        checksum ^= character
    return "$%s*%02X\r\n" % (body, checksum)


out_path, err_path, command = sys.argv[1], sys.argv[2], sys.argv[3:]
master, slave = pty.openpty()
tty.setraw(slave)
port = os.ttyname(slave)
silent = os.environ.get("GPS_RECEIVER") == "silent"

if silent:
    sentences = [sentence("GPGSV,1,1,01,05,40,083,00")]
else:
    # 48 deg 07.038 min N, 11 deg 31.000 min W: 48.1173, -11.516667.
    sentences = [
        sentence("GNGGA,123519,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,"),
        sentence("GNRMC,123519,A,4807.038,N,01131.000,W,022.4,084.4,230394,003.1,W"),
    ]

done = threading.Event()


def feed():
    while not done.is_set():
        for text in sentences:
            try:
                os.write(master, text.encode("ascii"))
            except OSError:
                return
        time.sleep(0.25)


def swallow():
    # What the command writes to the receiver (nothing, normally) must not
    # fill the terminal's buffer.
    while not done.is_set():
        try:
            if not os.read(master, 4096):
                return
        except OSError:
            return


feeder = threading.Thread(target=feed, daemon=True)
feeder.start()
threading.Thread(target=swallow, daemon=True).start()
arguments = [port if argument == "{PORT}" else argument for argument in command]
with open(out_path, "wb") as out, open(err_path, "wb") as err:
    code = subprocess.call(arguments, stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=120)
done.set()
sys.exit(code)
