"""Measures the Python package: threads, per-call overhead over the C API, and the package
beside scipy.signal.resample_poly on the same arrays (speed, and quality on a sine and on
a tone that must be filtered out).

    PYTHONPATH=<build>/python/site python3 python/bench/bench.py \
        --native <build>/python/zu_py_native_oneshot [--threads 4] [--repeats 7]

Times are the best of --repeats runs; the machine's other load moves them, ratios in one
run less so.
"""

import argparse
import os
import subprocess
import tempfile
import threading
import time

import numpy as np

import zuresample


def best_time(fn, repeats):
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def test_signal(seconds, rate, channels, seed=0):
    rng = np.random.default_rng(seed)
    t = np.arange(int(seconds * rate))[:, None] / rate
    x = 0.4 * np.sin(2 * np.pi * 440 * (1 + np.arange(channels)) * t) + rng.normal(0, 0.05, (len(t), channels))
    return (x * 32767).astype(np.int16)


def threads(n_threads, repeats, rounds=20):
    """N threads converting N arrays at once against one thread converting them in turn;
    each array is converted `rounds` times so that a run lasts long enough to time."""
    arrays = [test_signal(10, 44100, 2, seed=i) for i in range(n_threads)]

    def work(x):
        for _ in range(rounds):
            zuresample.resample(x, 44100, 48000)

    def serial():
        for x in arrays:
            work(x)

    def parallel():
        ts = [threading.Thread(target=work, args=(x,)) for x in arrays]
        for t in ts:
            t.start()
        for t in ts:
            t.join()

    one, many = best_time(serial, repeats), best_time(parallel, repeats)
    print(f"threads: {n_threads} threads x {rounds} x 10 s stereo 44100->48000 ({zuresample.DEFAULT_QUALITY}): "
          f"one thread {one:.3f} s, {n_threads} threads {many:.3f} s, speed-up x{one / many:.2f} "
          f"on {len(os.sched_getaffinity(0))} cores")


def overhead(native, repeats):
    """zuresample.resample against the C API on the same 10 s stereo array."""
    quality = zuresample.QUALITIES[zuresample.DEFAULT_QUALITY]
    x = test_signal(10, 44100, 2)
    py = best_time(lambda: zuresample.resample(x, 44100, 48000), repeats)
    with tempfile.NamedTemporaryFile(suffix=".raw") as f:
        x.tofile(f.name)
        c_seconds, c_frames = subprocess.run(
            [native, f.name, "44100", "48000", "2", str(quality), str(repeats)],
            check=True, capture_output=True, text=True).stdout.split()
    c = float(c_seconds)
    assert int(c_frames) == len(zuresample.resample(x, 44100, 48000))
    print(f"overhead: 10 s stereo 44100->48000 int16 ({zuresample.DEFAULT_QUALITY}): C API {c * 1e3:.2f} ms, "
          f"zuresample.resample {py * 1e3:.2f} ms, overhead {100 * (py / c - 1):+.1f} %")


def sine_snr(y, rate, freq, skip):
    """Signal to everything else, dB: a least-squares fit of the sine at freq."""
    y = y[skip:len(y) - skip].astype(np.float64)
    t = np.arange(len(y)) / rate + skip / rate
    basis = np.column_stack([np.sin(2 * np.pi * freq * t), np.cos(2 * np.pi * freq * t), np.ones_like(t)])
    fit, *_ = np.linalg.lstsq(basis, y, rcond=None)
    rest = y - basis @ fit
    return 10 * np.log10(np.sum((basis[:, :2] @ fit[:2]) ** 2) / np.sum(rest ** 2))


def peers(repeats):
    from fractions import Fraction

    from scipy.signal import resample_poly

    cases = [(44100, 48000, 2), (48000, 44100, 2), (48000, 16000, 1), (16000, 48000, 1)]
    print("beside scipy.signal.resample_poly (float64, its default Kaiser window), 10 s arrays:")
    print("| case | ours | ms | x real time | scipy ms | sine SNR ours / scipy dB | tone beyond output band, ours / scipy dBFS |")
    print("|---|---|---|---|---|---|---|")
    for in_rate, out_rate, channels in cases:
        ratio = Fraction(out_rate, in_rate)
        x = test_signal(10, in_rate, channels)
        scipy_ms = 1e3 * best_time(lambda: resample_poly(x, ratio.numerator, ratio.denominator, axis=0), repeats)
        n = in_rate * 2
        tone = (0.89 * 32767 * np.sin(2 * np.pi * 997 * np.arange(n) / in_rate)).astype(np.int16)
        high = min(in_rate, out_rate) * 0.55  # beyond the lower rate's band: must be removed
        above = (0.89 * 32767 * np.sin(2 * np.pi * high * np.arange(n) / in_rate)).astype(np.int16)
        theirs_snr = sine_snr(np.round(resample_poly(tone.astype(float), ratio.numerator, ratio.denominator)),
                              out_rate, 997, out_rate // 10)
        theirs_left = np.round(resample_poly(above.astype(float), ratio.numerator, ratio.denominator))
        for quality in zuresample.available_qualities():
            ms = 1e3 * best_time(lambda: zuresample.resample(x, in_rate, out_rate, quality), repeats)
            ours_snr = sine_snr(zuresample.resample(tone, in_rate, out_rate, quality), out_rate, 997,
                                out_rate // 10)
            ours_left = zuresample.resample(above, in_rate, out_rate, quality).astype(float)
            level = [20 * np.log10(max(np.sqrt(np.mean(v[len(v) // 10:-len(v) // 10] ** 2)), 1e-3) * np.sqrt(2) / 32768)
                     for v in (ours_left, theirs_left)]
            if in_rate < out_rate:
                level_text = "(upsampling: none)"
            else:
                level_text = f"{level[0]:.1f} / {level[1]:.1f}"
            print(f"| {in_rate}->{out_rate} {'stereo' if channels == 2 else 'mono'} | {quality} | {ms:.2f} | "
                  f"{10e3 / ms:.0f} | {scipy_ms:.2f} | {ours_snr:.1f} / {theirs_snr:.1f} | {level_text} |")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--native", help="zu_py_native_oneshot of the same build (for the overhead)")
    p.add_argument("--threads", type=int, default=4)
    p.add_argument("--repeats", type=int, default=7)
    a = p.parse_args()
    print(f"zuresample {zuresample.__file__}; default quality {zuresample.DEFAULT_QUALITY}")
    threads(a.threads, a.repeats)
    threads(2, a.repeats)
    if a.native:
        overhead(a.native, a.repeats * 3)
    peers(a.repeats)


if __name__ == "__main__":
    main()
