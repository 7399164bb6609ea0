import numpy as np
import pytest

import zuresample
from conftest import exact_frames, signal

QUALITIES = zuresample.available_qualities()


def as_type(x16, dtype):
    """The same signal in another input type: int32 and float32 at the same level."""
    if dtype == np.int16:
        return x16
    if dtype == np.int32:
        return x16.astype(np.int32) << 16
    return (x16 / 32768).astype(np.float32)


def unaligned(x):
    """A copy of x whose data starts at an odd address."""
    raw = np.zeros(x.nbytes + 1, np.uint8)
    y = np.frombuffer(raw.data, x.dtype, x.size, 1).reshape(x.shape)
    y[...] = x
    return y


LAYOUTS = {
    "C": lambda x: np.ascontiguousarray(x),
    "Fortran": lambda x: np.asfortranarray(x),
    "every other frame of a longer array": lambda x: np.repeat(x, 2, axis=0)[::2],
    "frames reversed twice": lambda x: np.ascontiguousarray(x[::-1])[::-1],
    "unaligned": unaligned,
    "big-endian": lambda x: x.astype(x.dtype.newbyteorder(">")),
}


@pytest.mark.parametrize("dtype", [np.int16, np.int32, np.float32])
@pytest.mark.parametrize("layout", LAYOUTS)
def test_every_type_and_layout_gives_the_same_samples(dtype, layout):
    x = signal(3000, 2)
    reference = zuresample.resample(x, 44100, 48000, "medium")
    y = zuresample.resample(LAYOUTS[layout](as_type(x, dtype)), 44100, 48000, "medium")
    assert y.dtype == zuresample.output_dtype(dtype) == dtype
    assert y.flags.c_contiguous
    np.testing.assert_array_equal(y, as_type(reference, dtype))  # the 16-bit result widened


@pytest.mark.parametrize("in_rate,out_rate,channels", [
    (44100, 48000, 2), (48000, 44100, 1), (48000, 8000, 1), (8000, 48000, 2), (16000, 16000, 2),
    (11025, 176400, 1), (192000, 11025, 6)])
@pytest.mark.parametrize("frames", [0, 1, 255, 257, 511, 513, 4001])
def test_length_is_exact_and_shape_follows_input(in_rate, out_rate, channels, frames):
    x = signal(frames, channels)
    y = zuresample.resample(x, in_rate, out_rate, channels=min(channels, 2))
    assert y.shape == (exact_frames(frames, in_rate, out_rate), min(channels, 2))
    if channels == 1:
        assert zuresample.resample(x[:, 0], in_rate, out_rate).shape == (y.shape[0],)


def test_delay_is_cut_an_impulse_comes_out_where_it_went_in():
    x = np.zeros((4800, 1), np.int16)
    x[2400] = 20000
    for quality in QUALITIES:
        y = zuresample.resample(x, 48000, 96000, quality)[:, 0].astype(float)
        assert abs(int(np.argmax(np.abs(y))) - 4800) <= 2, quality


def test_channel_mixing_and_selection():
    x = signal(2000, 2)
    left, right = (zuresample.resample(x[:, [c]], 44100, 16000).astype(int) for c in (0, 1))
    # A selected channel runs the multichannel path, whose rounding differs from a mono
    # input's by a couple of steps at most.
    assert np.abs(zuresample.resample(x, 44100, 16000, select=[1]) - right).max() <= 2
    np.testing.assert_array_equal(zuresample.resample(x, 44100, 16000, select=[0, 1]),
                                  zuresample.resample(x, 44100, 16000))
    mono = zuresample.resample(x, 44100, 16000, channels=1)
    assert mono.shape == (exact_frames(2000, 44100, 16000), 1)
    halfway = (left + right) / 2
    assert np.abs(mono - halfway).max() <= 2 + 0.01 * np.abs(halfway).max()
    eight = np.repeat(signal(600, 1), 8, axis=1)
    assert zuresample.resample(eight, 48000, 48000, channels=2).shape == (600, 2)


def chunked(rs, x, sizes):
    parts, at, i = [], 0, 0
    while at < len(x):
        n = sizes[i % len(sizes)]
        parts.append(rs.process(x[at:at + n]))
        at, i = at + n, i + 1
    parts.append(rs.flush())
    return np.concatenate(parts)


@pytest.mark.parametrize("quality", QUALITIES)
@pytest.mark.parametrize("dtype", [np.int16, np.int32, np.float32])
@pytest.mark.parametrize("shape,options", [
    ((5000,), {}), ((5000, 2), {}), ((5000, 6), {"out_channels": 2}), ((5000, 3), {"select": [0, 2]})])
def test_streaming_equals_one_shot_bit_for_bit(quality, dtype, shape, options):
    x = as_type(signal(shape[0], shape[1] if len(shape) == 2 else 1), dtype)
    x = x if len(shape) == 2 else x[:, 0]
    one_shot_options = {"channels": options.get("out_channels"), "select": options.get("select")}
    expected = zuresample.resample(x, 44100, 48000, quality, **one_shot_options)
    rs = zuresample.Resampler(44100, 48000, x.shape[1] if x.ndim == 2 else 1, quality, dtype, **options)
    for sizes in ([1, 7, 300], [5000], [512, 0, 513, 2049]):
        np.testing.assert_array_equal(chunked(rs, x, sizes), expected)  # flush starts anew
    rs.process(x[:700])
    rs.reset()
    np.testing.assert_array_equal(chunked(rs, x, [999]), expected)
    assert rs.output_frames(len(x)) == len(expected)


def test_streaming_reports_delay_and_output_trails_input():
    rs = zuresample.Resampler(44100, 48000, 2, "smooth")
    assert rs.delay > 0
    assert rs.process(signal(100, 2)).shape == (0, 2)  # short of a converter frame
    assert rs.flush().shape == (exact_frames(100, 44100, 48000), 2)
    assert rs.flush().shape == (0, 2)


@pytest.mark.parametrize("bad", [np.nan, np.inf, -np.inf, 1e30, -3.5])
def test_nan_and_infinities_do_not_crash(bad):
    x = (signal(3000, 2) / 32768).astype(np.float32)
    clean = x.copy()
    x[1000:1010] = bad
    clean[1000:1010] = 0 if np.isnan(bad) else np.clip(bad, -1, 1)
    np.testing.assert_array_equal(zuresample.resample(x, 44100, 22050),
                                  zuresample.resample(clean, 44100, 22050))


def test_empty_and_short_inputs():
    for x in (np.zeros(0, np.int16), np.zeros((0, 3), np.float32), np.zeros((0, 1), np.int32)):
        y = zuresample.resample(x, 8000, 48000)
        assert y.size == 0 and y.ndim == x.ndim
    rs = zuresample.Resampler(8000, 48000, 1)
    assert rs.process(np.zeros(0, np.int16)).shape == (0,)
    assert rs.flush().shape == (0,)
    assert zuresample.resample(np.array([1000], np.int16), 8000, 48000).shape == (6,)


x16 = signal(100, 2)
ERRORS = [
    (lambda: zuresample.resample([1, 2, 3], 44100, 48000), TypeError, "numpy array"),
    (lambda: zuresample.resample(x16.astype(np.float64), 44100, 48000), TypeError, "float64"),
    (lambda: zuresample.resample(x16.astype(np.uint8), 44100, 48000), TypeError, "int16, int32 or float32"),
    (lambda: zuresample.resample(x16[None], 44100, 48000), ValueError, "3-D"),
    (lambda: zuresample.resample(np.zeros((10, 9), np.int16), 44100, 48000), ValueError, "9 channels"),
    (lambda: zuresample.resample(np.zeros((10, 0), np.int16), 44100, 48000), ValueError, "0 channels"),
    (lambda: zuresample.resample(x16, 500, 48000), ValueError, "unsupported input sample rate 500 Hz"),
    (lambda: zuresample.resample(x16, 44100, 48000.5), ValueError, "whole number"),
    (lambda: zuresample.resample(x16, 44100, 10**12), ValueError, "unsupported output sample rate 1000000000000"),
    (lambda: zuresample.resample(x16, float("inf"), 48000), ValueError, "whole number of hertz, not inf"),
    (lambda: zuresample.resample(x16, "44100", 48000), TypeError, "number of hertz"),
    (lambda: zuresample.resample(x16, 44100, 48000, "best"), ValueError, "unknown quality 'best'"),
    (lambda: zuresample.resample(x16, 44100, 48000, 7), ValueError, "unknown quality 7"),
    (lambda: zuresample.resample(x16, 44100, 48000, 1.0), TypeError, "quality"),
    (lambda: zuresample.resample(x16, 44100, 48000, channels=8), ValueError, "output channel count 8"),
    (lambda: zuresample.resample(np.zeros((9, 8), np.int16), 44100, 48000), ValueError, "needs an output"),
    (lambda: zuresample.resample(x16, 44100, 48000, select=[2]), ValueError, "input channel 2"),
    (lambda: zuresample.resample(x16, 44100, 48000, select=[1, 0]), ValueError, "ascending"),
    (lambda: zuresample.resample(x16, 44100, 48000, select=[0], channels=2), ValueError, "select names 1"),
    (lambda: zuresample.resample(x16, 44100, 48000, select="0"), TypeError, "sequence"),
    (lambda: zuresample.Resampler(44100, 48000, 9), ValueError, "input channel count 9"),
    (lambda: zuresample.Resampler(44100, 48000, 2, dtype=np.float64), TypeError, "float64"),
    (lambda: zuresample.Resampler(44100, 48000, 2).process(x16.astype(np.int32)), TypeError, "takes int16"),
    (lambda: zuresample.Resampler(44100, 48000, 1).process(x16), ValueError, "takes 1"),
    (lambda: zuresample.Resampler(44100, 48000, 2).output_frames(-1), ValueError, "negative"),
]


@pytest.mark.parametrize("call,error,words", ERRORS, ids=[e[2] for e in ERRORS])
def test_errors_are_clear(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_unavailable_quality_is_refused_not_replaced():
    if "high" in QUALITIES:
        pytest.skip("the library has every quality")
    with pytest.raises(ValueError, match="'high' .* not available"):
        zuresample.resample(x16, 44100, 48000, "high")
    assert zuresample.DEFAULT_QUALITY == QUALITIES[-1]
