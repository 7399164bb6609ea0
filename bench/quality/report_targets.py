"""The verdicts of docs/quality.md: the targets of continuous timing, each checked pair by
pair against the default timing, the double-precision model and the speed margin."""

import math
import os

from report_data import RATES, bench_rates, fractional, khz, raised, timing_rates
from report_tables import fmt

# Targets of continuous timing.
MIN_THDN_Q1_DB = 80.0    # q1 THD+N at most -80 dB where both rates are 32 kHz or more
MODEL_MARGIN_DB = 3.0    # elsewhere within 3 dB of the double-precision model
SPEED_MARGIN = 0.15      # throughput within 15 % of the default timing
# A figure counts as worse in continuous timing beyond these margins (dB).
WORSE_MARGIN_DB = {"thdn_db": 0.1, "rejection_db": 0.1, "pb_min_db": 0.01, "pb_max_db": 0.01}


def pair_label(a, b):
    return f"{khz(a)} → {khz(b)}"


def verdict(ok):
    return "pass" if ok else "**FAIL**"


def thdn_target(q):
    """Continuous q1 THD+N on the fractional pairs whose rates are both 32 kHz or more."""
    rows, failed = [], 0
    for a in RATES:
        for b in RATES:
            if a == b or min(a, b) < 32000 or not fractional(a, b) or \
                    ("zuResample q1 cont", a, b) not in q:
                continue
            d = q.get(("zuResample q1", a, b), {}).get("thdn_db", math.nan)
            c = q.get(("zuResample q1 cont", a, b), {}).get("thdn_db", math.nan)
            ok = c <= -MIN_THDN_Q1_DB
            failed += not ok
            rows.append(f"| {pair_label(a, b)} | {'down' if b < a else 'up'} | {fmt(d)} | "
                        f"{fmt(c)} | {verdict(ok)} |")
    head = ["| pair (kHz) | kind | default q1 THD+N (dB) | continuous q1 THD+N (dB) | "
            f"≤ -{MIN_THDN_Q1_DB:.0f} dB |", "|---|---|---:|---:|---|"]
    return "\n".join(head + rows) + "\n", len(rows), failed


def model_figure(q, k, a, b, key, q10):
    """A figure of the double model at quality k: with exact or Q10 phases (the up-samplers'
    fraction rounded as the library's interpolators take it; down, both are the same)."""
    name = f"model q{k}" + (" Q10" if q10 else "")
    if q10 and (name, a, b) not in q:
        name = f"model q{k}"
    return q.get((name, a, b), {}).get(key, math.nan)


def model_target(q):
    """Continuous THD+N against the double model where a rate is below 32 kHz; q1 decides,
    against the model with the interpolators' Q10 phases, the one continuous timing has."""
    rows, failed, failed_exact, count = [], 0, 0, 0
    for a in RATES:
        for b in RATES:
            if ("model q1", a, b) not in q or not fractional(a, b) or min(a, b) >= 32000:
                continue
            cells = []
            for k in range(3):
                c = q.get((f"zuResample q{k} cont", a, b), {}).get("thdn_db", math.nan)
                m = model_figure(q, k, a, b, "thdn_db", False)
                m10 = model_figure(q, k, a, b, "thdn_db", True)
                cells += [fmt(c), fmt(m), fmt(c - m), fmt(m10), fmt(c - m10)]
                if k == 1:
                    ok = c - m10 <= MODEL_MARGIN_DB
                    ok_exact = c - m <= MODEL_MARGIN_DB
                # Every quality is reported; the q1 figure is the target.
            count += 1
            failed += not ok
            failed_exact += not ok_exact
            d1 = q.get(("zuResample q1", a, b), {}).get("thdn_db", math.nan)
            rows.append(f"| {pair_label(a, b)} | {'down' if b < a else 'up'} | {fmt(d1)} | " +
                        " | ".join(cells) + f" | {verdict(ok)} |")
    head = ["| pair (kHz) | kind | default q1 | " +
            " | ".join(f"cont q{k} | model q{k} | Δ | Q10 model q{k} | Δ Q10" for k in range(3)) +
            f" | q1 within {MODEL_MARGIN_DB:.0f} dB of the Q10 model |",
            "|---|---|---:|" + "---:|" * 15 + "---|"]
    return "\n".join(head + rows) + "\n", count, failed, failed_exact


def worse_in_continuous(q):
    """Every figure, pair and quality where continuous timing is worse than the default."""
    labels = {"thdn_db": "THD+N", "rejection_db": "rejection", "pb_min_db": "lowest pass-band level",
              "pb_max_db": "highest pass-band level"}
    found, compared = [], 0
    for a in RATES:
        for b in RATES:
            if a == b:
                continue
            for k in range(3):
                d = q.get((f"zuResample q{k}", a, b))
                c = q.get((f"zuResample q{k} cont", a, b))
                if not d or not c:
                    continue
                for key, margin in WORSE_MARGIN_DB.items():
                    compared += 1
                    dv, cv = d[key], c[key]
                    if key == "thdn_db":
                        loss = cv - dv
                    elif key == "pb_max_db":
                        loss = max(cv, 0) - max(dv, 0)
                    else:
                        loss = dv - cv
                    if math.isnan(loss) or loss > margin:
                        m = model_figure(q, k, a, b, key, False)
                        m10 = model_figure(q, k, a, b, key, True)
                        found.append((a, b, k, labels[key], dv, cv, loss, m, m10,
                                      model_loss(key, cv, m) <= margin or
                                      model_loss(key, cv, m10) <= margin))
    if not found:
        return "No exception.\n", compared, 0, 0
    out = ["| pair (kHz) | quality | figure | default (dB) | continuous (dB) | worse by (dB) | "
           "model (dB) | Q10 model (dB) | continuous = a model |",
           "|---|---:|---|---:|---:|---:|---:|---:|---|"]
    for a, b, k, label, dv, cv, loss, m, m10, as_model in found:
        m10_cell = fmt(m10, 2) if b > raised(a) else "="
        out.append(f"| {pair_label(a, b)} | {k} | {label} | {fmt(dv, 2)} | {fmt(cv, 2)} | "
                   f"{fmt(loss, 2)} | {fmt(m, 2)} | {m10_cell} | "
                   f"{'yes' if as_model else '**no**'} |")
    unlike_model = sum(1 for f in found if not f[-1])
    return "\n".join(out) + "\n", compared, len(found), unlike_model


def model_loss(key, cv, m):
    """How far continuous timing falls short of the model on one figure (dB); nan without
    a model figure."""
    if key == "thdn_db":
        return cv - m
    if key == "pb_max_db":
        return max(cv, 0) - max(m, 0)
    return m - cv


def speed_target(path, timing_csv=None):
    timed = timing_rates(timing_csv) if timing_csv else {}
    if timed:
        rows, failed = [], 0
        for (base, k), (d, c, ratio) in timed.items():
            ok = ratio >= 1 - SPEED_MARGIN
            failed += not ok
            rows.append(f"| {base} | {k} | {d / 1e6:.2f} | {c / 1e6:.2f} | {ratio:.2f} | "
                        f"{verdict(ok)} |")
        head = ["| case | quality | default, M input frames/s | continuous, M input frames/s | "
                f"continuous ÷ default | ≥ {1 - SPEED_MARGIN:.2f} |",
                "|---|---:|---:|---:|---:|---|"]
        return "\n".join(head + rows) + "\n", len(rows), failed
    rates = bench_rates(path)
    cases = []
    for base, _, _ in rates:
        if base not in cases:
            cases.append(base)
    rows, failed, count = [], 0, 0
    for base in cases:
        for k in range(3):
            d, c = rates.get((base, k, False)), rates.get((base, k, True))
            if not d or not c:
                continue
            ratio = c / d
            ok = ratio >= 1 - SPEED_MARGIN
            count += 1
            failed += not ok
            rows.append(f"| {base} | {k} | {d / 1e6:.2f} | {c / 1e6:.2f} | {ratio:.2f} | "
                        f"{verdict(ok)} |")
    if not rows:
        return "Google Benchmark was not run.\n", 0, 0
    head = ["| case | quality | default, M input frames/s | continuous, M input frames/s | "
            f"continuous ÷ default | ≥ {1 - SPEED_MARGIN:.2f} |", "|---|---:|---:|---:|---:|---|"]
    return "\n".join(head + rows) + "\n", count, failed


def targets_section(q, bench_json, timing_csv):
    thd, n_thd, f_thd = thdn_target(q)
    mod, n_mod, f_mod, f_mod_exact = model_target(q)
    worse, n_worse, f_worse, f_unlike = worse_in_continuous(q)
    speed, n_speed, f_speed = speed_target(bench_json, timing_csv)
    timed = n_speed > 0 and os.path.exists(timing_csv)
    d = ["## Continuous timing: targets\n",
         "Continuous timing (`PARAM_CONTINUOUS_TIMING` 1, set before the first frame) keeps "
         "output instants on the exact grid of the two rates. \"Fractional\" below means that "
         "the ratio of the host's rates, or the ratio the rate step sees after the half-band "
         "ladder (8, 12, 16, 24 and 32 kHz input raised to 64, 48, 64, 48 and 64 kHz), is not "
         "a whole number: the paths on which the timing mode matters.\n",
         "| target | checked | failed | result |", "|---|---:|---:|---|",
         f"| q1 THD+N ≤ -{MIN_THDN_Q1_DB:.0f} dB, fractional pairs with both rates ≥ 32 kHz | "
         f"{n_thd} pairs | {f_thd} | {verdict(f_thd == 0 and n_thd > 0)} |",
         f"| q1 THD+N within {MODEL_MARGIN_DB:.0f} dB of the double-precision model with the "
         f"interpolators' Q10 phases, fractional pairs with a rate below 32 kHz | {n_mod} pairs "
         f"| {f_mod} | {verdict(f_mod == 0 and n_mod > 0)} |",
         f"| the same against the model with exact phases (for information) | {n_mod} pairs | "
         f"{f_mod_exact} | {'met' if f_mod_exact == 0 else 'not met: the Q10 phases'} |",
         f"| no figure worse in continuous timing (all pairs, q0..q2, four figures) | "
         f"{n_worse} figures | {f_worse} | {verdict(f_worse == 0)} |",
         f"| of those, figures where continuous timing is not the double-precision model's "
         f"own figure (exact or Q10 phases) | {f_worse} figures | {f_unlike} | "
         f"{verdict(f_unlike == 0)} |",
         f"| throughput within {SPEED_MARGIN * 100:.0f} % of the default timing | {n_speed} "
         f"cases | {f_speed} | {verdict(f_speed == 0 and n_speed > 0)} |", ""]
    d.append("### q1 THD+N where both rates are 32 kHz or more\n")
    d.append(thd)
    d.append("\n### Against the double-precision model (THD+N, dB)\n")
    d.append(MODEL_NOTE)
    d.append(mod)
    d.append("\n### Figures worse in continuous timing\n")
    d.append("Every pair, quality 0 to 2, THD+N, alias/image rejection and the lowest and "
             "highest pass-band level (the highest only above 0 dB) compared; listed where "
             "continuous timing is worse by more than "
             f"{WORSE_MARGIN_DB['thdn_db']} dB (THD+N, rejection) or "
             f"{WORSE_MARGIN_DB['pb_min_db']} dB (pass band). Beside each, the same figure "
             "of the double-precision model of the same filter or interpolator at the exact "
             "positions (the model described above, measured on every pair with a rate step), "
             "and for a rate step up the same model with the interpolators' Q10 phases (\"=\": "
             "a rate step down, where both models are the same): where continuous timing "
             "equals one of them within the same margin, or is better, the figure is the "
             "design's own, and the default timing's better figure comes from its rounding of "
             "every tap pair or its block-relative phases.\n")
    d.append(worse)
    if timed:
        d.append("\n### Throughput, continuous ÷ default (zu_speed_targets --timing)\n")
        d.append("Each case and quality run in both timings in turn, round by round, over the "
                 "same stream (each timed pass repeats it for at least 50 ms); the ratio is the "
                 "median over the rounds, so drift of the machine's speed touches both alike "
                 "(the speeds beside it are each timing's own median). Whole-number up ratios "
                 "(48 → 96 kHz) run the same interpolators in both timings, and at quality 2 "
                 "the once-rounded smoothing in continuous timing; whole-number down ratios run "
                 "the once-rounded FIR in continuous timing.\n")
    else:
        d.append("\n### Throughput, continuous ÷ default (zu_bench)\n")
        d.append("Medians of five repetitions, the two timings of a case and quality timed "
                 "one after the other; on a busy machine load moves a figure by more than "
                 "the 15 % margin.\n")
    d.append(speed)
    return "\n".join(d) + "\n"


MODEL_NOTE = """\
The model is the same rate step in double precision at the same exact output positions
(output o at o × I / O raised-input frames, I / O the raised input rate over the output
rate in lowest terms), on the same input after the same half-band ladder: the library's
own exported doubling runs on the input frame by frame as the converter runs it, so the
model starts from the ladder's very samples. After it: up at quality 0 the line through
the two frames around the position, at 1 the Catmull-Rom cubic through four, at 2 that
cubic followed by the configured low-pass; down the configured low-pass continued
between frames by the Catmull-Rom cubic. The taps are the ones the library configured for
the pair and quality. Only the output is rounded to 16 bits. Δ = continuous − model
(positive: the library is worse than its model).

The linear and cubic interpolators take their fraction in Q10, a 1/1024 of a frame (as in
the default timing); the "Q10 model" is the same model with the fraction rounded that way,
the position itself still exact. The difference between the two models is the phase
rounding alone; between the Q10 model and continuous timing, the fixed-point arithmetic.
The target is judged against the Q10 model, the interpolator the library has.

"""
