#!/usr/bin/env python3
"""Instructions per output sample of each conversion path, and the share spent outside
its arithmetic kernel, counted by callgrind over one steady-state pass of zu_peers.

  callgrind_paths.py ZU_PEERS [--seconds S] [--case NAME]... [--markdown FILE] [--top N]
                     [--against OTHER_ZU_PEERS]

The kernel of a path is the self cost of the functions that do its arithmetic (the
up-samplers, the FIR, the half-band filters, the mixer, the pass-through's narrowing);
everything else of the library and the C library (fetch, planes, merge, copies,
staging, calls) counts as outside. The benchmark's own code that feeds the library
(zubench::...) is left out of the count.

--against counts every path on a second build too (another tree built with the same flags,
e.g. the tree before a change) and prints both counts, to three decimals, and the change.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

KERNEL = re.compile(
    r"RateUp2x|RateUpLowMulti|RateUpLow|RateUpNormHighMulti|RateUpNormHigh|"
    r"FilterProcess|downsample_block|SmoothFilterProcess|zuUpsampleBy2|zuDownsampleBy2|"
    r"zu::rate::(up_|down_fir|smooth_fir)|"
    r"ChannelDownMixType|zu::kernel::|zu::simd::|zu::fetch::((\(anonymous namespace\)|\w+)::)?narrow")
# The pass-through's arithmetic is the narrowing itself: for 16-bit input a plain copy.
PASS_KERNEL = re.compile(r"zu::fetch::((\(anonymous namespace\)|\w+)::)?narrow|memcpy")
# The harness that drives the library through its entry points.
HARNESS = re.compile(r"zubench")

CASES = [
    ("pass-16bit-stereo", [1]), ("pass-24to16-stereo", [1]),
    ("44100-48000-stereo", [0, 1, 2]), ("48000-44100-stereo", [0, 1, 2]),
    ("48000-8000-mono", [0, 1, 2]), ("8000-48000-mono", [0, 1, 2]),
    ("16000-48000-mono", [1]), ("48000-96000-stereo", [0, 1, 2]),
    ("96000-48000-stereo", [1]), ("192000-48000-stereo", [1]),
    ("5.1-to-stereo-48000", [1]),
]


def count(binary, case, quality, seconds, top):
    kernel_re = PASS_KERNEL if case.startswith("pass-") else KERNEL
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        run = subprocess.run(
            ["valgrind", "--tool=callgrind", "--toggle-collect=zubench_counted_run",
             "--callgrind-out-file=" + out, binary, "--count", "zuResample q%d" % quality,
             case, "--seconds", str(seconds)],
            capture_output=True, text=True, check=True)
        samples = int(re.search(r"output_samples (\d+)", run.stdout).group(1))
        ann = subprocess.run(["callgrind_annotate", "--threshold=100", out],
                             capture_output=True, text=True, check=True).stdout
    total, kernel, rows = 0, 0, []
    for line in ann.splitlines():
        m = re.match(r"\s*([\d,]+) \(\s*[\d.]+%\)\s+(.*)", line)
        if not m:
            continue
        ir = int(m.group(1).replace(",", ""))
        name = m.group(2)
        if name.startswith("PROGRAM TOTALS"):
            total = ir
            continue
        fn = name.split(":", 1)[1] if ":" in name else name
        fn = re.sub(r" \[.*\]$", "", fn)
        if HARNESS.search(fn):
            total -= ir
            continue
        rows.append((ir, fn))
        if kernel_re.search(fn):
            kernel += ir
    return total, kernel, samples, rows[:top]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--seconds", type=float, default=0.5)
    ap.add_argument("--case", action="append")
    ap.add_argument("--markdown")
    ap.add_argument("--top", type=int, default=0)
    ap.add_argument("--against")
    a = ap.parse_args()
    if a.against:
        lines = ["| path | quality | %s | %s | change |" % (a.against, a.binary),
                 "|---|---:|---:|---:|---:|"]
    else:
        lines = ["| path | quality | instructions / output sample | outside kernel |",
                 "|---|---:|---:|---:|"]
    for case, qualities in CASES:
        if a.case and case not in a.case:
            continue
        for q in qualities:
            total, kernel, samples, rows = count(a.binary, case, q, a.seconds, a.top)
            if a.against:
                other, _, other_samples, _ = count(a.against, case, q, a.seconds, 0)
                before, after = other / other_samples, total / samples
                line = "| %s | q%d | %.3f | %.3f | %+.1f%% |" % (
                    case, q, before, after, 100.0 * (after / before - 1))
            else:
                line = "| %s | q%d | %.2f | %.1f%% |" % (
                    case, q, total / samples, 100.0 * (total - kernel) / total)
            print(line, flush=True)
            lines.append(line)
            for ir, fn in rows:
                print("        %6.2f  %s" % (ir / samples, fn))
    if a.markdown:
        with open(a.markdown, "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
