"""The section of qualities 3 and 4 in docs/quality.md: their targets pair by pair at three
sample widths beside soxr HQ/VHQ and speexdsp 10 (zu_high_quality), their speed and
instruction counts at 16 and 32 bits beside the float converters (zu_peers, callgrind), what
an instance costs (zu_hifi_bench costs) and the plots."""

import math
import os
import re

from report_data import RATES, fnum, khz, read_csv
from report_tables import fmt

HIGH = "zuResample q3"
VERY_HIGH = "zuResample q4"
PEERS = ["soxr HQ", "speexdsp 10"]
PEERS_24_16 = ["soxr HQ", "soxr VHQ", "speexdsp 10"]
PEERS_24_24 = ["soxr HQ", "soxr VHQ"]
SPEED_PEERS = ["soxr HQ", "soxr VHQ", "speexdsp 10", "samplerate sinc-best"]
WIDE_SPEED_PEERS = ["soxr HQ", "soxr VHQ"]
WIDE_SUFFIX = "-s32"

# Targets of quality 3.
THDN_DB = 94.0            # THD+N of every -3 dBFS tone measured, every pair
ALIAS_DB = -110.0         # alias and image of tones 1.05 .. 4 x the lower Nyquist
RIPPLE_DB = 0.01          # pass band to 0.9 of the lower Nyquist
SPEED_HEADLINE = 1.5      # x soxr HQ at 44.1 <-> 48 kHz stereo
SPEED_EVERY = 1.0         # x soxr HQ on every case of the peer table
HEADLINE_CASES = ("44100-48000-stereo", "48000-44100-stereo")
AWKWARD_PAIRS = 12        # pairs off the table at least
BYTES_44_48 = 256 * 1024  # an instance for stereo 44.1 <-> 48 kHz
CONFIG_MS = 2.0           # configuration of any pair
# Targets of quality 4 (24-bit in and out; speed with 32-bit integer samples).
VHQ_THDN_DB = 120.0
VHQ_ALIAS_DB = -130.0
VHQ_SPEED = 1.0           # x soxr HQ at 44.1 <-> 48 kHz stereo

TONE = 0.5 * 10 ** (-3 / 10)  # the power of a -3 dBFS sine


def rounding_db(bits):
    """The ratio of a -3 dBFS tone to one rounding at `bits` (1/12 of a step squared)."""
    return 10 * math.log10(TONE / ((2.0 ** (1 - bits)) ** 2 / 12))


def floor_db(a, b, in_bits=16, out_bits=16):
    """THD+N that the roundings of the input and the output leave a -3 dBFS tone: the
    input's where it lies in the output band (a fraction min(1, out/in) of it), the output's
    whole. Equal rates pass the input through, with no rounding of their own."""
    lsb_in = (2.0 ** (1 - in_bits)) ** 2 / 12
    lsb_out = (2.0 ** (1 - out_bits)) ** 2 / 12
    if a == b and in_bits == out_bits:
        return 10 * math.log10(TONE / lsb_in)
    return 10 * math.log10(TONE / (lsb_in * min(1.0, b / a) + lsb_out))


def history_floor_db(a, b):
    """THD+N of a -3 dBFS tone whose input is rounded to 16 bits before the filter and
    nothing else: that rounding's noise where it lies in the output band."""
    return 10 * math.log10(TONE / ((2.0 ** -15) ** 2 / 12 * min(1.0, b / a)))


def read_figures(path):
    """{(in_bits, out_bits, in, out, engine): figures}; status "ok", "failed" or "not built"."""
    if not os.path.exists(path):
        return {}
    fig = {}
    for r in read_csv(path):
        d = {k: fnum(r[k]) for k in ("thdn_db", "thdn_997_db", "alias_db", "pb_min_db", "pb_max_db",
                                     "precision_bits")}
        d["status"] = r["status"]
        fig[(int(r["in_bits"]), int(r["out_bits"]), int(r["in_rate"]), int(r["out_rate"]), r["engine"])] = d
    return fig


def pairs_of(fig):
    seen = []
    for _, _, a, b, _ in fig:
        if (a, b) not in seen:
            seen.append((a, b))
    return seen


def alias_cell(v):
    # -400: nothing came out where the aliases were looked for (below the output's resolution).
    return "none" if v <= -399 else fmt(v)


def ripple(f):
    return max(abs(f["pb_min_db"]), abs(f["pb_max_db"]))


def got(fig, io, engine, pairs):
    """[(a, b, figures)] of `engine` at `io` that measured."""
    return [(a, b, fig[io + (a, b, engine)]) for a, b in pairs
            if fig.get(io + (a, b, engine), {}).get("status") == "ok"]


def built(fig, engine):
    return any(k[4] == engine and v["status"] != "not built" for k, v in fig.items())


def cells(d, key, digits=1):
    if not d or d.get("status") != "ok":
        return "not built" if d and d.get("status") == "not built" else "—"
    return alias_cell(d[key]) if key == "alias_db" else fmt(d[key], digits)


def figure_rows(fig, pairs):
    """16-bit in and out, a row a pair: quality 3 against the floor and its targets, and the
    peers."""
    head = ("| pair (Hz) | q3 THD+N (dB) | 16-bit floor | q3 − floor | soxr HQ | speexdsp 10 | "
            "q3 alias/image (dB) | soxr HQ | speexdsp 10 | q3 pass band (±dB) | soxr HQ | "
            "speexdsp 10 |")
    out = [head, "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    io = (16, 16)
    for a, b in pairs:
        h = fig.get(io + (a, b, HIGH), {})
        p = [fig.get(io + (a, b, e), {}) for e in PEERS]
        fl = floor_db(a, b)
        thd = h.get("thdn_db", math.nan) if h.get("status") == "ok" else math.nan
        row = [cells(h, "thdn_db"), fmt(fl), fmt(thd - fl)] + [cells(x, "thdn_db") for x in p]
        row += [cells(d, "alias_db") for d in [h] + p]
        row += [fmt(ripple(d), 4) if d.get("status") == "ok" else "—" for d in [h] + p]
        out.append(f"| {a} → {b} | " + " | ".join(row) + " |")
    return "\n".join(out) + "\n"


def rows_24_16(fig, pairs):
    """24-bit in, 16-bit out: the converters' own THD+N down to the output's rounding."""
    fl = rounding_db(16)
    head = ("| pair (Hz) | q3 THD+N (dB) | q3 − 95.1 | " + " | ".join(PEERS_24_16) +
            " | q3 alias/image (dB) | " + " | ".join(PEERS_24_16) + " |")
    out = [head, "|---|" + "---:|" * (2 + 2 * len(PEERS_24_16) + 1)]
    io = (24, 16)
    for a, b in pairs:
        h = fig.get(io + (a, b, HIGH), {})
        p = [fig.get(io + (a, b, e), {}) for e in PEERS_24_16]
        thd = h.get("thdn_db", math.nan) if h.get("status") == "ok" else math.nan
        row = [cells(h, "thdn_db"), fmt(thd - fl)] + [cells(x, "thdn_db") for x in p]
        row += [cells(d, "alias_db") for d in [h] + p]
        out.append(f"| {a} → {b} | " + " | ".join(row) + " |")
    return "\n".join(out) + "\n"


def rows_24_24(fig, pairs):
    """24-bit in and out: qualities 3 and 4 beside soxr HQ and VHQ."""
    head = ("| pair (Hz) | 24-bit floor | q3 THD+N (dB) | q3 alias/image | q3 output bits | "
            "q4 THD+N | q4 alias/image | q4 pass band (±dB) | q4 output bits | "
            "soxr HQ THD+N | soxr HQ alias/image | soxr VHQ THD+N | soxr VHQ alias/image |")
    out = [head, "|---|" + "---:|" * 12]
    io = (24, 24)
    for a, b in pairs:
        h = fig.get(io + (a, b, HIGH), {})
        v = fig.get(io + (a, b, VERY_HIGH), {})
        p = [fig.get(io + (a, b, e), {}) for e in PEERS_24_24]
        row = [fmt(floor_db(a, b, 24, 24)), cells(h, "thdn_db"), cells(h, "alias_db"), cells(h, "precision_bits", 0)]
        row += [cells(v, "thdn_db"), cells(v, "alias_db"),
                fmt(ripple(v), 4) if v.get("status") == "ok" else cells(v, "pb_min_db"), cells(v, "precision_bits", 0)]
        for d in p:
            row += [cells(d, "thdn_db"), cells(d, "alias_db")]
        out.append(f"| {a} → {b} | " + " | ".join(row) + " |")
    return "\n".join(out) + "\n"


def soxr_int16_note(*figs):
    """soxr HQ's 16-bit output from 32-bit input falls far short on some ratios where its
    32-bit output of the same input does not: say so where it shows."""
    low = [(k[2], k[3], v["thdn_db"], f.get((24, 24, k[2], k[3], k[4]), {}).get("thdn_db", math.nan))
           for f in figs for k, v in f.items()
           if k[:2] == (24, 16) and k[4] == "soxr HQ" and v["status"] == "ok" and v["thdn_db"] < 90]
    if not low:
        return ""
    pairs = ", ".join(f"{a} → {b} ({fmt(t)} dB; {fmt(w)} dB with 24-bit output)" for a, b, t, w in low)
    return (f"soxr HQ reads below 90 dB on {len(low)} pairs here: {pairs}. That is soxr's own int16 "
            "output from int32 input (libsoxr 0.1.3, at the ratios 147:80 and 28:15 among those "
            "measured); a plain program feeding soxr directly gives the same 66.5 dB at 176.4 → 96 kHz, "
            "133 dB with int32 output, and soxr VHQ is not affected.\n")


def verdict(ok):
    return "met" if ok else "**not met**"


def where(x):
    return f"{x[0]} → {x[1]}"


def thdn_target(fig, pairs, label):
    """THD+N >= 94 dB, judged with 24-bit input and 16-bit output (floor 95.1 dB): the
    converter's own distortion and noise down to the output's rounding."""
    io = (24, 16)
    g = got(fig, io, HIGH, pairs)
    if not g:
        return [f"| {label}: THD+N ≥ {THDN_DB:.0f} dB, 24-bit in, 16-bit out | — | not measured | **not met** |"]
    low = [x for x in g if x[2]["thdn_db"] < THDN_DB]
    worst = min(g, key=lambda x: x[2]["thdn_db"])
    up = [x for x in g if x[1] > x[0]]
    up_low = [x for x in low if x[1] > x[0]]
    text = (f"{len(g) - len(low)} reach it; lowest {fmt(worst[2]['thdn_db'])} dB at {where(worst)}")
    if low:
        parts = ([f"{len(up_low)} of the {len(up)} up-converting pairs"] if up else []) + \
            ([f"{len(low) - len(up_low)} down-converting or equal-rate pairs"] if len(low) > len(up_low) else [])
        text += "; below: " + " and ".join(parts)
        hist = [x for x in low if abs(x[2]["thdn_db"] - floor_db(x[0], x[1])) < 0.5]
        if hist:
            text += (f"; {len(hist)} of them within 0.5 dB of the 16-bit in-and-out floor, as "
                     "if the 24-bit input were rounded to 16 bits before the filter")
    lines = [f"| {label}: THD+N ≥ {THDN_DB:.0f} dB, 24-bit in, 16-bit out (floor 95.1 dB) | "
             f"{len(g)} pairs | {text} | {verdict(not low)} |"]
    missing = len(pairs) - len(g)
    if missing:
        lines.append(f"| {label}: measured at 24-bit in, 16-bit out | {len(pairs)} pairs | "
                     f"{missing} failed | **not met** |")
    return lines


def floor_16_line(fig, pairs, label):
    """The same figure with 16-bit in and out, beside each pair's floor (for information)."""
    g = got(fig, (16, 16), HIGH, pairs)
    if not g:
        return []
    low = [x for x in g if x[2]["thdn_db"] < THDN_DB]
    floor_low = [x for x in low if floor_db(x[0], x[1]) < THDN_DB]
    far = max(g, key=lambda x: floor_db(x[0], x[1]) - x[2]["thdn_db"])
    gap = floor_db(far[0], far[1]) - far[2]["thdn_db"]
    above = [f"{where(x)} ({fmt(x[2]['thdn_db'])} dB, floor {fmt(floor_db(x[0], x[1]))})"
             for x in low if floor_db(x[0], x[1]) >= THDN_DB]
    text = (f"{len(g) - len(low)} reach {THDN_DB:.0f} dB; of the {len(low)} below, {len(floor_low)} "
            f"have a floor below it (92.1 dB up-converting)" +
            (f", the others are {', '.join(above)}" if above else "") +
            f"; the farthest below its floor: {where(far)}, {fmt(gap)} dB")
    return [f"| {label}: the same with 16-bit in and out, beside each pair's floor | {len(g)} pairs | "
            f"{text} | for information: out of reach where the floor is below {THDN_DB:.0f} dB |"]


def alias_passband(fig, pairs, label, engine=HIGH, io=(16, 16), limit=ALIAS_DB, passband=True):
    g = got(fig, io, engine, pairs)
    name = "q4 " if engine == VERY_HIGH else ""
    bits = f"{io[0]}-bit in, {io[1]}-bit out"
    if not g:
        state = "not built" if not built(fig, engine) else "not measured"
        return [f"| {label}: {name}alias/image ≤ {limit:.0f} dB, {bits} | — | {state} | **not met** |"]
    wa = max(g, key=lambda x: x[2]["alias_db"])
    lines = [f"| {label}: {name}alias/image ≤ {limit:.0f} dB, {bits} | {len(g)} pairs | worst "
             f"{alias_cell(wa[2]['alias_db'])} dB at {where(wa)} | {verdict(wa[2]['alias_db'] <= limit)} |"]
    if passband:
        wp = max(g, key=lambda x: ripple(x[2]))
        lines.append(f"| {label}: {name}pass band within ±{RIPPLE_DB} dB to 0.9 × lower Nyquist, {bits} | "
                     f"{len(g)} pairs | worst ±{fmt(ripple(wp[2]), 4)} dB at {where(wp)} | "
                     f"{verdict(ripple(wp[2]) <= RIPPLE_DB)} |")
    return lines


def quality_targets(fig, pairs, label):
    """Verdict lines of quality 3 for THD+N, alias and pass band over `pairs`."""
    return (thdn_target(fig, pairs, label) + floor_16_line(fig, pairs, label) +
            alias_passband(fig, pairs, label))


def very_high_targets(fig, pairs, label):
    """Quality 4 with 24-bit in and out: THD+N and alias/image."""
    io = (24, 24)
    g = got(fig, io, VERY_HIGH, pairs)
    if not g:
        state = "not built (the library refuses `PARAM_QUALITY` 4)" if not built(fig, VERY_HIGH) else "not measured"
        return [f"| {label}: q4 THD+N ≥ {VHQ_THDN_DB:.0f} dB, 24-bit in and out | — | {state} | **not met** |",
                f"| {label}: q4 alias/image ≤ {VHQ_ALIAS_DB:.0f} dB, 24-bit in and out | — | {state} | **not met** |"]
    low = [x for x in g if x[2]["thdn_db"] < VHQ_THDN_DB]
    worst = min(g, key=lambda x: x[2]["thdn_db"])
    bits = sorted({int(x[2]["precision_bits"]) for x in g if not math.isnan(x[2]["precision_bits"])})
    lines = [f"| {label}: q4 THD+N ≥ {VHQ_THDN_DB:.0f} dB, 24-bit in and out | {len(g)} pairs | "
             f"{len(g) - len(low)} reach it; lowest {fmt(worst[2]['thdn_db'])} dB at {where(worst)}; "
             f"output bits reported: {', '.join(map(str, bits)) or '—'} | {verdict(not low)} |"]
    lines += alias_passband(fig, pairs, label, VERY_HIGH, io, VHQ_ALIAS_DB, passband=True)
    missing = len(pairs) - len(g)
    if missing:
        lines.append(f"| {label}: q4 measured | {len(pairs)} pairs | {missing} failed | **not met** |")
    return lines


def wide_output_line(fig, pairs, label):
    """Quality 3 with 24-bit output: measured, no target; what limits it. Equal rates are
    left out: they pass the input through at its width, converting nothing."""
    g = [x for x in got(fig, (24, 24), HIGH, pairs) if x[0] != x[1]]
    if not g:
        return []
    worst = min(g, key=lambda x: x[2]["thdn_db"])
    best = max(g, key=lambda x: x[2]["thdn_db"])
    wa = max(g, key=lambda x: x[2]["alias_db"])
    bits = sorted({int(x[2]["precision_bits"]) for x in g if not math.isnan(x[2]["precision_bits"])})
    # What 16 bits leave: the input rounded to 16 bits before the filter (its noise where it
    # lies in the output band), and the output's own rounding to 16 bits on top.
    history = [x for x in g if abs(x[2]["thdn_db"] - history_floor_db(x[0], x[1])) < 0.5 or
               abs(x[2]["thdn_db"] - floor_db(x[0], x[1])) < 0.5]
    limit = ("the output holds the 16-bit result widened (the library reports 16 significant bits)"
             if bits == [16] else f"the library reports {', '.join(map(str, bits))} significant output bits")
    if history:
        limit += (f"; {len(history)} pairs within 0.5 dB of what 16-bit samples leave (the input "
                  "rounded to 16 bits before the filter, with or without a 16-bit output rounding after it)")
    if len(history) < len(g):
        limit += (f"; {'elsewhere ' if history else ''}the filter's own error sets it: its stop band "
                  "(the alias/image figure) and its coefficients' precision")
    return [f"| {label}: q3 at 24-bit in and out (no target) | {len(g)} converting pairs | THD+N "
            f"{fmt(worst[2]['thdn_db'])} ({where(worst)}) to {fmt(best[2]['thdn_db'])} dB ({where(best)}); "
            f"alias/image at most {alias_cell(wa[2]['alias_db'])} dB ({where(wa)}); {limit} | measured |"]


def speed_rows(peers_csv):
    """{case: {engine: output samples/s}} of the rate-changing cases with quality 3."""
    if not os.path.exists(peers_csv):
        return {}
    rates = {}
    for r in read_csv(peers_csv):
        rates.setdefault(r["case"], {})[r["engine"]] = fnum(r["output_samples_per_s"])
    return {c: e for c, e in rates.items() if e.get(HIGH, 0) > 0}


def sixteen(rates):
    return {c: e for c, e in rates.items() if not c.endswith(WIDE_SUFFIX)}


def wide(rates):
    return {c: e for c, e in rates.items() if c.endswith(WIDE_SUFFIX)}


def read_instructions(callgrind_csv):
    if not os.path.exists(callgrind_csv):
        return {}
    return {(r["case"], r["engine"]): fnum(r["instructions_per_output_sample"]) for r in read_csv(callgrind_csv)}


def ratio_cell(x, y):
    return f"{x / y:.2f}" if x and y and not math.isnan(x) and not math.isnan(y) else "—"


def speed_table(rates, ir, ours, peers):
    """One row a case: our engines' and the peers' speed, our first engine's ratio to each
    peer (and the others' to soxr HQ), instructions per output sample."""
    head = ("| case | " + " | ".join(f"{o}, M output samples/s" for o in ours) + " | " +
            " | ".join(f"{e}, M/s" for e in peers) + " | " +
            " | ".join(f"{ours[0]} ÷ {e}" for e in peers) +
            "".join(f" | {o} ÷ soxr HQ" for o in ours[1:]) + " | instructions per output sample: " +
            " | ".join(ours + peers) + " |")
    n = len(ours) + 2 * len(peers) + len(ours) - 1 + len(ours) + len(peers)
    out = [head, "|---|" + "---:|" * n]
    for c, e in rates.items():
        row = [fmt(e.get(o, math.nan) / 1e6) for o in ours]
        row += [fmt(e.get(p, math.nan) / 1e6) for p in peers]
        row += [ratio_cell(e.get(ours[0]), e.get(p)) for p in peers]
        row += [ratio_cell(e.get(o), e.get("soxr HQ")) for o in ours[1:]]
        row += [fmt(ir.get((c, x), math.nan), 0) for x in ours + peers]
        out.append(f"| {c} | " + " | ".join(row) + " |")
    return "\n".join(out) + "\n"


def speed_targets(rates, ir):
    rates = sixteen(rates)
    if not rates:
        return ["| speed | — | not measured | **not met** |"]
    ratio = {c: e[HIGH] / e["soxr HQ"] for c, e in rates.items() if e.get("soxr HQ")}
    lines = []
    head = {c: ratio.get(c, math.nan) for c in HEADLINE_CASES}
    ok = all(v >= SPEED_HEADLINE for v in head.values())
    lines.append(f"| speed ≥ {SPEED_HEADLINE} × soxr HQ at 44.1 ↔ 48 kHz stereo, 16-bit | 2 cases | " +
                 ", ".join(f"{c}: {fmt(v, 2)} ×" for c, v in head.items()) + f" | {verdict(ok)} |")
    slow = sorted((v, c) for c, v in ratio.items() if v < SPEED_EVERY)
    lines.append(f"| speed ≥ {SPEED_EVERY} × soxr HQ on every case of the peer table, 16-bit | {len(ratio)} cases | " +
                 (f"{len(ratio) - len(slow)} reach it; below: " +
                  ", ".join(f"{c} {v:.2f} ×" for v, c in slow) if slow else "every case") +
                 f" | {verdict(not slow)} |")
    for peer in ("speexdsp 10", "samplerate sinc-best"):
        shown = [c for c, e in rates.items() if e.get(peer)]
        r = [e[HIGH] / e[peer] for c, e in rates.items() if e.get(peer)]
        lines.append(f"| {peer} shown beside it | {len(rates)} cases | on {len(shown)}" +
                     (f"; quality 3 is {min(r):.0f}–{max(r):.0f} × faster" if r else "") +
                     f" | {'shown' if len(shown) == len(rates) else '**not shown on every case**'} |")
    counted = [c for c in rates if not math.isnan(ir.get((c, HIGH), math.nan))]
    lines.append(f"| instruction counts per output sample in the report | {len(rates)} cases | "
                 f"quality 3 counted on {len(counted)} (callgrind) | "
                 f"{'shown' if len(counted) == len(rates) else '**not on every case**'} |")
    return lines


def wide_speed_targets(rates):
    rates = wide(rates)
    if not rates:
        return ["| q4: speed with 32-bit integer samples ≥ 1.0 × soxr HQ (32-bit) at 44.1 ↔ 48 kHz "
                "stereo | — | not measured | **not met** |"]
    head = [c + WIDE_SUFFIX for c in HEADLINE_CASES]
    if not any(e.get(VERY_HIGH) for e in rates.values()):
        q3 = ", ".join(f"{c}: {ratio_cell(rates.get(c, {}).get(HIGH), rates.get(c, {}).get('soxr HQ'))} ×"
                       for c in head)
        return [f"| q4: speed with 32-bit integer samples ≥ {VHQ_SPEED} × soxr HQ (32-bit) at 44.1 ↔ 48 kHz "
                f"stereo | 2 cases | quality 4 not built (quality 3 at 32 bits: {q3}) | **not met** |",
                f"| q4 shown beside soxr HQ and VHQ on every case of the peer table, 32-bit | {len(rates)} cases | "
                f"not built | **not met** |"]
    r = {c: rates.get(c, {}).get(VERY_HIGH, 0) / rates[c]["soxr HQ"] if rates.get(c, {}).get("soxr HQ") else math.nan
         for c in head}
    ok = all(v >= VHQ_SPEED for v in r.values())
    shown = [c for c, e in rates.items() if e.get(VERY_HIGH) and e.get("soxr HQ") and e.get("soxr VHQ")]
    every = [e[VERY_HIGH] / e["soxr HQ"] for c, e in rates.items() if e.get(VERY_HIGH) and e.get("soxr HQ")]
    return [f"| q4: speed with 32-bit integer samples ≥ {VHQ_SPEED} × soxr HQ (32-bit) at 44.1 ↔ 48 kHz stereo | "
            f"2 cases | " + ", ".join(f"{c}: {fmt(v, 2)} ×" for c, v in r.items()) + f" | {verdict(ok)} |",
            f"| q4 shown beside soxr HQ and VHQ on every case of the peer table, 32-bit | {len(rates)} cases | "
            f"on {len(shown)}; q4 ÷ soxr HQ {min(every):.2f}–{max(every):.2f} × | "
            f"{'shown' if len(shown) == len(rates) else '**not on every case**'} |"]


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
Qualities 3 (`PARAM_QUALITY` 3, exact timing, any rate from 1000 to 768000 Hz) and 4 (the
same engine for 24-bit masters, where the library has it) set up as a host does it through
the entry table, measured in the same run beside soxr HQ and VHQ (rounding plainly to 16
bits: soxr's default dither is off, as every converter here rounds plainly) and speexdsp
at quality 10 (`zu_high_quality`, with the measurement code of `bench/hifi`). THD+N is
the worst of three −3 dBFS tones (997 Hz, 0.45 and 0.9 of the lower Nyquist): everything
but the tone's lobe over the whole output band, re the tone; alias/image the worst of tones
from 1.05 to 4 × the lower Nyquist (down-converting: those below the input Nyquist, each
where it folds into the output band; up-converting: the images of tones up to 0.95 of the
input Nyquist), dB re the tone, each on its own lobe ("none": nothing came out there that
the output's resolution can show); pass band the largest deviation of tones from 0.05 to
0.9 of the lower Nyquist.

Three sample widths, each with its own floor (the THD+N the roundings alone leave a −3 dBFS
tone, 1/12 of a step squared each):

- **16-bit in and out**: the input's rounding where it lies in the output band plus the
  output's: about 92.1 dB up-converting and 95.1 − 10·log10(1 + out/in) dB
  down-converting (95.1 at equal rates, passed through). No converter can show 94 dB
  there on an up-converting pair; the "16-bit floor" column gives each pair's figure.
- **24-bit in, 16-bit out**: the input's rounding is 48 dB lower, so the floor is the
  output's rounding alone, 95.1 dB on every pair: what is below it is the converter's own
  distortion and noise (and its own rounding of the input, if it holds fewer bits than it
  is given). The THD+N target of quality 3 is judged here.
- **24-bit in and out**: the floors of the first case 48.2 dB lower (about 140.3 dB
  up-converting, 143.3 − 10·log10(1 + out/in) dB down-converting): quality 4's targets, and
  quality 3 measured without a target. "output bits": the significant bits the library
  says the output carries (`ZU_QUERY_OUTPUT_PRECISION`); 16 means a 24-bit output holding
  the 16-bit result widened.
"""


def targets(fig, awk, rates, ir, costs, footprint):
    out = ["| target | checked | measured | verdict |", "|---|---|---|---|"]
    out += quality_targets(fig, pairs_of(fig), "table pairs")
    out += quality_targets(awk, pairs_of(awk), "rates off the table")
    n = len(pairs_of(awk))
    out.append(f"| at least {AWKWARD_PAIRS} pairs off the table in the report | {n} pairs | "
               f"{n} measured | {verdict(n >= AWKWARD_PAIRS)} |")
    out += speed_targets(rates, ir)
    out += cost_targets(costs)
    out += footprint_targets(*footprint)
    return "\n".join(out) + "\n"


def wide_targets(fig, awk, rates):
    out = ["| target | checked | measured | verdict |", "|---|---|---|---|"]
    out += very_high_targets(fig, pairs_of(fig), "table pairs")
    if built(awk, VERY_HIGH):
        out += very_high_targets(awk, pairs_of(awk), "rates off the table (for information)")
    out += wide_speed_targets(rates)
    out += wide_output_line(fig, pairs_of(fig), "table pairs")
    out += wide_output_line(awk, pairs_of(awk), "rates off the table")
    return "\n".join(out) + "\n"


def high_section(res, img, quick):
    """The markdown of the quality-3 and quality-4 section; the plots go to `img`."""
    from report_high_plots import plot_all
    hdir = os.path.join(res, "high")
    fig = read_figures(os.path.join(hdir, "table.csv"))
    awk = read_figures(os.path.join(hdir, "awkward.csv"))
    rates = speed_rows(os.path.join(res, "peers.csv"))
    ir = read_instructions(os.path.join(res, "callgrind.csv"))
    costs = read_costs(os.path.join(hdir, "costs.md"))
    footprint = read_footprint(os.path.join(hdir, "footprint.txt"))
    by_rate = sorted(pairs_of(fig), key=lambda p: (-p[0], -p[1]))
    d = ["## Qualities 3 and 4: the high-fidelity engine beside the float converters\n", INTRO]
    if quick:
        d.append("*A quick run (`scripts/bench.sh --quick`): a few of the pairs, short speed "
                 "runs; the full run measures all 196.*\n")
    d.append("### Targets of quality 3\n")
    d.append(targets(fig, awk, rates, ir, costs, footprint))
    d.append("\n### Targets of quality 4 and the wider output\n")
    d.append(wide_targets(fig, awk, rates))
    d.append("\n### Pictures (96 kHz → 44.1 kHz, 16-bit)\n")
    for png, caption in plot_all(hdir, img):
        d.append(f"![{png[:-4].replace('_', ' ')}](img/{png})\n")
        d.append(f"*{caption}*\n")
    d.append(f"### The table pairs, 24-bit in, 16-bit out ({len(by_rate)} measured)\n")
    d.append("THD+N down to the 16-bit output's rounding (95.1 dB): \"q3 − 95.1\" is how far "
             "quality 3 stays from what a perfect converter would show.\n")
    d.append(soxr_int16_note(fig, awk))
    d.append(rows_24_16(fig, by_rate))
    d.append(f"\n### The table pairs, 16-bit in and out\n")
    d.append(figure_rows(fig, by_rate))
    d.append(f"\n### The table pairs, 24-bit in and out\n")
    d.append(rows_24_24(fig, by_rate))
    d.append("\n### Rates off the table\n")
    d.append("The peers are shown where their wrappers here convert the pair. 24-bit in, 16-bit "
             "out:\n")
    d.append(rows_24_16(awk, pairs_of(awk)))
    d.append("\n16-bit in and out:\n")
    d.append(figure_rows(awk, pairs_of(awk)))
    d.append("\n24-bit in and out:\n")
    d.append(rows_24_24(awk, pairs_of(awk)))
    d.append("\n### Speed and instructions, 16-bit (zu_peers, callgrind)\n")
    d.append("The cases of the peer table (`zu_peers`: the same 960-frame chunks of "
             "programme-like input for every converter, interleaved rounds, the median round; "
             "our qualities through the entry table; libsamplerate's conversions to and from "
             "float included). A ratio above 1: ours is faster. Instructions per output "
             "sample: callgrind over one settled pass (`bench/peers/callgrind.sh`; a quick run "
             "counts ours only).\n")
    six = sixteen(rates)
    d.append(speed_table(six, ir, [HIGH], SPEED_PEERS) if six else "Quality 3 was not timed.\n")
    d.append("\n### Speed and instructions, 32-bit integer samples in and out\n")
    d.append("The same cases with 32-bit integer samples in and out (the container of 24-bit "
             "masters): ours with `ZU_PARAM_OUTPUT_FORMAT` s32, soxr through its int32 "
             "interface. Quality 4 where the library has it.\n")
    w = wide(rates)
    ours = [HIGH] + ([VERY_HIGH] if any(e.get(VERY_HIGH) for e in w.values()) else [])
    d.append(speed_table(w, ir, ours, WIDE_SPEED_PEERS) if w else "Not timed.\n")
    if len(ours) == 1 and w:
        d.append("\nQuality 4 is not built in this tree (the library refuses `PARAM_QUALITY` 4).\n")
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
