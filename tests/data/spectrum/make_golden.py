#!/usr/bin/env python3
"""Computes the expected Chanalyzer sweep file of the small survey built in
tests/survey/spectrum_export_test.cpp (smallSpectrumSurvey), independently of
the C++ writer. Run it from this folder to regenerate small24.wsr."""
import calendar
import struct

# The survey's Date 2026/12/13 and Time 09:05, read in UTC by the test.
first = calendar.timegm((2026, 12, 13, 9, 5, 0))

def sweep_first():
    bins = [-100] * 84
    bins[0] = -117
    bins[83] = -40
    return bins

def sweep_second():
    return [-117 + (i % 50) for i in range(84)]

header = struct.pack(">I", 3)            # format version
header += bytes([0, 3])                   # analyzer model 3 (spectrumDevice 0 is below 2)
header += struct.pack(">I", 2400000)      # start frequency, kHz
header += struct.pack(">I", 1000000)      # bin width
header += struct.pack(">H", 84)           # bins
header += struct.pack(">i", -134000)      # amplitude offset
header += struct.pack(">I", 500)          # amplitude step
header += struct.pack(">H", 0x00FF)
header += bytes(8)
assert len(header) == 34

records = b""
for n, sweep in enumerate([sweep_first(), sweep_second()]):
    records += struct.pack(">I", first + n) + bytes(4)
    records += bytes(((a + 6) * 2) % 256 for a in sweep)

with open("small24.wsr", "wb") as out:
    out.write(header + records)
