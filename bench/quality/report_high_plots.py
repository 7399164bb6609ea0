"""The plots of the quality-3 section: quality 3, soxr HQ and speexdsp 10 at 96 -> 44.1 kHz
on one figure each (the data of zu_high_quality plots)."""

import os

import numpy as np

from report_data import fnum, read_csv
from report_plots import plt, save, spectrogram

IN_RATE, OUT_RATE = 96000, 44100
ENGINES = ["zuResample q3", "soxr HQ", "speexdsp 10"]
STYLE = {"zuResample q3": ("#d62728", "-"), "soxr HQ": ("#1f77b4", "--"),
         "speexdsp 10": ("#2ca02c", ":")}
# The 7-term Blackman-Harris window (side lobes near -180 dB), as the measurements use.
BH7 = [0.27105140069342, -0.43329793923448, 0.21812299954311, -0.06592544638803,
       0.01081174209837, -0.00077658482522, 0.00001388721735]


def raw(hdir, kind, engine):
    path = os.path.join(hdir, f"high_{kind}_{engine.replace(' ', '_')}.raw")
    if not os.path.exists(path):
        return np.zeros(0)
    return np.fromfile(path, dtype="<i2").astype(np.float64) / 32768


def line(ax, engine, x, y, **kw):
    colour, dash = STYLE[engine]
    ax.plot(x, y, dash, color=colour, label=engine, lw=1.3, **kw)


def plot_sweeps(hdir, png):
    fig, axes = plt.subplots(1, 3, figsize=(15, 4.4), sharey=True, constrained_layout=True)
    image = None
    for ax, e in zip(axes, ENGINES):
        x = raw(hdir, "sweep", e)
        ax.set_title(e)
        if len(x) < 4096:
            ax.text(0.5, 0.5, "no output", transform=ax.transAxes, ha="center")
            continue
        db, seconds, nyq = spectrogram(x, OUT_RATE)
        image = ax.imshow(db, origin="lower", aspect="auto", cmap="magma", vmin=-150, vmax=0,
                          extent=(0, seconds, 0, nyq / 1000))
        ax.set_xlabel("time (s)")
    axes[0].set_ylabel("output frequency (kHz)")
    if image is not None:
        fig.colorbar(image, ax=list(axes), label="dB re full scale", shrink=0.95)
    save(fig, png)


def plot_response(hdir, png):
    path = os.path.join(hdir, "high_response.csv")
    rows = read_csv(path) if os.path.exists(path) else []
    fig, (full, edge, zoom) = plt.subplots(1, 3, figsize=(16, 4.8), constrained_layout=True)
    nyq = OUT_RATE / 2000
    for e in ENGINES:
        pts = sorted((fnum(r["freq_hz"]) / 1000, fnum(r["level_db"])) for r in rows
                     if r["engine"] == e)
        if not pts:
            continue
        f, level = (np.array(v) for v in zip(*pts))
        line(full, e, f, level)
        line(edge, e, f, level, marker=".", ms=3)
        inside = f <= 0.99 * nyq
        line(zoom, e, f[inside], level[inside])
    for ax in (full, edge, zoom):
        ax.axvline(nyq, color="k", lw=0.8, ls=":")
        ax.grid(True, alpha=0.3)
        ax.set_xlabel("input tone (kHz)")
    full.set(xlim=(0, IN_RATE / 2000), ylim=(-160, 5), ylabel="level at the output (dB re input)",
             title="whole input band")
    edge.set(xlim=(19, 24), ylim=(-160, 5), title="around the cutoff (dotted: 22.05 kHz)")
    zoom.set(xlim=(0, nyq), ylim=(-0.03, 0.01), title="pass band, zoomed")
    zoom.axvline(0.9 * nyq, color="grey", lw=0.8, ls="--")
    full.legend(loc="lower left", fontsize=9)
    save(fig, png)


def plot_impulse(hdir, png):
    fig, (lin, env) = plt.subplots(1, 2, figsize=(15, 4.6), constrained_layout=True)
    for e in ENGINES:
        x = raw(hdir, "impulse", e)
        if not len(x):
            continue
        peak = int(np.argmax(np.abs(x)))
        t = (np.arange(len(x)) - peak) / OUT_RATE * 1000
        near = np.abs(t) <= 1.0
        line(lin, e, t[near], x[near], marker=".", ms=4)
        span = (np.abs(t) <= 6.0) & (x != 0)
        colour, _ = STYLE[e]
        env.plot(t[span], 20 * np.log10(np.abs(x[span])), ".", color=colour, ms=2.5, label=e)
    lin.set(xlabel="ms from the peak", ylabel="output (full scale 1)",
            title="around the peak (full-scale input sample)")
    env.set(xlabel="ms from the peak", ylabel="|output| (dB re full scale)", ylim=(-100, 0),
            title="ringing, before and after (zero samples left out)")
    for ax in (lin, env):
        ax.grid(True, alpha=0.3)
    lin.legend(fontsize=9)
    save(fig, png)


def tone_spectrum(x):
    n = 65536
    seg = x[8192:8192 + n]
    if len(seg) < n:
        return None, None
    k = np.arange(n) * 2 * np.pi / n
    w = sum(c * np.cos(i * k) for i, c in enumerate(BH7))
    magnitude = np.abs(np.fft.rfft(seg * w)) / (w.sum() / 2)
    return np.arange(len(magnitude)) * OUT_RATE / n / 1000, 20 * np.log10(np.maximum(magnitude, 1e-12))


def plot_tone(hdir, png):
    fig, axes = plt.subplots(3, 1, figsize=(13, 8.5), sharex=True, sharey=True,
                             constrained_layout=True)
    for ax, e in zip(axes, ENGINES):
        f, db = tone_spectrum(raw(hdir, "tone", e))
        if f is not None:
            line(ax, e, f, db)
        ax.set_ylim(-180, 5)
        ax.grid(True, alpha=0.3)
        ax.legend(loc="upper right", fontsize=9)
        ax.set_ylabel("dB re full scale")
    axes[-1].set_xlabel("output frequency (kHz)")
    axes[-1].set_xlim(0, OUT_RATE / 2000)
    save(fig, png)


CAPTIONS = [
    ("high_sweep.png", plot_sweeps,
     "Spectrogram of a logarithmic sweep, 20 Hz to 47.5 kHz at −6 dBFS over 8 s, converted "
     "from 96 to 44.1 kHz: the rising line is the sweep; whatever else shows is alias (lines "
     "folding down from 22.05 kHz once the sweep passes it), distortion or noise above the "
     "16-bit floor. One panel per converter, the same colour scale."),
    ("high_response.png", plot_response,
     "Pass band and transition, 96 → 44.1 kHz: the level at the output of −3 dBFS tones, "
     "measured on the tone's own spectral lobe where it lands (above 22.05 kHz: its alias), "
     "every 250 Hz and every 25 Hz from 19 to 24 kHz. Left: the whole input band; middle: "
     "around the cutoff; right: the pass band to 22 kHz on a scale of hundredths of a dB (the "
     "dashed line: 0.9 of the output Nyquist, where the flatness target ends)."),
    ("high_impulse.png", plot_impulse,
     "Impulse response, 96 → 44.1 kHz: one full-scale input sample in silence, each "
     "converter's output aligned on its own peak (quality 3 with the delay cut lies on the "
     "input's time). Left: the samples around the peak; right: the magnitude of every "
     "non-zero sample in dB over ±6 ms, the pre- and post-ringing of the linear-phase "
     "filters (every converter rounds plainly to 16 bits, soxr with its dither off)."),
    ("high_tone.png", plot_tone,
     "Spectrum of a 1 kHz tone (997 Hz, so that the input's own 16-bit rounding is noise "
     "rather than harmonics) at −3 dBFS, 96 → 44.1 kHz, 65536 points with a 7-term "
     "Blackman-Harris window: everything but the tone's lobe is what the conversion and the "
     "two 16-bit roundings add (soxr rounds plainly here, its dither off)."),
]


def plot_all(hdir, img):
    """Draws the figures that have data; returns (png, caption) of each."""
    done = []
    if not os.path.exists(os.path.join(hdir, "high_response.csv")):
        return done
    for png, draw, caption in CAPTIONS:
        draw(hdir, os.path.join(img, png))
        done.append((png, caption))
    return done
