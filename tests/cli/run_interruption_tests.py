#!/usr/bin/env python3
"""Interruption tests of corvanta-cli.

Starts commands on inputs large enough to take seconds, sends SIGINT or
SIGTERM at chosen points (after a delay, or once a milestone shows: a
temporary file appears, the PDF converter runs), and checks the outcome is
all or nothing:

  - exit status 128 + the signal (130, 143), the interruption message last
    on stderr, no output (or the previous output byte-identical);
  - or, when the command finished first, exit status 0 and a complete
    output;
  - either way no temporary file in the output folder, in TMPDIR or in the
    --temp-dir folder.

Every scenario must have at least one run that was really interrupted, so
that a machine fast enough to finish first does not pass the test unseen.

Usage: run_interruption_tests.py CORVANTA_CLI
"""
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

CLI = os.path.realpath(sys.argv[1])
SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLE = os.path.join(SOURCE, "examples", "office")
PREVIOUS = b"the previous output\n"
MESSAGE = "interrupted; nothing was written"

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, flush=True)


def listing(folder):
    return sorted(os.listdir(folder))


# --- What a finished output must look like --------------------------------

def survey_complete(path):
    with open(path, "rb") as file:
        data = file.read()
    if not data.endswith(b"\nS:0,0\n\n"):
        return False
    return subprocess.run([CLI, "info", path], capture_output=True).returncode == 0


def kmz_complete(path):
    try:
        with zipfile.ZipFile(path) as archive:
            return archive.namelist()[0] == "CorvantaReport.kml" and archive.testzip() is None
    except (OSError, zipfile.BadZipFile, IndexError):
        return False


def html_complete(path):
    with open(path, "rb") as file:
        return file.read().rstrip().endswith(b"</HTML>")


def pdf_complete(path):
    with open(path, "rb") as file:
        data = file.read()
    return data.startswith(b"%PDF-") and b"%%EOF" in data[-64:]


# --- Milestones -----------------------------------------------------------

def appears(pattern):
    return lambda process: bool(glob.glob(pattern))


def converter_runs(process):
    # The PDF converter is the command's child process.
    try:
        with open("/proc/%d/task/%d/children" % (process.pid, process.pid)) as file:
            return file.read().strip() != ""
    except OSError:
        return False


def catches_sigint(process):
    # The program's handler is in place: before it, a signal would end the
    # process by its default action, which says nothing of the program. A
    # slow start (a sanitizer build on a loaded machine) must not count
    # against the scenario's delay.
    try:
        with open("/proc/%d/status" % process.pid) as file:
            for line in file:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) & (1 << (signal.SIGINT - 1)))
    except (OSError, ValueError):
        pass
    return False


class Scenario:
    def __init__(self, name, args, output, complete, points, previous=True, extra_outputs=None):
        self.name = name
        self.args = args
        self.output = output
        self.complete = complete
        # (signal, when): when is a delay in seconds or a milestone.
        self.points = points
        # Whether a previous output stands at the output's place.
        self.previous = previous
        # Names beside the output that a finished run may add (HTML
        # pictures).
        self.extra_outputs = extra_outputs or re.compile(r"$^")


def run_once(scenario, signal_number, when, folders):
    out, tmp, temp_dir = folders
    for folder in folders:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    if scenario.previous:
        with open(scenario.output, "wb") as file:
            file.write(PREVIOUS)
    environment = dict(os.environ, TMPDIR=tmp)
    stderr_path = os.path.join(os.path.dirname(out), "stderr")
    started = time.monotonic()
    with open(stderr_path, "wb") as stderr:
        # A runner that starts the tests in the background of a script makes
        # them ignore SIGINT, and the program keeps an ignored SIGINT ignored.
        process = subprocess.Popen([CLI] + scenario.args, stdout=subprocess.DEVNULL, stderr=stderr,
                                   env=environment,
                                   preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        signalled = False
        ready_by = time.monotonic() + 60.0
        while process.poll() is None and not catches_sigint(process) and time.monotonic() < ready_by:
            time.sleep(0.002)
        deadline = time.monotonic() + (when if isinstance(when, float) else 60.0)
        while process.poll() is None and time.monotonic() < deadline:
            if not isinstance(when, float) and when(process):
                break
            time.sleep(0.002)
        if process.poll() is None:
            process.send_signal(signal_number)
            signalled = True
        try:
            status = process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            fail("%s: did not end within a minute of %s" % (scenario.name, signal.Signals(signal_number).name))
            return None
    with open(stderr_path, "rb") as file:
        lines = file.read().decode("utf-8", "replace").strip().splitlines()
    last_line = lines[-1] if lines else ""
    what = "%s, %s at %s" % (scenario.name, signal.Signals(signal_number).name,
                             "%.1f s" % when if isinstance(when, float) else "its milestone")
    seconds = time.monotonic() - started

    interrupted = False
    names = listing(out)
    output_name = os.path.basename(scenario.output)
    if signalled and status == 128 + signal_number:
        interrupted = True
        if MESSAGE not in last_line:
            fail("%s: the last line of stderr is %r" % (what, last_line))
        if names != ([output_name] if scenario.previous else []):
            fail("%s: the output folder holds %s" % (what, names))
        elif scenario.previous:
            with open(scenario.output, "rb") as file:
                if file.read() != PREVIOUS:
                    fail("%s: the previous output was changed" % what)
    elif status == 0:
        others = [name for name in names if name != output_name and not scenario.extra_outputs.match(name)]
        if output_name not in names or others:
            fail("%s: finished, but the output folder holds %s" % (what, names))
        elif not scenario.complete(scenario.output):
            fail("%s: finished with an incomplete output" % what)
    else:
        fail("%s: exit status %d (%s)" % (what, status, last_line))
    for folder, label in ((tmp, "TMPDIR"), (temp_dir, "--temp-dir")):
        if listing(folder):
            fail("%s: left %s in %s" % (what, listing(folder), label))
    print("%-60s %s after %.1f s" % (what, "interrupted" if interrupted else "exit %d" % status, seconds),
          flush=True)
    return interrupted


def main():
    root = tempfile.mkdtemp(prefix="corvanta-interruption-")
    try:
        inputs = os.path.join(root, "inputs")
        out = os.path.join(root, "out")
        tmp = os.path.join(root, "tmp")
        temp_dir = os.path.join(root, "temp-dir")
        os.makedirs(inputs)
        for name in ("office.cvs", "floor-plan.png", "site.json"):
            shutil.copy(os.path.join(EXAMPLE, name), inputs)
        survey = os.path.join(inputs, "office.cvs")
        # A report file of every kind of graph, beside its survey and map.
        template = os.path.join(inputs, "template.cvr")
        subprocess.run([CLI, "report-template", survey, "-o", template, "--units", "metres"], check=True,
                       stdout=subprocess.DEVNULL)

        every_option = ["--set", "GEGraphEachAP=1", "--set", "GEIncludeContourMap=1", "--set",
                        "GEGraphAllCombined=1", "--set", "GEIncludeNoiseGraphs=1", "--set",
                        "GEIncludeContourMapSA=1", "--set", "GEDetailLevel=100"]
        # Data points only: a short build, so that the archive is soon made.
        points_only = ["--set", "GEIncludeCoverageGraphs=0", "--set", "GELabelVertices=0", "--set",
                       "GELabelAPLocations=0", "--set", "GEIncludeCoverageGraphsSA=0", "--set",
                       "GELabelVerticesSA=0"]
        kmz = os.path.join(out, "site.kmz")
        merged = os.path.join(out, "merged.cvs")
        html = os.path.join(out, "report.html")
        pdf = os.path.join(out, "report.pdf")
        walk = os.path.join(out, "walk.cvs")
        scenarios = [
            Scenario("kmz, every option",
                     ["kmz", survey, "-o", kmz, "--overwrite", "--temp-dir", temp_dir] + every_option, kmz,
                     kmz_complete,
                     # The document streams into the archive from the start: signals at
                     # several depths of the build, pictures drawn or not.
                     [(signal.SIGINT, 1.0), (signal.SIGTERM, 2.0), (signal.SIGTERM, 4.0), (signal.SIGINT, 8.0)]),
            Scenario("kmz, while packing",
                     ["kmz", survey, "-o", kmz, "--overwrite", "--temp-dir", temp_dir] + points_only, kmz,
                     kmz_complete,
                     [(signal.SIGINT, appears(os.path.join(out, ".site.kmz.*"))),
                      (signal.SIGTERM, appears(os.path.join(out, ".site.kmz.*")))]),
            Scenario("merge of 30 surveys",
                     ["merge"] + [survey] * 30 + ["-o", merged, "--overwrite"], merged, survey_complete,
                     [(signal.SIGTERM, appears(os.path.join(tmp, "CVSS*.tmp"))), (signal.SIGINT, 0.6),
                      (signal.SIGINT, appears(os.path.join(out, ".merged.cvs.*")))]),
            Scenario("HTML report",
                     ["report", template, "-o", html, "--temp-dir", temp_dir, "--overwrite"], html, html_complete,
                     [(signal.SIGINT, appears(os.path.join(out, "report0.png"))), (signal.SIGTERM, 2.0)],
                     extra_outputs=re.compile(r"report\d+\.png$")),
            Scenario("PDF report",
                     ["report", template, "-o", pdf, "--temp-dir", temp_dir, "--image-res", "0", "--overwrite"], pdf,
                     pdf_complete,
                     [(signal.SIGTERM, 1.5), (signal.SIGINT, converter_runs)]),
            Scenario("simulated walk",
                     ["simulate", os.path.join(inputs, "site.json"), "--points", "25000", "--spectrum", "-o",
                      walk, "--overwrite"], walk, survey_complete,
                     [(signal.SIGINT, 1.0), (signal.SIGTERM, appears(os.path.join(out, ".walk.cvs.*")))]),
        ]
        started = time.monotonic()
        for scenario in scenarios:
            interrupted = 0
            for signal_number, when in scenario.points:
                if run_once(scenario, signal_number, when, (out, tmp, temp_dir)):
                    interrupted += 1
            if interrupted == 0:
                fail("%s: no run was interrupted; every signal came after the command had finished" %
                     scenario.name)
        print("%d failures in %.0f s" % (len(failures), time.monotonic() - started))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
