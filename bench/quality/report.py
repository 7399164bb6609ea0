#!/usr/bin/python3
"""Turns the results of scripts/bench.sh into docs/quality.md and the plots in docs/img/.

Run with Debian's Python (/usr/bin/python3, with python3-numpy and python3-matplotlib):
    report.py RESULTS_DIR DOCS_DIR
RESULTS_DIR holds what the bench programs wrote: quality/ (zu_quality), high/
(zu_high_quality and zu_hifi_bench costs), peers.md and
peers.csv (zu_peers), bench.json (zu_bench), speed_targets.md and timing.csv
(zu_speed_targets), callgrind.csv and kernel_share.md (optional) and meta.txt.
"""

import os
import sys

from report_data import LIKE, OURS, khz, quality_index, read_csv, read_meta
from report_high import high_section
from report_plots import plot_response, plot_sweeps
from report_tables import (bench_table, callgrind_table, fmt, headline_quality, matrix,
                           optional_md, peer_ratios, summary_by_kind)
from report_targets import targets_section

READING = """\
### Reading the figures

Observations written by hand from the figures of this page; recheck them after changes
to the rate engine.

- Whole-number ratios (96 → 48 kHz, 48 → 8 kHz, 48 → 96 kHz, ...) reach THD+N near the
  16-bit floor; the fractional ones stay far above it. Two mechanisms explain that, and
  both show in the pictures. Down-sampling evaluates the low-pass at the input frame
  nearest to each output instant, so output instants are off by up to half an input
  sample: phase noise that grows with the tone's frequency (the rising "everything
  else" curve at 48 → 44.1 kHz). Fractional up-sampling emits the same whole number of
  output frames for every input block (279 for the 256 frames of a 44.1 kHz stereo
  block, where 278.6 are due), so the output runs 0.13 % long and its phase steps at
  every block boundary: sidebands spaced at the block rate (44100 / 256 = 172 Hz)
  around every tone.
- Input at 8, 12, 16, 24 and 32 kHz goes through the half-band ladder first, and those
  paths then convert from 48 or 64 kHz: 8 → 48 kHz is 64 → 48 kHz after three doublings,
  a fractional down-sampling, with the half-band filters' residual images on top.
- Our quality 2 adds a low-pass after the cubic: it raises the image rejection of the
  up paths, at a higher cost in time.
- Continuous timing (the "cont" columns) removes both mechanisms: output instants lie on
  the exact grid, the down-sampler evaluates its low-pass between input frames, and the
  output count follows the exact ratio, so the fractional pairs reach the figures of the
  whole-number ones. What remains on the up paths is the interpolator's own images
  (rejection near 4 dB at q1 where the cubic leaves them; q2's low-pass takes them down).
- soxr QQ and libsamplerate linear have no anti-alias filter when they reduce the rate
  (rejection near 0 dB): they are like-for-like in arithmetic cost, not in filtering.

"""

METHOD = """\
Every figure below comes from `scripts/bench.sh`, which builds the library in Release
mode, runs the programs in `bench/` and writes this page and its pictures; nothing here
is edited by hand.

**Quality.** Each measurement streams a 16-bit stereo signal (the same in both channels)
through a fresh converter in host-sized chunks of 960 frames, skips the first 8192
output frames (start-up transient and filter delay) and analyses the next 32768 output
frames of channel 0 with a 7-term Blackman-Harris window (side lobes near -180 dB, so
window leakage stays far below 16-bit noise wherever a tone falls between bins) and
FFTW. "Lower Nyquist" is half the lower of the two rates.

- *THD+N*: a 997 Hz sine at -3 dBFS (997 Hz rather than 1 kHz, so the 16-bit rounding
  error is not periodic with the tone); the power of everything but the tone's main
  lobe and DC, over the whole output band, relative to the tone. Lower is better.
- *Pass band*: tones at 0.05, 0.10, ... 0.45 of the lower Nyquist, -3 dBFS; the level
  of the tone at the output relative to the input. The tables show the lowest level
  (droop); the CSV also has the highest.
- *Alias/image rejection*: down-sampling: five tones spread between the two Nyquists
  (0.1, 0.3, ... 0.9 of the way), whose whole output is alias; the input tone's power
  over all output power. Up-sampling: tones at 0.1, 0.3, ... 0.9 of the input Nyquist;
  the tone's output power over the output power above the input Nyquist (the images).
  The worst of the five, in dB. Higher is better.
- The peers run their like-for-like settings: soxr QQ (a cubic interpolator, like our
  quality 1), libsamplerate linear (like our quality 0) and speexdsp quality 0 (its
  shortest filter); the plots add soxr HQ as a reference of what a long filter reaches.

**Speed.** `zu_bench` (Google Benchmark) times one `SetInputData` and the
`GetOutputData` calls that drain it, in steady state, for a 960-frame chunk of
programme-like input (tones and noise near -6 dBFS), cycling over one prepared second
with one output buffer and no allocation in the loop; a memcpy of the same input bytes
is the floor. `zu_peers` feeds the same chunks to every engine (16-bit in and out but for
the cases named `-s32`, 32-bit integer samples in and out; libsamplerate's float
conversions included; soxr single-threaded, dithering its 16-bit output by default but HQ
and VHQ, which round plainly as qualities 3 and 4 do) and interleaves the
rounds, each round running every engine once in turn, and takes the median round, so
that drift of the machine's speed hits every engine alike. A ratio above 1 means our
converter is faster than that engine. Instruction counts come from callgrind over one
settled pass (`bench/peers/callgrind.sh`).
"""


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    res, docs = sys.argv[1], sys.argv[2]
    qdir = os.path.join(res, "quality")
    img = os.path.join(docs, "img")
    os.makedirs(img, exist_ok=True)
    meta = read_meta(os.path.join(res, "meta.txt"))

    q = quality_index(read_csv(os.path.join(qdir, "quality.csv")))
    engines = OURS + [e for e in LIKE if any(k[0] == e for k in q)]

    pictures = []
    sweeps = read_csv(os.path.join(qdir, "sweeps.csv"))
    for name in sorted(os.listdir(qdir)):
        if not (name.startswith("response_") and name.endswith(".csv")):
            continue
        a, b = (int(x) for x in name[len("response_"):-4].split("_"))
        resp_png = f"response_{a}_{b}.png"
        sweep_png = f"sweep_{a}_{b}.png"
        plot_response(os.path.join(qdir, name), a, b, os.path.join(img, resp_png))
        has_sweep = plot_sweeps(sweeps, qdir, a, b, os.path.join(img, sweep_png))
        pictures.append((a, b, resp_png, sweep_png if has_sweep else None))

    d = []
    d.append("# zuResample: measured quality and speed\n")
    d.append(f"Measured on {meta.get('cpu', 'an unnamed machine')}, "
             f"{meta.get('compiler', 'an unnamed compiler')}, "
             f"tree `{meta.get('commit', 'unknown')}` (`git describe --dirty`), "
             f"{meta.get('date', '')}, by `{meta.get('command', 'scripts/bench.sh')}` "
             f"on cores {meta.get('cores', 'unknown')}; load average (1, 5, 15 min) "
             f"{meta.get('load_start', 'unknown')} at the start, "
             f"{meta.get('load_end', 'unknown')} at the end. Vector kernels: "
             f"{meta.get('kernels', 'unknown')} (the widest level the processor has; "
             "callgrind's instruction counts are of the AVX2 kernels, as valgrind offers no "
             "AVX-512). The machine is shared: timings "
             "move with its load, so every speed figure is a ratio within one run. "
             "Regenerate with `scripts/bench.sh`.\n")
    d.append(high_section(res, img, meta.get("mode") == "quick"))
    d.append("## Qualities 0 to 2: summary\n")
    d.append("Speed of our quality 1 against the peers (how many times faster we are; "
             "below 1: slower):\n")
    d.append(peer_ratios(os.path.join(res, "peers.csv")))
    d.append("\nQuality of the headline pairs (all pairs further down):\n")
    d.append(headline_quality(q, engines))
    d.append("\nMedians over all rate pairs, by kind of ratio:\n")
    d.append("| engine | kind | pairs | median THD+N (dB) | median rejection (dB) |")
    d.append("|---|---|---:|---:|---:|")
    for e in engines:
        for kind, n, thd, rej in summary_by_kind(q, e):
            d.append(f"| {e} | {kind} | {n} | {fmt(thd)} | {fmt(rej)} |")
    d.append("")
    d.append(READING)
    d.append(targets_section(q, os.path.join(res, "bench.json"),
                             os.path.join(res, "timing.csv")))
    d.append("## How the figures are measured\n")
    d.append(METHOD)
    d.append("## Quality: pictures\n")
    d.append("Response: the level of each input tone at the output (top) and everything "
             "else the output holds for that tone (bottom: aliases above the lower "
             "Nyquist when down-sampling, images, distortion and noise). Spectrograms: "
             "the output of a logarithmic sweep over the whole input band; aliases show "
             "as lines folding back, images as mirrored lines above the input band.\n")
    for a, b, resp, sweep in pictures:
        d.append(f"### {khz(a)} kHz → {khz(b)} kHz\n")
        d.append(f"![response {a} to {b}](img/{resp})\n")
        if sweep:
            d.append(f"![sweep {a} to {b}](img/{sweep})\n")
    d.append("## Quality: every rate pair\n")
    d.append("Rows are input rates, columns output rates, in kHz; the raw figures, with "
             "two decimals and the highest pass-band level too, are in "
             "`results/quality/quality.csv` of the build directory after a run.\n")
    for key, title, digits in (("thdn_db", "THD+N, dB (lower is better)", 0),
                               ("rejection_db", "Alias/image rejection, dB (higher is better)", 0),
                               ("pb_min_db", "Lowest pass-band level up to 0.45 × lower Nyquist, dB", 2)):
        d.append(f"### {title}\n")
        for e in engines:
            d.append(f"#### {e}\n")
            d.append(matrix(q, e, key, digits))
    d.append("## Speed\n")
    d.append("### Speed targets (zu_speed_targets)\n")
    d.append(optional_md(os.path.join(res, "speed_targets.md"),
                         "Each target's case timed for our converter and its like-for-like "
                         "peer in turn, round by round; the ratio is the median over the "
                         "rounds of ours ÷ the peer's input frames per second.",
                         "The target table was not run."))
    d.append("### Throughput of GetOutputData (zu_bench)\n")
    d.append(bench_table(os.path.join(res, "bench.json")))
    d.append("\n### Against the peers (zu_peers)\n")
    peers_md = os.path.join(res, "peers.md")
    d.append(open(peers_md).read() if os.path.exists(peers_md)
             else "The peer comparison was not run.\n")
    d.append("### Instructions per output sample (callgrind)\n")
    d.append(callgrind_table(os.path.join(res, "callgrind.csv")))
    d.append("\n### Instructions outside the arithmetic kernel (callgrind)\n")
    d.append(optional_md(os.path.join(res, "kernel_share.md"),
                         "Our paths only: the kernel is the self cost of the functions that "
                         "do a path's arithmetic (up-samplers, FIR, half-band filters, mixer; "
                         "for the pass-through the narrowing or copy itself); fetch, frame "
                         "forms, copies, staging and the calls count as outside; the benchmark's "
                         "own feeding code is left out (`tools/speed/callgrind_paths.py`). A pass-through's copy takes a fraction of "
                         "an instruction per sample, so there the bookkeeping of the three calls "
                         "per frame is most of what is left.",
                         "valgrind was not available: no kernel shares."))
    with open(os.path.join(docs, "quality.md"), "w") as f:
        f.write("\n".join(d))
    return 0


if __name__ == "__main__":
    sys.exit(main())
