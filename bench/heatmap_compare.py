#!/usr/bin/python3
"""Sets our heatmap beside the one a user of SciPy and matplotlib would make,
on the same samples and the same grid.

    /usr/bin/python3 bench/heatmap_compare.py [BUILD_DIR] [--runs N] [--quick]

BUILD_DIR (default build/default) must hold bench/heatmap_bench and
apps/corvanta-cli/corvanta-cli. The script writes its inputs to a temporary
folder (a walk over a 200 x 150 ft floor with 1,000, 10,000 and 100,000
samples), then prints:

  * in process: our sample extraction, approximation and picture (Google
    Benchmark medians) against SciPy's griddata (linear) and RBFInterpolator
    (thin-plate, 50 neighbours), each alone and with matplotlib's contourf
    to a PNG of the same size;
  * as whole processes: `corvanta-cli heatmap` on the survey file against
    heatmap_peer.py (griddata + contourf) on the samples file;
  * the ratios, and whether the goals hold: the whole command at least 15x
    faster than the peer script at 10,000 samples; the approximation at least
    10x faster than griddata at 10,000 and 100,000 samples and under 100 ms
    at 100,000.

Installs nothing: scripts/setup-deps installs python3-scipy and
python3-matplotlib. Times are medians of processor time (user + system of
every thread), so that other work on a shared machine does not count.
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import heatmap_peer  # noqa: E402

SAMPLE_COUNTS = [1000, 10000, 100000]
DETAILS = [13, 25]
SIZE = (800, 800)


# Times are processor time (user + system, all threads), not wall-clock
# time: on a shared machine the wall clock also counts the other work, the
# processor time only what the measured code costs.
def median_time(action, runs):
    times = []
    for _ in range(runs):
        start = time.process_time()
        action()
        times.append(time.process_time() - start)
    return statistics.median(times)


def our_in_process(build, runs, filter_text):
    """Medians in seconds by (case, samples, detail)."""
    result = subprocess.run(
        [os.path.join(build, "bench", "heatmap_bench"), "--benchmark_format=json",
         "--benchmark_repetitions=%d" % runs, "--benchmark_report_aggregates_only=true",
         "--benchmark_filter=" + filter_text],
        check=True, capture_output=True, text=True)
    medians = {}
    for entry in json.loads(result.stdout)["benchmarks"]:
        if entry.get("aggregate_name") != "median":
            continue
        # "BM_Approximate/samples:10000/detail:13/real_time_median"
        parts = entry["run_name"].split("/")
        case = parts[0][3:]
        samples = int(parts[1].split(":")[1])
        detail = int(parts[2].split(":")[1])
        medians[(case, samples, detail)] = entry["cpu_time"] / 1000.0  # ms to s
    return medians


def peer_in_process(folder, samples, detail, runs):
    suffix = "%d-d%d" % (samples, detail)
    points, values = heatmap_peer.read_samples(os.path.join(folder, "samples-%s.csv" % suffix))
    grid_x, grid_y = heatmap_peer.read_grid(os.path.join(folder, "grid-%s.txt" % suffix))
    out = os.path.join(folder, "peer.png")
    times = {}
    for method in ("linear", "rbf"):
        times[method] = median_time(lambda: heatmap_peer.interpolate(points, values, grid_x, grid_y, method), runs)

        def whole():
            field = heatmap_peer.interpolate(points, values, grid_x, grid_y, method)
            heatmap_peer.draw(grid_x, grid_y, field, out, *SIZE)

        times[method + "+picture"] = median_time(whole, runs)
    return times


def children_time():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def whole_process(command, runs):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)  # warm-up: page cache
    times = []
    for _ in range(runs):
        before = children_time()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        times.append(children_time() - before)
    return statistics.median(times)


def ms(seconds):
    return "%9.1f ms" % (seconds * 1000.0)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build", "default"))
    parser.add_argument("--runs", type=int, default=5, help="runs per figure (median quoted)")
    parser.add_argument("--quick", action="store_true", help="only 10,000 samples at detail 13")
    args = parser.parse_args(argv)
    build = os.path.abspath(args.build)
    cli = os.path.join(build, "apps", "corvanta-cli", "corvanta-cli")
    counts = [10000] if args.quick else SAMPLE_COUNTS
    details = [13] if args.quick else DETAILS

    with tempfile.TemporaryDirectory(prefix="heatmap-compare-") as folder:
        subprocess.run([os.path.join(build, "bench", "heatmap_bench"), "--write-inputs", folder], check=True)
        sizes = "|".join("samples:%d/detail:%d" % (n, d) for n in counts for d in details)
        ours = our_in_process(build, args.runs, "/(%s)/" % sizes)
        goals = []
        print("In process (processor time, median of %d):" % args.runs)
        print("%8s %6s | %12s %12s %12s %12s | %12s %12s %12s %12s | %8s %8s"
              % ("samples", "detail", "extract", "approximate", "picture", "all",
                 "griddata", "+contourf", "rbf", "+contourf", "approx x", "all x"))
        for samples in counts:
            for detail in details:
                peer = peer_in_process(folder, samples, detail, args.runs)
                extract = ours[("Extract", samples, detail)]
                approximate = ours[("Approximate", samples, detail)]
                picture = ours[("Picture", samples, detail)]
                everything = ours[("Heatmap", samples, detail)]
                approx_ratio = peer["linear"] / approximate
                all_ratio = peer["linear+picture"] / everything
                print("%8d %6d | %s %s %s %s | %s %s %s %s | %7.1fx %7.1fx"
                      % (samples, detail, ms(extract), ms(approximate), ms(picture), ms(everything),
                         ms(peer["linear"]), ms(peer["linear+picture"]), ms(peer["rbf"]), ms(peer["rbf+picture"]),
                         approx_ratio, all_ratio))
                if detail == 13 and samples in (10000, 100000):
                    goals.append(("approximation >= 10x griddata at %d samples" % samples, approx_ratio >= 10.0,
                                  "%.1fx" % approx_ratio))
                if detail == 13 and samples == 100000:
                    goals.append(("approximation < 100 ms at 100,000 samples", approximate < 0.1, ms(approximate)))

        print("\nWhole processes (processor time, median of %d, detail 13, 800 x 800 PNG):" % args.runs)
        print("%8s | %12s %12s | %8s" % ("samples", "ours", "peer", "ratio"))
        for samples in counts:
            suffix = "%d-d13" % samples
            ours_time = whole_process([cli, "heatmap", os.path.join(folder, "walk-%d.cvs" % samples),
                                       "-o", os.path.join(folder, "ours.png"), "--cells", "all", "--overwrite"],
                                      args.runs)
            peer_time = whole_process([sys.executable, os.path.join(HERE, "heatmap_peer.py"),
                                       os.path.join(folder, "samples-%s.csv" % suffix),
                                       os.path.join(folder, "grid-%s.txt" % suffix),
                                       os.path.join(folder, "peer.png")], args.runs)
            ratio = peer_time / ours_time
            print("%8d | %s %s | %7.1fx" % (samples, ms(ours_time), ms(peer_time), ratio))
            if samples == 10000:
                goals.append(("whole command >= 15x the peer script at 10,000 samples", ratio >= 15.0,
                              "%.1fx" % ratio))

        print("\nGoals:")
        for text, met, figure in goals:
            print("  %-58s %-4s (%s)" % (text, "met" if met else "MISSED", figure))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
