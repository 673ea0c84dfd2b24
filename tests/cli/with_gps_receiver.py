#!/usr/bin/env python3
"""with_gps_receiver.py STDOUT_FILE STDERR_FILE COMMAND...: runs COMMAND with
every argument "{PORT}" replaced by the device path of a pseudo-terminal on
whose other end a GPS receiver sends NMEA sentences, as a multi-constellation
receiver does (GNGGA and GNRMC, four times a second, always at the same
place), and exits with the command's exit code.

With the environment variable GPS_RECEIVER=silent the receiver sends nothing
but satellite reports (no position).

GPS_POSITION=LAT,LON (decimal degrees, north and east positive) puts the
receiver there instead of at 48.1173 N, 11.516667 W.

With GPS_GPSD=1 a gpsd is started that reads the receiver (in the
foreground, polling it without waiting for a client, never writing to it,
on a free port, with its control socket in a temporary folder), and every
argument "{GPSD}" becomes its address, 127.0.0.1:PORT. gpsd is stopped
when the command ends; without /usr/sbin/gpsd the exit code is 77."""
import grp
import os
import pty
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import tty

GPSD = "/usr/sbin/gpsd"


def sentence(body):
    checksum = 0
    for character in body.encode("ascii"):
        checksum ^= character
    return "$%s*%02X\r\n" % (body, checksum)


def nmea_angle(value, degree_digits, positive, negative):
    """ddmm.mmmm (dddmm.mmmm) and the hemisphere of a decimal angle."""
    magnitude = abs(value)
    degrees = int(magnitude)
    minutes = (magnitude - degrees) * 60.0
    return "%0*d%07.4f,%s" % (degree_digits, degrees, minutes, positive if value >= 0 else negative)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def gpsd_serving(port, process):
    """Waits until gpsd greets a client on `port` (30 s at most)."""
    end = time.monotonic() + 30
    while time.monotonic() < end:
        if process.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as client:
                client.settimeout(2)
                if b'"class":"VERSION"' in client.recv(512):
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


def give_terminal_to_gpsd(path):
    """gpsd started as root drops to the user gpsd (group dialout on Debian)
    and may open the device again later: the terminal must be open to that
    group. As a normal user gpsd keeps our identity."""
    if os.geteuid() != 0:
        return
    try:
        group = pwd.getpwnam("gpsd").pw_gid
    except KeyError:
        group = grp.getgrnam("dialout").gr_gid
    os.chown(path, -1, group)
    os.chmod(path, 0o660)


def start_gpsd(port_path, folder):
    """gpsd on the receiver; (process, address). Tries three ports, as
    another program may take one between our look and gpsd's bind."""
    give_terminal_to_gpsd(port_path)
    log = open(os.path.join(folder, "gpsd.log"), "ab")
    for _ in range(3):
        port = free_port()
        process = subprocess.Popen([GPSD, "-N", "-n", "-b", "-S", str(port), "-F", os.path.join(folder, "gpsd.sock"),
                                    port_path], stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        if gpsd_serving(port, process):
            return process, "127.0.0.1:%d" % port
        stop_gpsd(process)
    with open(os.path.join(folder, "gpsd.log"), "rb") as text:
        sys.stderr.write("gpsd did not start; its log:\n" + text.read().decode("utf-8", "replace"))
    return None, None


def stop_gpsd(process):
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


out_path, err_path, command = sys.argv[1], sys.argv[2], sys.argv[3:]
master, slave = pty.openpty()
tty.setraw(slave)
port = os.ttyname(slave)
silent = os.environ.get("GPS_RECEIVER") == "silent"

if silent:
    sentences = [sentence("GPGSV,1,1,01,05,40,083,00")]
else:
    # 48 deg 07.038 min N, 11 deg 31.000 min W: 48.1173, -11.516667.
    latitude_text, longitude_text = "4807.038,N", "01131.000,W"
    if os.environ.get("GPS_POSITION"):
        latitude, longitude = (float(part) for part in os.environ["GPS_POSITION"].split(","))
        latitude_text = nmea_angle(latitude, 2, "N", "S")
        longitude_text = nmea_angle(longitude, 3, "E", "W")
    sentences = [
        sentence("GNGGA,123519,%s,%s,1,08,0.9,545.4,M,46.9,M,," % (latitude_text, longitude_text)),
        sentence("GNRMC,123519,A,%s,%s,022.4,084.4,230394,003.1,W" % (latitude_text, longitude_text)),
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
gpsd = None
gpsd_address = None
folder = None
if os.environ.get("GPS_GPSD") == "1":
    if not os.path.exists(GPSD):
        sys.stderr.write(GPSD + " is missing (the Debian package gpsd; scripts/setup-deps installs it)\n")
        sys.exit(77)
    folder = tempfile.mkdtemp()
    gpsd, gpsd_address = start_gpsd(port, folder)
    if gpsd is None:
        shutil.rmtree(folder, ignore_errors=True)
        sys.exit(99)
try:
    arguments = [port if argument == "{PORT}" else gpsd_address if argument == "{GPSD}" else argument
                 for argument in command]
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        code = subprocess.call(arguments, stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=120)
finally:
    done.set()
    stop_gpsd(gpsd)
    if folder:
        shutil.rmtree(folder, ignore_errors=True)
sys.exit(code)
