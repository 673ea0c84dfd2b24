#!/usr/bin/env python3
"""Stopping and recovering a collection of corvanta-cli collect, and a
navigation-unit collection.

A simulated walk runs at a few times real time (--time-scale) and writes
a progress line to stderr every 10 s of walk time. The tests follow those
lines and then:

  - kill the collection with SIGKILL, as a crash or a pulled battery would,
    recover the journal left beside the output with `corvanta-cli recover`,
    and check that the recovered survey is the beginning of the survey an
    uninterrupted walk with the same seed gives, and that it holds at least
    the data points a progress line reported well before the kill;
  - stop it with SIGINT, SIGTERM or SIGHUP, the normal way to end a walk,
    and check exit status 0, a complete survey that is the beginning of the
    uninterrupted one, and no journal or temporary file left behind.

The moments are taken from the progress lines, not from the clock, so a
slow machine only makes the tests slower.

A navigation unit played on a pseudo-terminal (navigation_unit_player, a
straight walk) drives a collection in navigation-unit mode over the
simulated site: the points must lie on the unit's track from --at, and the
unit must have been configured with --stride.

Usage: run_collect_tests.py CORVANTA_CLI NAVIGATION_UNIT_PLAYER
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

CLI = os.path.realpath(sys.argv[1])
PLAYER = os.path.realpath(sys.argv[2])
SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
SITE = os.path.join(SOURCE, "tests", "data", "cli", "site.json")
TIME_SCALE = "5"
PROGRESS = re.compile(r"^corvanta-cli: collect: (\d+):(\d\d), (\d+) data points?, ")

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, flush=True)


def survey_points(path):
    """The data section of a survey file: one (kind, fields, lines) per D or
    S line, with the reading and sweep lines that belong to it."""
    points = []
    in_points = False
    with open(path, encoding="latin-1") as file:
        for line in file.read().split("\n"):
            tag = line.split(":", 1)[0]
            if tag in ("D", "S"):
                in_points = True
                points.append({"kind": tag, "fields": line[2:].split(","), "lines": []})
            elif in_points and tag in ("+", "2", "5"):
                points[-1]["lines"].append(line)
            elif in_points and line == "":
                break
    return points


def data_count(points):
    return sum(1 for point in points if point["kind"] == "D")


def prefix_problem(part, whole, trailing_unplaced):
    """Why `part` is not the beginning of `whole`, or None.

    Values (signal, noise, channel, counters, readings, sweeps) must match
    point by point. A point's count may have grown in `whole` only for the
    last data point of `part` (the second sample of a point-by-point click
    merges into the first). A survey cut short ends with a segment end that
    `whole` may not have there. With `trailing_unplaced`, the points after
    the last click of a continuous walk (all at that click's position until
    the next click spreads them along the line) may stand elsewhere in
    `whole`."""
    if part and part[-1]["kind"] == "S" and (len(whole) < len(part) or whole[len(part) - 1]["kind"] != "S"):
        part = part[:-1]
    if len(part) > len(whole):
        return "%d points, more than the %d of the whole walk" % (len(part), len(whole))
    unplaced_from = len(part)
    if trailing_unplaced and part:
        last = part[-1]["fields"][:2]
        unplaced_from = len(part) - 1
        while unplaced_from > 0 and part[unplaced_from - 1]["kind"] == "D" and \
                part[unplaced_from - 1]["fields"][:2] == last:
            unplaced_from -= 1
        unplaced_from += 1   # the first of them is the click itself
    last_data = max((i for i, point in enumerate(part) if point["kind"] == "D"), default=-1)
    for i, (mine, theirs) in enumerate(zip(part, whole)):
        if mine["kind"] != theirs["kind"]:
            return "point %d is %s, not %s" % (i, mine["kind"], theirs["kind"])
        if mine["kind"] == "S":
            continue
        if i < unplaced_from and mine["fields"][:2] != theirs["fields"][:2]:
            return "point %d stands at %s, not at %s" % (i, mine["fields"][:2], theirs["fields"][:2])
        count_end = -1 if i == last_data else len(mine["fields"])
        if mine["fields"][2:count_end] != theirs["fields"][2:count_end] or mine["lines"] != theirs["lines"]:
            return "point %d differs: %s %s, not %s %s" % (i, mine["fields"], mine["lines"], theirs["fields"],
                                                             theirs["lines"])
    return None


class Collection:
    """corvanta-cli collect --simulate SITE --time-scale N as a child whose
    progress lines are read as they come."""

    def __init__(self, output):
        self.process = subprocess.Popen(
            [CLI, "collect", "--simulate", SITE, "--time-scale", TIME_SCALE, "-o", output],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = []
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stderr:
            with self.changed:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self.changed.notify_all()
        with self.changed:
            self.lines.append(None)   # the end
            self.changed.notify_all()

    def progress(self):
        """(walk seconds, data points) of every progress line so far."""
        found = []
        for line in self.lines:
            match = PROGRESS.match(line or "")
            if match:
                found.append((int(match.group(1)) * 60 + int(match.group(2)), int(match.group(3))))
        return found

    def wait_for_progress(self, count, limit=120):
        """Waits until `count` progress lines came; False when the command
        ended first or `limit` seconds passed."""
        end = time.monotonic() + limit
        with self.changed:
            while len(self.progress()) < count:
                if None in self.lines or time.monotonic() > end:
                    return False
                self.changed.wait(1)
        return True

    def finish(self):
        code = self.process.wait(timeout=300)
        self.reader.join(timeout=30)
        self.process.stdout.close()
        return code

    def stderr(self):
        return "\n".join(line for line in self.lines if line is not None)


def check_killed(folder, whole):
    """SIGKILL during the walk; the journal recovers its beginning."""
    output = os.path.join(folder, "killed.cvs")
    journal = output + ".journal"
    collection = Collection(output)
    if not collection.wait_for_progress(2):
        collection.process.kill()
        collection.finish()
        fail("killed: the walk ended before two progress lines:\n" + collection.stderr())
        return
    time.sleep(0.5)
    collection.process.kill()
    if collection.finish() == 0:
        os.remove(output)
        return "finished first"   # a machine so loaded that the walk ended before the kill
    progress = collection.progress()
    if os.path.exists(output):
        fail("killed: the output was written although the walk was killed")
    if not os.path.exists(journal):
        fail("killed: no journal %s beside the output; the folder holds %s" % (journal, sorted(os.listdir(folder))))
        return
    recovered = os.path.join(folder, "recovered.cvs")
    result = subprocess.run([CLI, "recover", journal, "-o", recovered], capture_output=True, text=True)
    if result.returncode != 0:
        fail("killed: recover failed: " + result.stderr)
        return
    points = survey_points(recovered)
    problem = prefix_problem(points, whole, trailing_unplaced=True)
    if problem:
        fail("killed: the recovered survey is not the beginning of the whole walk: " + problem)
    # The line before the last one printed was written at least 10 s of
    # walk time before the kill; the journal is flushed within 2 s.
    reported = progress[-2][1]
    if data_count(points) < reported:
        fail("killed: recovered %d data points; %d were reported at %d s of walk time" %
             (data_count(points), reported, progress[-2][0]))
    if data_count(points) >= data_count(whole):
        fail("killed: the walk was not cut short (%d data points)" % data_count(points))
    print("killed after %d s of walk time: recovered %d of %d data points (%d reported at %d s)" %
          (progress[-1][0], data_count(points), data_count(whole), reported, progress[-2][0]), flush=True)


def check_stopped(folder, whole, signal_number, name):
    """A signal ends the walk: exit 0 and the survey of what was collected."""
    output = os.path.join(folder, "stopped-%s.cvs" % name)
    collection = Collection(output)
    # After the continuous segment's first turn (21.6 s into the walk):
    # Stop drops the points of a leg whose end was not reached yet.
    if not collection.wait_for_progress(3):
        collection.process.kill()
        collection.finish()
        fail("%s: the walk ended before three progress lines:\n%s" % (name, collection.stderr()))
        return
    collection.process.send_signal(signal_number)
    code = collection.finish()
    if code == 0 and "stopped on" not in collection.stderr():
        os.remove(output)
        return "finished first"   # a machine so loaded that the walk ended before the signal
    if code != 0:
        fail("%s: exit status %d, not 0:\n%s" % (name, code, collection.stderr()))
        return
    if "stopped on %s; saved what was collected" % name not in collection.stderr():
        fail("%s: no line saying the walk stopped on the signal:\n%s" % (name, collection.stderr()))
    if not os.path.exists(output):
        fail("%s: no survey written" % name)
        return
    with open(output, "rb") as file:
        if not file.read().endswith(b"\nS:0,0\n\n"):
            fail("%s: the survey does not end with its closing segment end" % name)
    problem = prefix_problem(survey_points(output), whole, trailing_unplaced=False)
    if problem:
        fail("%s: the survey is not the beginning of the whole walk: %s" % (name, problem))
    if data_count(survey_points(output)) >= data_count(whole):
        fail("%s: the walk was not cut short" % name)
    left = [entry for entry in os.listdir(folder) if entry.startswith("stopped-%s" % name) and
            entry != os.path.basename(output)]
    if left:
        fail("%s: left behind %s" % (name, left))


def check_navigation_unit(folder):
    """collect --nav-unit over a unit that walks 200 mm east per frame."""
    output = os.path.join(folder, "navigation.cvs")
    player = subprocess.Popen([PLAYER, "200,0"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        port = player.stdout.readline().strip()
        if not port:
            fail("navigation unit: the player gave no terminal")
            return
        result = subprocess.run([CLI, "collect", "--simulate", SITE, "--nav-unit", "--port", port, "--at", "-5000,0",
                                 "--stride", "900", "--duration", "5", "-o", output, "--json"],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
    finally:
        player.stdin.close()
        configured = player.stdout.read()
        player.wait(timeout=60)
    if result.returncode != 0:
        fail("navigation unit: exit status %d:\n%s" % (result.returncode, result.stderr))
        return
    if "stand facing the top of the map" not in result.stderr or "oriented; start walking" not in result.stderr:
        fail("navigation unit: no orientation instructions:\n" + result.stderr)
    if "P 3 900 " not in configured:
        fail("navigation unit: not configured with the stride of 900 mm: " + configured)
    positions = [(int(point["fields"][0]), int(point["fields"][1])) for point in survey_points(output)
                 if point["kind"] == "D"]
    steps = []
    for x, y in positions:
        if y != 0 or (x + 5000) % 200 != 0 or x < -5000:
            fail("navigation unit: a point at %d,%d is not on the walk east from -5000,0" % (x, y))
            return
        steps.append((x + 5000) // 200)
    if len(set(steps)) < 2 or steps != sorted(steps):
        fail("navigation unit: the points do not walk east: %s" % positions)
    print("navigation unit: %d data points from %d,0 to %d,0" % (len(positions), positions[0][0], positions[-1][0]),
          flush=True)


def main():
    folder = tempfile.mkdtemp()
    try:
        whole_path = os.path.join(folder, "whole.cvs")
        result = subprocess.run([CLI, "collect", "--simulate", SITE, "-o", whole_path], capture_output=True, text=True)
        if result.returncode != 0:
            fail("the uninterrupted walk failed: " + result.stderr)
            return 1
        whole = survey_points(whole_path)
        # The comparison itself must see a difference.
        changed = [dict(point, fields=list(point["fields"])) for point in whole]
        changed[3]["fields"][2] = str(int(changed[3]["fields"][2]) - 1)
        if prefix_problem(changed[:10], whole, trailing_unplaced=True) is None:
            fail("the prefix check does not see a changed signal")
        if prefix_problem(whole[1:10], whole, trailing_unplaced=True) is None:
            fail("the prefix check does not see a missing first point")
        check_navigation_unit(folder)
        # A run that ended before its signal proves nothing: it is tried
        # again, and a scenario that never gets its signal in fails.
        scenarios = [("killed", lambda: check_killed(folder, whole))]
        for signal_number, name in ((signal.SIGINT, "SIGINT"), (signal.SIGTERM, "SIGTERM"),
                                    (signal.SIGHUP, "SIGHUP")):
            scenarios.append((name, lambda n=signal_number, m=name: check_stopped(folder, whole, n, m)))
        for name, scenario in scenarios:
            for _ in range(3):
                if scenario() != "finished first":
                    break
                print("%s: the walk ended before the signal; again" % name, flush=True)
            else:
                fail("%s: the walk ended before the signal three times" % name)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("all collect tests passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
