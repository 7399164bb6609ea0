import os
import shutil

import numpy as np
import pytest


def signal(frames, channels, seed=1):
    """int16 frames x channels: a sine per channel under noise, loud enough to reach the
    converter's rounding in every sample, never at full scale."""
    rng = np.random.default_rng(seed)
    t = np.arange(frames)[:, None]
    tone = 12000 * np.sin(2 * np.pi * t * (0.01 + 0.013 * np.arange(channels)))
    return (tone + rng.normal(0, 2000, (frames, channels))).astype(np.int16)


def exact_frames(n, in_rate, out_rate):
    """round(n * out / in), halves up."""
    return (2 * n * out_rate + in_rate) // (2 * in_rate)


@pytest.fixture
def cli():
    """The zuresample command-line tool of the same build (CTest sets ZURESAMPLE_CLI)."""
    path = os.environ.get("ZURESAMPLE_CLI") or shutil.which("zuresample")
    if not path:
        pytest.skip("the zuresample tool is not built (ZURESAMPLE_CLI unset)")
    return path


def as_int16(y):
    """Output of a wider type as 16-bit samples: the 16-bit result it widens (qualities up to
    "smooth"), or the wider result rounded to the nearest 16-bit step (higher ones)."""
    if y.dtype == np.int16:
        return y
    if y.dtype == np.int32:
        return ((y.astype(np.int64) + (1 << 15)) >> 16).clip(-32768, 32767).astype(np.int16)
    return np.rint(y.astype(np.float64) * 32768).clip(-32768, 32767).astype(np.int16)
