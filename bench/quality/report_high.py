"""The quality-3 section of docs/quality.md: its targets pair by pair beside soxr HQ and
speexdsp 10 (zu_high_quality), its speed and instruction counts beside the float converters
(zu_peers, callgrind), what an instance costs (zu_hifi_bench costs) and the plots."""

import math
import os
import re

from report_data import RATES, fnum, khz, read_csv
from report_tables import fmt

HIGH = "zuResample q3"
PEERS = ["soxr HQ", "speexdsp 10"]
SPEED_PEERS = ["soxr HQ", "soxr VHQ", "speexdsp 10", "samplerate sinc-best"]

# Targets.
THDN_DB = 94.0            # THD+N of every -3 dBFS tone measured, every pair
ALIAS_DB = -110.0         # alias and image of tones 1.05 .. 4 x the lower Nyquist
RIPPLE_DB = 0.01          # pass band to 0.9 of the lower Nyquist
SPEED_HEADLINE = 1.5      # x soxr HQ at 44.1 <-> 48 kHz stereo
SPEED_EVERY = 1.0         # x soxr HQ on every case of the peer table
HEADLINE_CASES = ("44100-48000-stereo", "48000-44100-stereo")
BYTES_44_48 = 256 * 1024  # an instance for stereo 44.1 <-> 48 kHz
CONFIG_MS = 2.0           # configuration of any pair


def floor_db(a, b):
    """THD+N that 16-bit input and output leave a -3 dBFS tone: the input's rounding noise
    where it lies in the output band, plus the output's own (1/12 LSB^2 each)."""
    tone = 0.5 * 10 ** (-3 / 10)
    lsb2 = (1 / 32768) ** 2 / 12
    return 10 * math.log10(tone / (lsb2 * (1 + min(1.0, b / a))))


def read_figures(path):
    if not os.path.exists(path):
        return {}
    return {(int(r["in_rate"]), int(r["out_rate"]), r["engine"]):
            {k: fnum(r[k]) for k in ("thdn_db", "thdn_997_db", "alias_db", "pb_min_db", "pb_max_db")}
            for r in read_csv(path)}


def pairs_of(fig):
    seen = []
    for a, b, _ in fig:
        if (a, b) not in seen:
            seen.append((a, b))
    return seen


def alias_cell(v):
    # -400: nothing came out where the aliases were looked for (below 16-bit resolution).
    return "none" if v <= -399 else fmt(v)


def ripple(f):
    return max(abs(f["pb_min_db"]), abs(f["pb_max_db"]))


def figure_rows(fig, pairs):
    """One row a pair: quality 3 against the floor and its targets, and the peers."""
    head = ("| pair (Hz) | q3 THD+N (dB) | 16-bit floor | q3 − floor | soxr HQ | speexdsp 10 | "
            "q3 alias/image (dB) | soxr HQ | speexdsp 10 | q3 pass band (±dB) | soxr HQ | "
            "speexdsp 10 |")
    out = [head, "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for a, b in pairs:
        h = fig.get((a, b, HIGH), {})
        p = [fig.get((a, b, e), {}) for e in PEERS]
        fl = floor_db(a, b)
        thd = h.get("thdn_db", math.nan)

        def get(d, k, digits=1):
            return fmt(d.get(k, math.nan), digits)

        cells = [get(h, "thdn_db"), fmt(fl), fmt(thd - fl)] + [get(x, "thdn_db") for x in p]
        cells += [alias_cell(d.get("alias_db", math.nan)) for d in [h] + p]
        cells += [fmt(ripple(d), 4) if d else "—" for d in [h] + p]
        out.append(f"| {a} → {b} | " + " | ".join(cells) + " |")
    return "\n".join(out) + "\n"


def verdict(ok):
    return "met" if ok else "**not met**"


def quality_targets(fig, pairs, label):
    """Verdict lines for THD+N, alias and pass band over `pairs`."""
    got = [(a, b, fig[(a, b, HIGH)]) for a, b in pairs if (a, b, HIGH) in fig and
           not math.isnan(fig[(a, b, HIGH)]["thdn_db"])]
    missing = len(pairs) - len(got)
    if not got:
        return [f"| {label}: quality 3 | — | not measured in this run | — |"]
    low = [(a, b, f) for a, b, f in got if f["thdn_db"] < THDN_DB]
    floor_low = [(a, b, f) for a, b, f in low if floor_db(a, b) < THDN_DB]
    far = max(got, key=lambda x: floor_db(x[0], x[1]) - x[2]["thdn_db"])
    gap = floor_db(far[0], far[1]) - far[2]["thdn_db"]
    above_floor = [f"{a} → {b} ({fmt(f['thdn_db'])} dB, floor {fmt(floor_db(a, b))})"
                   for a, b, f in low if floor_db(a, b) >= THDN_DB]
    worst = min(got, key=lambda x: x[2]["thdn_db"])
    worst_alias = max(got, key=lambda x: x[2]["alias_db"])
    worst_pb = max(got, key=lambda x: ripple(x[2]))
    lines = []
    lines.append(
        f"| {label}: THD+N ≥ {THDN_DB:.0f} dB | {len(got)} pairs | {len(got) - len(low)} reach it; "
        f"lowest {fmt(worst[2]['thdn_db'])} dB at {worst[0]} → {worst[1]}; of the {len(low)} below, "
        f"{len(floor_low)} have a 16-bit floor below {THDN_DB:.0f} dB (92.1 dB up-converting)" +
        (f", the others are {', '.join(above_floor)}" if above_floor else "") +
        f"; the farthest below its floor: {far[0]} → {far[1]}, {fmt(gap)} dB | {verdict(not low)} |")
    lines.append(
        f"| {label}: alias/image ≤ {ALIAS_DB:.0f} dB | {len(got)} pairs | worst "
        f"{alias_cell(worst_alias[2]['alias_db'])} dB at {worst_alias[0]} → {worst_alias[1]} | "
        f"{verdict(worst_alias[2]['alias_db'] <= ALIAS_DB)} |")
    lines.append(
        f"| {label}: pass band within ±{RIPPLE_DB} dB to 0.9 × lower Nyquist | {len(got)} pairs | "
        f"worst ±{fmt(ripple(worst_pb[2]), 4)} dB at {worst_pb[0]} → {worst_pb[1]} | "
        f"{verdict(ripple(worst_pb[2]) <= RIPPLE_DB)} |")
    if missing:
        lines.append(f"| {label}: measured | {len(pairs)} pairs | {missing} failed | **not met** |")
    return lines


def speed_rows(peers_csv):
    """{case: {engine: output samples/s}} of the rate-changing cases with quality 3."""
    if not os.path.exists(peers_csv):
        return {}
    rates = {}
    for r in read_csv(peers_csv):
        rates.setdefault(r["case"], {})[r["engine"]] = fnum(r["output_samples_per_s"])
    return {c: e for c, e in rates.items() if e.get(HIGH, 0) > 0}


def speed_table(rates, callgrind_csv):
    ir = {}
    if os.path.exists(callgrind_csv):
        ir = {(r["case"], r["engine"]): fnum(r["instructions_per_output_sample"])
              for r in read_csv(callgrind_csv)}
    head = ("| case | q3, M output samples/s | " + " | ".join(f"{e}, M/s" for e in SPEED_PEERS) +
            " | " + " | ".join(f"q3 ÷ {e}" for e in SPEED_PEERS) + " | instructions per output "
            "sample: q3 | " + " | ".join(SPEED_PEERS) + " |")
    out = [head, "|---|" + "---:|" * (1 + 3 * len(SPEED_PEERS) + 1)]
    for c, e in rates.items():
        h = e[HIGH]
        cells = [f"{h / 1e6:.1f}"] + [fmt(e.get(p, math.nan) / 1e6) for p in SPEED_PEERS]
        cells += [f"{h / e[p]:.2f}" if e.get(p) else "—" for p in SPEED_PEERS]
        cells += [fmt(ir.get((c, x), math.nan), 0) for x in [HIGH] + SPEED_PEERS]
        out.append(f"| {c} | " + " | ".join(cells) + " |")
    return "\n".join(out) + "\n"


def speed_targets(rates):
    if not rates:
        return ["| speed | — | not measured | **not met** |"]
    ratio = {c: e[HIGH] / e["soxr HQ"] for c, e in rates.items() if e.get("soxr HQ")}
    lines = []
    head = {c: ratio.get(c, math.nan) for c in HEADLINE_CASES}
    ok = all(v >= SPEED_HEADLINE for v in head.values())
    lines.append(f"| speed ≥ {SPEED_HEADLINE} × soxr HQ at 44.1 ↔ 48 kHz stereo | 2 cases | " +
                 ", ".join(f"{c}: {fmt(v, 2)} ×" for c, v in head.items()) + f" | {verdict(ok)} |")
    slow = sorted((v, c) for c, v in ratio.items() if v < SPEED_EVERY)
    lines.append(f"| speed ≥ {SPEED_EVERY} × soxr HQ on every case | {len(ratio)} cases | " +
                 (f"{len(ratio) - len(slow)} reach it; below: " +
                  ", ".join(f"{c} {v:.2f} ×" for v, c in slow) if slow else "every case") +
                 f" | {verdict(not slow)} |")
    return lines


def read_costs(path):
    """{(in, out): (bytes, configuration ms)} from the costs table of zu_hifi_bench."""
    if not os.path.exists(path):
        return {}
    costs, cols = {}, None
    for line in open(path):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if "bytes" in cells and "pair" in cells:
            cols = cells
            continue
        m = re.match(r"(\d+)→(\d+)$", cells[0]) if cols else None
        if m and len(cells) == len(cols):
            ms = next(i for i, c in enumerate(cols) if c.startswith("configuration"))
            costs[(int(m.group(1)), int(m.group(2)))] = (fnum(cells[cols.index("bytes")]),
                                                         fnum(cells[ms]))
    return costs


def read_footprint(path):
    """{(in, out): (bytes, configuration ms)} of the instances zu_high_footprint printed, and
    its worst lines ("most heap", "longest configuration") as they stand."""
    if not os.path.exists(path):
        return {}, []
    pairs, worst = {}, []
    for line in open(path):
        m = re.match(r"\s*(\d+) -> (\d+)\s+([\d.]+)\s+([\d.]+)\s*$", line)
        if m:
            pairs[(int(m.group(1)), int(m.group(2)))] = (float(m.group(3)) * 1024, float(m.group(4)))
        elif "most heap" in line:
            worst.append(line.strip())
    return pairs, worst


def footprint_targets(pairs, worst):
    if not pairs:
        return []
    got = [pairs[p][0] for p in ((44100, 48000), (48000, 44100)) if p in pairs]
    return [f"| instance's heap through the host's table ≤ 256 KiB, stereo 44.1 ↔ 48 kHz | "
            f"{len(got)} pairs | " + " and ".join(f"{b / 1024:.1f}" for b in got) + " KiB; " +
            "; ".join(worst) + f" | {verdict(bool(got) and max(got) <= BYTES_44_48)} |"]


def cost_targets(costs):
    if not costs:
        return ["| memory and configuration time | — | not measured | **not met** |"]
    pair_bytes = [costs.get(p, (math.nan, 0))[0] for p in ((44100, 48000), (48000, 44100))]
    big = max(costs, key=lambda p: costs[p][0])
    slow = max(costs, key=lambda p: costs[p][1])
    lines = [f"| engine's memory ≤ 256 KiB, stereo 44.1 ↔ 48 kHz | 2 pairs | "
             f"{pair_bytes[0] / 1024:.1f} and {pair_bytes[1] / 1024:.1f} KiB; the largest of "
             f"{len(costs)} pairs: {big[0]} → {big[1]}, {costs[big][0] / 1024:.0f} KiB | "
             f"{verdict(max(pair_bytes) <= BYTES_44_48)} |",
             f"| configuration ≤ {CONFIG_MS:.0f} ms on any pair | {len(costs)} pairs | slowest "
             f"{slow[0]} → {slow[1]}, {costs[slow][1]:.2f} ms | "
             f"{verdict(costs[slow][1] <= CONFIG_MS)} |"]
    return lines


INTRO = """\
Quality 3 (`PARAM_QUALITY` 3, exact timing, any rate from 1000 to 768000 Hz) set up as a
host does it through the entry table, with `ZU_PARAM_TRIM_DELAY`, 16-bit in and out,
measured in the same run beside soxr HQ (its default 16-bit output, which is dithered) and
speexdsp at quality 10. THD+N is the worst of three −3 dBFS tones (997 Hz, 0.45 and 0.9 of
the lower Nyquist); alias/image the worst of tones from 1.05 to 4 × the lower Nyquist
(down-converting: those below the input Nyquist, each where it folds into the output band;
up-converting: the images of tones up to 0.95 of the input Nyquist), dB re the tone, each
on its own lobe ("none": nothing came out there that 16 bits can show); pass band the
largest deviation of tones from 0.05 to 0.9 of the lower Nyquist (`zu_high_quality`, with
the measurement code of `bench/hifi`).

With 16-bit input and output THD+N cannot exceed what the two roundings leave (1/12 LSB²
each): the input's noise where it lies in the output band and the output's own, about
92.1 dB for a −3 dBFS tone up-converting and 95.1 − 10·log10(1 + out/in) dB
down-converting. The "16-bit floor" column gives that figure for each pair.
"""


def targets(fig, awk, rates, costs, footprint):
    out = ["| target | checked | measured | verdict |", "|---|---|---|---|"]
    out += quality_targets(fig, pairs_of(fig), "table pairs")
    out += quality_targets(awk, pairs_of(awk), "rates off the table")
    out += speed_targets(rates)
    out += cost_targets(costs)
    out += footprint_targets(*footprint)
    return "\n".join(out) + "\n"


def high_section(res, img, quick):
    """The markdown of the quality-3 section; the plots go to `img`."""
    from report_high_plots import plot_all
    hdir = os.path.join(res, "high")
    fig = read_figures(os.path.join(hdir, "table.csv"))
    awk = read_figures(os.path.join(hdir, "awkward.csv"))
    rates = speed_rows(os.path.join(res, "peers.csv"))
    costs = read_costs(os.path.join(hdir, "costs.md"))
    footprint = read_footprint(os.path.join(hdir, "footprint.txt"))
    d = ["## Quality 3: the high-fidelity engine beside the float converters\n", INTRO]
    if quick:
        d.append("*A quick run (`scripts/bench.sh --quick`): a few of the pairs, short speed "
                 "runs; the full run measures all 196.*\n")
    d.append("### Targets\n")
    d.append(targets(fig, awk, rates, costs, footprint))
    d.append("\n### Pictures (96 kHz → 44.1 kHz)\n")
    for png, caption in plot_all(hdir, img):
        d.append(f"![{png[:-4].replace('_', ' ')}](img/{png})\n")
        d.append(f"*{caption}*\n")
    d.append(f"### The table pairs ({len(pairs_of(fig))} measured)\n")
    d.append(figure_rows(fig, sorted(pairs_of(fig), key=lambda p: (-p[0], -p[1]))))
    d.append("\n### Rates off the table\n")
    d.append("soxr HQ and speexdsp 10 are shown where their wrappers here convert the pair.\n")
    d.append(figure_rows(awk, pairs_of(awk)))
    d.append("\n### Speed and instructions (zu_peers, callgrind)\n")
    d.append("The cases of the peer table (`zu_peers`: the same 960-frame chunks of "
             "programme-like input for every converter, interleaved rounds, the median round; "
             "quality 3 through the entry table). A ratio above 1: quality 3 is faster. "
             "Instructions per output sample: callgrind over one settled pass "
             "(`bench/peers/callgrind.sh`). The peer table has no 44.1 → 16 kHz case; "
             "`zu_hifi_bench speed` covers it.\n")
    d.append(speed_table(rates, os.path.join(res, "callgrind.csv")) if rates
             else "Quality 3 was not timed.\n")
    d.append("\n### What an instance costs (zu_hifi_bench costs)\n")
    costs_md = os.path.join(hdir, "costs.md")
    if costs:
        d.append("Bytes the engine holds and the time its configuration takes (best of three), "
                 "stereo, every table pair and the pairs off the table:\n")
        d.append(open(costs_md).read())
    else:
        d.append("The costs were not measured.\n")
    if footprint[0]:
        d.append("\nA whole instance through the entry table, as a host holds it "
                 "(`zu_high_footprint`: every block through a counting memory table):\n")
        d.append("```\n" + open(os.path.join(hdir, "footprint.txt")).read() + "```\n")
    return "\n".join(d) + "\n"
