"""The plots of docs/quality.md: responses to tones and spectrograms of sweeps."""

import math
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.image  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

from report_data import fnum, khz, read_csv  # noqa: E402

COLOURS = {"zuResample q0": "#1f77b4", "zuResample q1": "#d62728",
           "zuResample q2": "#2ca02c", "soxr QQ": "#ff7f0e",
           "samplerate linear": "#9467bd", "speexdsp 0": "#8c564b",
           "soxr HQ": "#7f7f7f", "zuResample q0 cont": "#17becf",
           "zuResample q1 cont": "#e377c2", "zuResample q2 cont": "#bcbd22"}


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
