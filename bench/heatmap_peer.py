#!/usr/bin/python3
"""The heatmap a user of an open-source toolkit would make: samples
interpolated onto a grid with SciPy and drawn as filled contours with
matplotlib.

    heatmap_peer.py SAMPLES.csv GRID.txt OUT.png [--method linear|rbf] [--size WxH]

SAMPLES.csv holds "x,y,value" lines after a header; GRID.txt "xMin yMin step
cols rows". linear is scipy.interpolate.griddata; rbf is RBFInterpolator with
a thin-plate spline over the 50 nearest samples (lightly smoothed).
"""
import argparse
import sys

import numpy as np
from scipy.interpolate import RBFInterpolator, griddata

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def read_samples(path):
    data = np.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)
    return data[:, :2], data[:, 2]


def read_grid(path):
    x_min, y_min, step, cols, rows = (int(v) for v in open(path).read().split())
    xs = x_min + step * np.arange(cols, dtype=float)
    ys = y_min + step * np.arange(rows, dtype=float)
    return np.meshgrid(xs, ys)


def interpolate(points, values, grid_x, grid_y, method):
    if method == "linear":
        return griddata(points, values, (grid_x, grid_y), method="linear")
    targets = np.column_stack([grid_x.ravel(), grid_y.ravel()])
    # A little smoothing: a walk measures the same spot more than once, and
    # exact interpolation of two values at one place has no solution.
    field = RBFInterpolator(points, values, neighbors=50, kernel="thin_plate_spline", smoothing=0.1)(targets)
    return field.reshape(grid_x.shape)


def draw(grid_x, grid_y, field, out, width, height):
    figure = plt.figure(figsize=(width / 100.0, height / 100.0), dpi=100)
    axes = figure.add_subplot(1, 1, 1)
    filled = axes.contourf(grid_x, grid_y, field, levels=10, cmap="viridis")
    figure.colorbar(filled, ax=axes)
    axes.set_title("Signal Level")
    axes.set_xlabel("X Position (feet)")
    axes.set_ylabel("Y Position (feet)")
    figure.savefig(out, dpi=100)
    plt.close(figure)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("samples")
    parser.add_argument("grid")
    parser.add_argument("out")
    parser.add_argument("--method", choices=["linear", "rbf"], default="linear")
    parser.add_argument("--size", default="800x800")
    args = parser.parse_args(argv)
    width, height = (int(v) for v in args.size.split("x"))
    points, values = read_samples(args.samples)
    grid_x, grid_y = read_grid(args.grid)
    field = interpolate(points, values, grid_x, grid_y, args.method)
    draw(grid_x, grid_y, field, args.out, width, height)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
