#!/usr/bin/python3
"""Turns the results of scripts/bench.sh into docs/quality.md and the plots in docs/img/.

Run with Debian's Python (/usr/bin/python3, with python3-numpy and python3-matplotlib):
    report.py RESULTS_DIR DOCS_DIR
RESULTS_DIR holds what the bench programs wrote: quality/ (zu_quality), peers.md and
peers.csv (zu_peers), bench.json (zu_bench), speed_targets.md and timing.csv
(zu_speed_targets), callgrind.csv and kernel_share.md (optional) and meta.txt.
"""

import csv
import json
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.image  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

RATES = [192000, 176400, 96000, 88200, 64000, 48000, 44100,
         32000, 24000, 22050, 16000, 12000, 11025, 8000]
DEFAULT = ["zuResample q0", "zuResample q1", "zuResample q2"]
CONT = ["zuResample q0 cont", "zuResample q1 cont", "zuResample q2 cont"]
OURS = DEFAULT + CONT
LIKE = ["soxr QQ", "samplerate linear", "speexdsp 0"]
# Pairs whose figures head the quality section (the plotted and the tested ones).
HEADLINE = [(44100, 48000), (48000, 44100), (96000, 48000), (48000, 8000),
            (8000, 48000), (22050, 48000), (48000, 96000), (16000, 48000), (192000, 48000)]
# The half-band ladder raises these input rates before the rate step.
LADDER = {8000: 3, 12000: 2, 16000: 2, 24000: 1, 32000: 1}
# Targets of continuous timing.
MIN_THDN_Q1_DB = 80.0    # q1 THD+N at most -80 dB where both rates are 32 kHz or more
MODEL_MARGIN_DB = 3.0    # elsewhere within 3 dB of the double-precision model
SPEED_MARGIN = 0.15      # throughput within 15 % of the default timing
# A figure counts as worse in continuous timing beyond these margins (dB).
WORSE_MARGIN_DB = {"thdn_db": 0.1, "rejection_db": 0.1, "pb_min_db": 0.01, "pb_max_db": 0.01}
CALLGRIND_ORDER = ["soxr QQ", "soxr LQ", "soxr MQ", "soxr HQ", "samplerate zoh",
                   "samplerate linear", "samplerate sinc-fastest", "speexdsp 0", "speexdsp 3",
                   "speexdsp 5", "speexdsp 10", "plain Catmull-Rom", "plain narrowing loop",
                   "plain float 5.1 down-mix"]
COLOURS = {"zuResample q0": "#1f77b4", "zuResample q1": "#d62728",
           "zuResample q2": "#2ca02c", "soxr QQ": "#ff7f0e",
           "samplerate linear": "#9467bd", "speexdsp 0": "#8c564b",
           "soxr HQ": "#7f7f7f", "zuResample q0 cont": "#17becf",
           "zuResample q1 cont": "#e377c2", "zuResample q2 cont": "#bcbd22"}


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


# ---- quality tables ---------------------------------------------------------------------

def quality_index(rows):
    q = {}
    for r in rows:
        q[(r["engine"], int(r["in_rate"]), int(r["out_rate"]))] = {
            k: fnum(r[k]) for k in ("thdn_db", "pb_min_db", "pb_max_db", "rejection_db")}
    return q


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


# ---- continuous timing: targets -------------------------------------------------------

def raised(rate):
    return rate << LADDER.get(rate, 0)


def whole(a, b):
    return max(a, b) % min(a, b) == 0


def fractional(a, b):
    """The host's ratio, or the rate step's after the ladder, is not a whole number."""
    r = raised(a)
    return not whole(a, b) or (r != b and not whole(r, b))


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
    d.append(f"### q1 THD+N where both rates are 32 kHz or more\n")
    d.append(thd)
    d.append(f"\n### Against the double-precision model (THD+N, dB)\n")
    d.append(MODEL_NOTE)
    d.append(mod)
    d.append(f"\n### Figures worse in continuous timing\n")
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
        d.append(f"\n### Throughput, continuous ÷ default (zu_speed_targets --timing)\n")
        d.append("Each case and quality run in both timings in turn, round by round, over the "
                 "same stream (each timed pass repeats it for at least 50 ms); the ratio is the "
                 "median over the rounds, so drift of the machine's speed touches both alike "
                 "(the speeds beside it are each timing's own median). Whole-number up ratios "
                 "(48 → 96 kHz) run the same interpolators in both timings, and at quality 2 "
                 "the once-rounded smoothing in continuous timing; whole-number down ratios run "
                 "the once-rounded FIR in continuous timing.\n")
    else:
        d.append(f"\n### Throughput, continuous ÷ default (zu_bench)\n")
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


# ---- plots ------------------------------------------------------------------------------

def save(fig, png):
    """Writes a 256-colour PNG: a third smaller than full colour, the same to the eye."""
    fig.canvas.draw()
    rgba = np.asarray(fig.canvas.buffer_rgba())
    plt.close(fig)
    try:
        from PIL import Image
    except ImportError:
        matplotlib.image.imsave(png, rgba)
        return
    Image.fromarray(rgba[:, :, :3]).quantize(256).save(png, optimize=True)


def plot_response(path_csv, a, b, png):
    rows = read_csv(path_csv)
    engines = []
    for r in rows:
        if r["engine"] not in engines:
            engines.append(r["engine"])
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(10, 7.5),
                                      gridspec_kw={"height_ratios": [1, 1.3]})
    for e in engines:
        pts = [r for r in rows if r["engine"] == e]
        f = np.array([fnum(r["freq_hz"]) for r in pts]) / 1000
        level = np.array([fnum(r["level_db"]) for r in pts])
        spur = np.array([fnum(r["spur_db"]) for r in pts])
        style = ("-." if e.endswith("cont") else "-") if e.startswith("zuResample") else "--"
        top.plot(f, level, style, color=COLOURS.get(e), label=e, lw=1.4)
        bottom.plot(f, spur, style, color=COLOURS.get(e), label=e, lw=1.2)
    lower = min(a, b) / 2000
    for ax in (top, bottom):
        ax.axvline(lower, color="k", lw=0.8, ls=":")
        ax.grid(True, alpha=0.3)
    top.set_xlim(0, lower * 1.02)
    top.set_ylim(-12, 1)
    top.set_ylabel("tone at the output (dB re input)")
    top.set_title(f"{khz(a)} kHz → {khz(b)} kHz: response to -3 dBFS tones; top: up to the "
                  f"lower Nyquist (dotted), bottom: whole input band", fontsize=10)
    bottom.set_ylim(-140, 5)
    bottom.set_ylabel("everything else (dB re input tone)")
    bottom.set_xlabel("input tone frequency (kHz)")
    top.legend(fontsize=8, ncol=2, loc="lower left")
    top.set_xlabel("input tone frequency (kHz)")
    fig.set_dpi(90)
    fig.tight_layout()
    save(fig, png)


def spectrogram(x, rate):
    nfft = 1 << max(8, int(round(math.log2(1024 * rate / 48000))))
    hop = nfft // 4
    w = np.hanning(nfft)
    count = max(1, (len(x) - nfft) // hop)
    frames = np.stack([x[i * hop:i * hop + nfft] * w for i in range(count)])
    power = np.abs(np.fft.rfft(frames, axis=1)) ** 2
    # A full-scale sine reads 0 dB.
    power /= (w.sum() / 2) ** 2
    db = 10 * np.log10(np.maximum(power, 1e-20))
    return db.T, len(x) / rate, rate / 2


def plot_sweeps(index_rows, qdir, a, b, png):
    rows = [r for r in index_rows if int(r["in_rate"]) == a and int(r["out_rate"]) == b]
    if not rows:
        return False
    cols = 4
    nrows = (len(rows) + cols - 1) // cols
    fig, axes = plt.subplots(nrows, cols, figsize=(4.2 * cols, 3.6 * nrows),
                             squeeze=False, constrained_layout=True)
    image = None
    for ax, r in zip(axes.flat, rows):
        x = np.fromfile(os.path.join(qdir, r["file"]), dtype="<i2").astype(np.float64) / 32768
        if len(x) < 2048:
            ax.set_title(r["engine"] + " (no output)")
            continue
        db, seconds, nyq = spectrogram(x, b)
        image = ax.imshow(db, origin="lower", aspect="auto", cmap="magma", vmin=-130,
                          vmax=0, extent=(0, seconds, 0, nyq / 1000))
        ax.set_title(r["engine"], fontsize=10)
        ax.set_xlabel("s")
        ax.set_ylabel("kHz")
    for ax in list(axes.flat)[len(rows):]:
        ax.axis("off")
    fig.suptitle(f"Log sweep 20 Hz → {khz(a / 2)} kHz at -6 dBFS, "
                 f"{khz(a)} kHz → {khz(b)} kHz (output spectrogram)")
    if image is not None:
        fig.colorbar(image, ax=axes.ravel().tolist(), label="dB re full scale", shrink=0.9)
    fig.set_dpi(80)
    save(fig, png)
    return True


# ---- speed ------------------------------------------------------------------------------

def bench_runs(path):
    """The runs of zu_bench: the medians when it repeated every case, else the runs."""
    runs = json.load(open(path)).get("benchmarks", [])
    medians = [dict(b, name=b["run_name"]) for b in runs
               if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median"]
    return medians or [b for b in runs if b.get("run_type", "iteration") == "iteration"]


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


# ---- the document -----------------------------------------------------------------------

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
is the floor. `zu_peers` feeds the same chunks to every engine (all 16-bit in and out;
libsamplerate's float conversions included; soxr single-threaded) and interleaves the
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
             f"tree `{meta.get('commit', 'unknown')}`, {meta.get('date', '')}. "
             "Regenerate with `scripts/bench.sh`.\n")
    d.append("## Summary\n")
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
