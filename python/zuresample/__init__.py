"""Fixed-point sample-rate and channel conversion of numpy arrays with zuResample.

One-shot::

    y = zuresample.resample(x, 44100, 48000)             # quality=DEFAULT_QUALITY
    y = zuresample.resample(x, 48000, 16000, channels=1)   # and mix down to mono

Streaming, chunk by chunk (the chunks' output joined equals the one-shot output)::

    rs = zuresample.Resampler(44100, 48000, channels=2, dtype=np.int16)
    for chunk in chunks:
        out.append(rs.process(chunk))
    out.append(rs.flush())

Input: a numpy array of int16, int32 or float32 samples, 1-D (mono) or 2-D (frames x
channels, C or Fortran order or any strided view). float32 is full scale at +-1.0, scaled to
32-bit integers (NaN becomes 0, values beyond full scale are clipped).

Output: the input's type (int16, int32, or float32 at full scale +-1.0; qualities up to
"smooth" convert at 16 bits, so their wider output is the 16-bit result widened), frames x
output channels, 1-D when both sides are mono and the input was 1-D. A whole stream of n input frames gives exactly round(n * out_rate / in_rate) frames
(halves up), with the converter's delay cut from the front: output frame k lies at input
time k * in_rate / out_rate.

The conversion runs with the interpreter's lock released, so threads converting different
arrays run in parallel.
"""

import math
import numbers
import operator

import numpy as np

from . import _zuresample as _ext

__all__ = [
    "resample",
    "Resampler",
    "QUALITIES",
    "DEFAULT_QUALITY",
    "SUPPORTED_RATES",
    "output_dtype",
    "available_qualities",
]

#: Quality names and numbers, as the command-line tool spells them.
QUALITIES = {"low": 0, "medium": 1, "smooth": 2, "high": 3, "very-high": 4}

#: The sample rates every quality converts between, in Hz, ascending.
SUPPORTED_RATES = tuple(_ext.supported_rates())

# Input sample types and the numbers the extension knows them by.
_KINDS = {np.dtype(np.int16): 0, np.dtype(np.int32): 1, np.dtype(np.float32): 2}
_NO_SELECTION = 0xFFFF
_MAX_IN_CHANNELS = 8
_MAX_OUT_CHANNELS = 7


def output_dtype(dtype):
    """The output's sample type for input of this type: the same type."""
    return np.dtype(_ext.output_dtype(_KINDS[_kind(dtype, "dtype")]))


def available_qualities():
    """The quality names this build of the library converts with, lowest first."""
    return tuple(name for name, number in QUALITIES.items() if _ext.quality_available(number))


#: "high" where the library has it; until then the best it has ("smooth"). "very-high"
#: (for 24-bit masters) is slower and only taken when asked for.
DEFAULT_QUALITY = "high" if "high" in available_qualities() else available_qualities()[-1]


def _quality_number(quality):
    if isinstance(quality, str):
        if quality not in QUALITIES:
            raise ValueError(
                f"unknown quality {quality!r}: give one of {', '.join(QUALITIES)} or 0 to 4")
        number = QUALITIES[quality]
    elif isinstance(quality, numbers.Integral) and not isinstance(quality, bool):
        number = int(quality)
        if number not in QUALITIES.values():
            raise ValueError(f"unknown quality {number}: give 0 to 4 or one of {', '.join(QUALITIES)}")
    else:
        raise TypeError(f"quality must be a name or a number, not {type(quality).__name__}")
    if not _ext.quality_available(number):
        name = next(n for n, q in QUALITIES.items() if q == number)
        raise ValueError(
            f"quality {name!r} ({number}) is not available in this build of the library; "
            f"available: {', '.join(available_qualities())}")
    return number


def _rate(value, what):
    """A whole number of hertz; whether the library converts at it is its own check."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must be a number of hertz, not {type(value).__name__}")
    if not math.isfinite(value) or value != int(value):
        raise ValueError(f"{what} must be a whole number of hertz, not {value}")
    if not 0 < value < 2**31:
        raise ValueError(f"unsupported {what} {int(value)} Hz")
    return int(value)


def _check_output_rate(rate, quality):
    """ValueError unless the library converts to rate (Hz) at this quality."""
    _ext.check(48000, _rate(rate, "output rate"), 1, 1, _quality_number(quality), _NO_SELECTION, 0)


def _count(value, what):
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{what} must be a whole number, not {type(value).__name__}") from None


def _kind(dtype, what="x"):
    try:
        dtype = np.dtype(dtype)
    except TypeError:
        raise TypeError(f"{what}: {dtype!r} is not a numpy dtype") from None
    native = dtype.newbyteorder("=")
    if native not in _KINDS:
        raise TypeError(
            f"{what} has samples of type {dtype}; give int16, int32 or float32 "
            f"(for example x.astype(np.float32))")
    return native


def _frames(x, what="x"):
    """x as a frames x channels array of native byte order (a view where possible)."""
    if not isinstance(x, np.ndarray):
        raise TypeError(f"{what} must be a numpy array, not {type(x).__name__}")
    dtype = _kind(x.dtype, what)
    if x.dtype != dtype:
        x = x.astype(dtype)
    if x.ndim == 1:
        return x[:, np.newaxis]
    if x.ndim != 2:
        raise ValueError(
            f"{what} must be 1-D (mono) or 2-D (frames x channels), not {x.ndim}-D with shape {x.shape}")
    if not 1 <= x.shape[1] <= _MAX_IN_CHANNELS:
        raise ValueError(
            f"{what} has {x.shape[1]} channels (shape {x.shape}); 1 to {_MAX_IN_CHANNELS} are "
            f"supported, as frames x channels (transpose a channels x frames array: x.T)")
    return x


def _channel_setup(in_channels, out_channels, select):
    """The output channel count and the select mask for the converter."""
    if select is None:
        if out_channels is None:
            if in_channels > _MAX_OUT_CHANNELS:
                raise ValueError(
                    f"an input of {in_channels} channels needs an output channel count "
                    f"(1 to {_MAX_OUT_CHANNELS}) or a selection of channels")
            return in_channels, _NO_SELECTION
        out_channels = _count(out_channels, "the output channel count")
        if not 1 <= out_channels <= _MAX_OUT_CHANNELS:
            raise ValueError(
                f"unsupported output channel count {out_channels} (1 to {_MAX_OUT_CHANNELS})")
        return out_channels, _NO_SELECTION
    if isinstance(select, (str, bytes)) or not hasattr(select, "__iter__"):
        raise TypeError("select must be a sequence of input channel numbers, such as [0] or (0, 2)")
    chosen = [_count(c, "a selected channel") for c in select]
    if not 1 <= len(chosen) <= _MAX_OUT_CHANNELS:
        raise ValueError(f"select names {len(chosen)} channels; select 1 to {_MAX_OUT_CHANNELS}")
    for c in chosen:
        if not 0 <= c < in_channels:
            raise ValueError(
                f"select names input channel {c}, but the input has {in_channels} channel(s), "
                f"numbered from 0")
    if chosen != sorted(set(chosen)):
        raise ValueError(
            f"select must name distinct channels in ascending order (the output keeps the "
            f"input's order), not {chosen}")
    if out_channels is not None and _count(out_channels, "the output channel count") != len(chosen):
        raise ValueError(
            f"select names {len(chosen)} channel(s) but {out_channels} output channels were asked for")
    mask = 0
    for c in chosen:
        mask |= 1 << c
    return len(chosen), mask


def _shaped(y, one_dimensional):
    return y[:, 0] if one_dimensional and y.shape[1] == 1 else y


def resample(x, in_rate, out_rate, quality=DEFAULT_QUALITY, *, channels=None, select=None):
    """Converts a whole signal from in_rate to out_rate.

    x: numpy array of int16, int32 or float32 (full scale +-1.0); 1-D (mono) or 2-D
        (frames x channels, 1 to 8 channels, any memory order).
    in_rate, out_rate: one of SUPPORTED_RATES, in Hz.
    quality: "low" (linear), "medium" (cubic), "smooth" (cubic with smoothing), "high"
        (high fidelity, where available), "very-high" (high fidelity for 24-bit masters: a
        longer filter, 24- and 32-bit samples kept), or 0 to 4. The default, DEFAULT_QUALITY, is the
        best the library has.
    channels: output channels, 1 to 7, mixed from the input's by the library's mixer
        (default: the input's count; an 8-channel input needs it).
    select: input channels to keep, ascending, such as [0] for the first channel alone;
        the output has one channel for each, unmixed.

    Returns an array of the input's type (output_dtype(x.dtype)) of exactly
    round(n * out_rate / in_rate) frames, the converter's delay cut; 1-D when x is 1-D and
    the output is mono, else frames x output channels.

    Raises TypeError for an unsupported type (of x or of an argument) and ValueError for
    an unsupported shape, rate, channel count, selection or quality.
    """
    frames = _frames(x)
    in_rate = _rate(in_rate, "input sample rate")
    out_rate = _rate(out_rate, "output sample rate")
    number = _quality_number(quality)
    out_channels, mask = _channel_setup(frames.shape[1], channels, select)
    y = _ext.convert(frames, in_rate, out_rate, frames.shape[1], out_channels, number, mask,
                     _KINDS[frames.dtype])
    return _shaped(y, x.ndim == 1)


class Resampler:
    """A conversion stream: chunks in, the output that is ready out.

    Resampler(in_rate, out_rate, channels, quality=DEFAULT_QUALITY, dtype=np.int16,
              *, out_channels=None, select=None)

    channels is the input's channel count (1 to 8); dtype the input's sample type (int16,
    int32 or float32), which every chunk must have. out_channels and select mix or pick
    the output channels as in resample().

    process(chunk) converts a chunk (frames x channels, or 1-D for mono) and returns the
    output that is ready; flush() ends the stream and returns the rest, after which the
    next chunk starts a new stream. All chunks' outputs and the flush's, joined, equal
    resample() of the whole signal bit for bit. reset() drops the stream without output.

    The output trails the input: whole converter frames (512 input frames for mono, 256
    for more channels) are converted as they fill, and the filters' delay (the delay
    property, in output frames) is cut from the front, so the last of it comes only from
    flush().

    One Resampler serves one stream; calls from several threads on it take turns. Use one
    Resampler per thread to convert in parallel.
    """

    def __init__(self, in_rate, out_rate, channels, quality=DEFAULT_QUALITY, dtype=np.int16, *,
                 out_channels=None, select=None):
        self.in_rate = _rate(in_rate, "input sample rate")
        self.out_rate = _rate(out_rate, "output sample rate")
        self.channels = _count(channels, "channels")
        if not 1 <= self.channels <= _MAX_IN_CHANNELS:
            raise ValueError(f"unsupported input channel count {self.channels} (1 to {_MAX_IN_CHANNELS})")
        self.quality = _quality_number(quality)
        self.dtype = _kind(dtype, "dtype")
        self.out_channels, mask = _channel_setup(self.channels, out_channels, select)
        self._one_dimensional = self.channels == 1 and self.out_channels == 1
        self._stream = _ext.Stream(self.in_rate, self.out_rate, self.channels, self.out_channels,
                                   self.quality, mask, _KINDS[self.dtype])

    @property
    def delay(self):
        """The converter's delay in output frames, cut from the front of every stream."""
        return self._stream.delay

    def output_frames(self, input_frames):
        """Output frames a whole stream of input_frames input frames gives."""
        n = _count(input_frames, "input_frames")
        if n < 0:
            raise ValueError(f"input_frames must not be negative, not {n}")
        return self._stream.output_frames(n)

    def process(self, chunk):
        """Converts a chunk; returns the output that is ready (possibly none)."""
        if not isinstance(chunk, np.ndarray):
            raise TypeError(f"chunk must be a numpy array, not {type(chunk).__name__}")
        if chunk.dtype.newbyteorder("=") != self.dtype:
            raise TypeError(
                f"chunk has samples of type {chunk.dtype}, but this Resampler takes {self.dtype}")
        frames = _frames(chunk, "chunk")
        if frames.shape[1] != self.channels:
            raise ValueError(
                f"chunk has {frames.shape[1]} channel(s) (shape {chunk.shape}), but this Resampler "
                f"takes {self.channels}")
        self._one_dimensional = chunk.ndim == 1
        return _shaped(self._stream.process(frames), self._one_dimensional)

    def flush(self):
        """Ends the stream: returns the rest of its output; the next chunk starts anew."""
        return _shaped(self._stream.flush(), self._one_dimensional)

    def reset(self):
        """Drops the stream (held input, pending output, the filters' state)."""
        self._stream.reset()

    def __repr__(self):
        name = next(n for n, q in QUALITIES.items() if q == self.quality)
        return (f"Resampler({self.in_rate}, {self.out_rate}, channels={self.channels}, "
                f"quality={name!r}, dtype={self.dtype.name}, out_channels={self.out_channels})")
