"""Reading the results of scripts/bench.sh: the CSV, JSON and text files the bench programs
wrote, the rate pairs and engines the report knows, and the library's half-band ladder."""

import csv
import json
import math
import os
import re

RATES = [192000, 176400, 96000, 88200, 64000, 48000, 44100,
         32000, 24000, 22050, 16000, 12000, 11025, 8000]
DEFAULT = ["zuResample q0", "zuResample q1", "zuResample q2"]
CONT = ["zuResample q0 cont", "zuResample q1 cont", "zuResample q2 cont"]
OURS = DEFAULT + CONT
LIKE = ["soxr QQ", "samplerate linear", "speexdsp 0"]
# Pairs whose figures head the quality section (the plotted and the tested ones).
HEADLINE = [(44100, 48000), (48000, 44100), (96000, 48000), (48000, 8000),
            (8000, 48000), (22050, 48000), (48000, 96000), (16000, 48000), (192000, 48000)]

# The half-band ladder raises these input rates before the rate step: {rate: doublings},
# read from the library's own table.
LADDER_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src",
                        "pipeline", "ladder.h")


def read_ladder(path=LADDER_H):
    text = open(path).read()
    table = re.search(r"kSteps\[\] = \{(.*?)\};", text, re.S)
    steps = {int(r): int(d) for r, d in re.findall(r"\{(\d+), (\d+)\}", table.group(1))}
    if not steps:
        raise ValueError(f"no ladder steps in {path}")
    return steps


LADDER = read_ladder()


def raised(rate):
    return rate << LADDER.get(rate, 0)


def whole(a, b):
    return max(a, b) % min(a, b) == 0


def fractional(a, b):
    """The host's ratio, or the rate step's after the ladder, is not a whole number."""
    r = raised(a)
    return not whole(a, b) or (r != b and not whole(r, b))


def fnum(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return math.nan


def khz(rate):
    return f"{rate / 1000:g}"


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def read_meta(path):
    meta = {}
    if os.path.exists(path):
        for line in open(path):
            if "=" in line:
                k, v = line.rstrip("\n").split("=", 1)
                meta[k] = v
    return meta


def quality_index(rows):
    q = {}
    for r in rows:
        q[(r["engine"], int(r["in_rate"]), int(r["out_rate"]))] = {
            k: fnum(r[k]) for k in ("thdn_db", "pb_min_db", "pb_max_db", "rejection_db")}
    return q


def bench_runs(path):
    """The runs of zu_bench: the medians when it repeated every case, else the runs."""
    runs = json.load(open(path)).get("benchmarks", [])
    medians = [dict(b, name=b["run_name"]) for b in runs
               if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median"]
    return medians or [b for b in runs if b.get("run_type", "iteration") == "iteration"]


def bench_rates(path):
    """in_frames/s of every converting case: {(case, q, continuous): rate}."""
    if not os.path.exists(path):
        return {}
    rates = {}
    for b in bench_runs(path):
        kind, case = b["name"].split("/", 1)
        if kind not in ("Convert", "ConvertCont") or "/q" not in case or b.get("error_occurred"):
            continue
        base, qual = case.rsplit("/q", 1)
        rates[(base, int(qual), kind == "ConvertCont")] = b.get("in_frames/s", math.nan)
    return rates


def timing_rates(path):
    """The interleaved continuous-against-default table of zu_speed_targets --timing:
    {(case, q): (default in_frames/s, continuous in_frames/s, median ratio)}."""
    if not os.path.exists(path):
        return {}
    return {(r["case"], int(r["quality"])): (fnum(r["default_in_frames_per_s"]),
                                            fnum(r["continuous_in_frames_per_s"]),
                                            fnum(r["ratio"])) for r in read_csv(path)}
