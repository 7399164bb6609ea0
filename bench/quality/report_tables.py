"""The tables of docs/quality.md: quality by pair and engine, speed, peers, instruction
counts."""

import math
import os

import numpy as np

from report_data import HEADLINE, OURS, RATES, bench_runs, fnum, khz, read_csv

CALLGRIND_ORDER = ["zuResample q3", "soxr QQ", "soxr LQ", "soxr MQ", "soxr HQ", "soxr VHQ",
                   "samplerate zoh", "samplerate linear", "samplerate sinc-fastest",
                   "samplerate sinc-best", "speexdsp 0", "speexdsp 3",
                   "speexdsp 5", "speexdsp 10", "plain Catmull-Rom", "plain narrowing loop",
                   "plain float 5.1 down-mix"]


def fmt(v, digits=1):
    if v is None or math.isnan(v):
        return "—"
    if math.isinf(v):
        return "∞"
    return f"{v:.{digits}f}"


def headline_quality(q, engines):
    out = ["| pair | figure | " + " | ".join(engines) + " |",
           "|---|---|" + "---:|" * len(engines)]
    for a, b in HEADLINE:
        if (engines[0], a, b) not in q:
            continue
        for key, label, digits in (("thdn_db", "THD+N (dB)", 1),
                                   ("pb_min_db", "lowest pass-band level (dB)", 2),
                                   ("rejection_db", "alias/image rejection (dB)", 1)):
            cells = [fmt(q.get((e, a, b), {}).get(key, math.nan), digits) for e in engines]
            pair = f"{khz(a)} → {khz(b)} kHz" if key == "thdn_db" else ""
            out.append(f"| {pair} | {label} | " + " | ".join(cells) + " |")
    return "\n".join(out) + "\n"


def matrix(q, engine, key, digits=0):
    head = "| in \\ out (kHz) | " + " | ".join(khz(r) for r in RATES) + " |"
    out = [head, "|---:|" + "---:|" * len(RATES)]
    for a in RATES:
        cells = []
        for b in RATES:
            cells.append("·" if a == b else fmt(q.get((engine, a, b), {}).get(key, math.nan),
                                                  digits))
        out.append(f"| **{khz(a)}** | " + " | ".join(cells) + " |")
    return "\n".join(out) + "\n"


def summary_by_kind(q, engine):
    """Median THD+N and rejection over whole-number and fractional ratios, down and up."""
    groups = {}
    for a in RATES:
        for b in RATES:
            if a == b or (engine, a, b) not in q:
                continue
            whole = (max(a, b) % min(a, b)) == 0
            kind = ("down" if b < a else "up") + (", whole-number ratio" if whole
                                                   else ", fractional ratio")
            groups.setdefault(kind, []).append(q[(engine, a, b)])
    lines = []
    for kind in sorted(groups):
        g = groups[kind]
        thd = np.nanmedian([x["thdn_db"] for x in g])
        rej = np.nanmedian([x["rejection_db"] for x in g])
        lines.append((kind, len(g), thd, rej))
    return lines


def bench_table(path):
    if not os.path.exists(path):
        return "Google Benchmark was not run.\n"
    rows = {}
    for b in bench_runs(path):
        kind, case = b["name"].split("/", 1)
        if kind == "Memcpy":
            rows.setdefault("floor", {})[case] = b.get("in_frames/s", math.nan)
            continue
        if kind == "ConvertCont":
            case += " cont"
        rows.setdefault("conv", []).append(
            (case, b.get("error_occurred", False), b.get("in_frames/s", math.nan),
             b.get("out_samples/s", math.nan), b.get("real_time", math.nan),
             b.get("time_unit", "ns")))
    out = ["| case | M input frames/s | M output samples/s | time per 960-frame chunk |"
           " memcpy of the same bytes, M frames/s |", "|---|---:|---:|---:|---:|"]
    floor = rows.get("floor", {})
    for case, err, inf, outs, t, unit in rows.get("conv", []):
        base = case.rsplit("/q", 1)[0] if "/q" in case else case
        if err:
            out.append(f"| {case} | failed | failed | — | — |")
            continue
        out.append(f"| {case} | {inf / 1e6:.1f} | {outs / 1e6:.1f} | {t:.1f} {unit} | "
                   f"{floor.get(base, math.nan) / 1e6:.0f} |")
    return "\n".join(out) + "\n"


def peer_ratios(path):
    """Headline: our q1 (or our only row) against each peer, per case."""
    if not os.path.exists(path):
        return "The peer comparison was not run.\n"
    rows = read_csv(path)
    cases = []
    by_case = {}
    for r in rows:
        if r["case"] not in by_case:
            cases.append(r["case"])
        by_case.setdefault(r["case"], {})[r["engine"]] = fnum(r["input_frames_per_s"])
    peers = ["soxr QQ", "soxr HQ", "samplerate linear", "samplerate sinc-fastest",
             "speexdsp 0", "speexdsp 5", "plain Catmull-Rom"]
    out = ["| case | zuResample q1, M output samples/s | " +
           " | ".join(f"÷ {p}" for p in peers) + " |",
           "|---|---:|" + "---:|" * len(peers)]
    outs = {(r["case"], r["engine"]): fnum(r["output_samples_per_s"]) for r in rows}
    for c in cases:
        e = by_case[c]
        ours = e.get("zuResample q1", 0)
        if not ours or c.startswith("pass") or c.startswith("5.1"):
            continue
        cells = [f"{ours / e[p]:.2f}" if e.get(p) else "—" for p in peers]
        out.append(f"| {c} | {outs.get((c, 'zuResample q1'), 0) / 1e6:.1f} | " +
                   " | ".join(cells) + " |")
    return "\n".join(out) + "\n"


def optional_md(path, intro, missing):
    if not os.path.exists(path):
        return missing + "\n"
    return intro + "\n\n" + open(path).read() + "\n"


def callgrind_table(path):
    if not os.path.exists(path):
        return "valgrind was not available: no instruction counts.\n"
    rows = read_csv(path)
    if not rows:
        return "No instruction counts were recorded.\n"
    present = {r["engine"] for r in rows} - {"memcpy"}
    engines = [e for e in OURS + CALLGRIND_ORDER if e in present]
    engines += sorted(present - set(engines))
    cases = []
    for r in rows:
        if r["case"] not in cases:
            cases.append(r["case"])
    ir = {(r["case"], r["engine"]): fnum(r["instructions_per_output_sample"]) for r in rows}
    out = ["| case | " + " | ".join(engines) + " |", "|---|" + "---:|" * len(engines)]
    for c in cases:
        out.append(f"| {c} | " + " | ".join(fmt(ir.get((c, e), math.nan), 0)
                                            for e in engines) + " |")
    return "\n".join(out) + "\n"
