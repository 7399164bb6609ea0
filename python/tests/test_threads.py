import sys
import threading
import time

import numpy as np

import zuresample
from conftest import exact_frames, signal


def in_threads(functions):
    results = [None] * len(functions)

    def run(i):
        results[i] = functions[i]()

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(functions))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def test_threads_converting_their_own_arrays_give_what_one_thread_gives():
    arrays = [signal(20000, 2, seed=s) for s in range(4)]
    alone = [zuresample.resample(x, 44100, 48000) for x in arrays]
    together = in_threads([lambda x=x: zuresample.resample(x, 44100, 48000) for x in arrays])
    for a, b in zip(alone, together):
        np.testing.assert_array_equal(a, b)
    streams = [zuresample.Resampler(44100, 48000, 2) for _ in arrays]
    parts = in_threads([lambda rs=rs, x=x: np.concatenate([rs.process(x[i:i + 999]) for i in
                                                           range(0, len(x), 999)] + [rs.flush()])
                        for rs, x in zip(streams, arrays)])
    for a, b in zip(alone, parts):
        np.testing.assert_array_equal(a, b)


def test_threads_sharing_one_resampler_take_turns():
    rs = zuresample.Resampler(48000, 44100, 1, "low")
    chunk = signal(3000, 1)[:, 0]
    outputs = in_threads([lambda: [rs.process(chunk) for _ in range(50)] for _ in range(4)])
    total = sum(len(y) for out in outputs for y in out) + len(rs.flush())
    assert total == exact_frames(4 * 50 * 3000, 48000, 44100)


def test_the_interpreter_runs_other_threads_during_a_conversion():
    # A Python thread ticking while a conversion of some 30 ms runs (upsampling is the
    # slow direction): with the interpreter's lock held, its ticks would stop for the
    # whole conversion; released, they go on but for the switch interval and the
    # scheduler's slices.
    x = signal(80000, 2)
    ticks, stop = [], threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.perf_counter())

    interval = sys.getswitchinterval()
    sys.setswitchinterval(0.0005)
    try:
        for attempt in range(3):
            ticks.clear()
            stop.clear()
            ticker = threading.Thread(target=tick)
            ticker.start()
            time.sleep(0.01)
            start = time.perf_counter()
            zuresample.resample(x, 8000, 192000, "smooth")
            end = time.perf_counter()
            stop.set()
            ticker.join()
            during = [t for t in ticks if start <= t <= end]
            longest_gap = max(np.diff([start] + during + [end]))
            if longest_gap < 0.5 * (end - start):
                return
    finally:
        sys.setswitchinterval(interval)
    raise AssertionError(f"no tick for {longest_gap:.4f} s of a {end - start:.4f} s conversion")
