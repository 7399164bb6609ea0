#!/usr/bin/env python3
"""Writes the seed corpus of the API fuzz target (tests/fuzz/corpus/) and the hand-written
programs among its crash regressions (tests/fuzz/regressions/).

Each seed is a short program in the byte format read by api_ops.cpp, spelled here with
one helper per operation so that a seed reads like the calls it makes. Run it from any
directory after changing the format or the seeds:  python3 tests/fuzz/make_corpus.py
"""
import os
import struct

RATES = [192000, 176400, 96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000,
         12000, 11025, 8000]
PARAMS = ["flush", "channels", "in_rate", "out_rate", "quality", "select", "in_channels",
          "out_channels", "in_bytes", "continuous", "in_rate_hz", "out_rate_hz"]
ANY_RATES = [37800, 44101, 22254, 11127, 1000, 96001]  # ext_stream's rates off the table
MASKS = [0xFFFF, 0x3, 0x1, 0x2, 0x5, 0xFF, 0x100FF, 0x1FFFF, 0, 0x80, 0xF0, 0x7F, 0x41, 0xC,
         0x3F, -1]

# Init table modes.
DEFAULT, HOST, HOST_FAIL_AT, HOST_FAIL_FROM, FLAG_DEFAULT, NULL_TABLE, NULL_HANDLE = range(7)
AMPLE = None


def init(mode, n=1):
    return bytes([0, mode, n - 1])


def set_param(name, value):
    """SetParam with a raw 32-bit value (identifiers past the tenth are picked by which / 16,
    with which % 16 at 13)."""
    index = PARAMS.index(name)
    which = index if index < 10 else 16 * index + 13
    return bytes([1, which, 224]) + struct.pack("<i", value)


def set_param_raw_id(ident, value):
    return bytes([1, 10]) + struct.pack("<I", ident) + bytes([224]) + struct.pack("<i", value)


def set_param_null_value(name_index=0):
    return bytes([1, 12 + 16 * name_index, 0])


def set_input(content):
    """SetInputData with exactly these bytes (copied into a buffer of their size)."""
    n = len(content)
    return bytes([2, 0, 0, n & 255, n >> 8, 0]) + bytes(content)


def set_input_synthetic(n, kind=1, seed=7):
    """kind 1 noise, 2 near-full-scale runs, 3 ramp, 4 silence; 5 null buffer of 0 bytes;
    6 null buffer with a length; 7 null record; 8 a length above 2^31."""
    return bytes([2, kind, 0, n & 255, n >> 8, seed])


def get_output(room=AMPLE, info=True):
    head = bytes([3, 3]) if room is None else bytes([3, 2]) + struct.pack("<H", room)
    return head + bytes([0 if info else 1])


def get_output_null_record():
    return bytes([3, 5, 0])


def drain(count=8):
    return bytes([4, count - 1])


def feed(frames, extra=0, kind=0):
    return bytes([5, frames, extra, kind])


def flush(value=1):
    return bytes([6, value])


def get_param(ident):
    return bytes([7]) + struct.pack("<I", ident)


def memory_fail_at(n):
    return bytes([8, 0, n - 1])


def memory_fail_from(n):
    return bytes([8, 1, n - 1])


def memory_ok():
    return bytes([8, 2, 0])


def uninit():
    return bytes([9])


def null_calls():
    return bytes([10])


def configure(in_rate, out_rate, in_ch, out_ch, quality=1, width=2, mask=0xFFFF,
              continuous=False):
    m = 0 if mask == 0xFFFF else 160 + MASKS.index(mask)
    return bytes([11, RATES.index(in_rate), RATES.index(out_rate), in_ch - 1, out_ch - 1,
                  quality, width - 2, m, int(continuous)])


def twin(in_rate, out_rate, in_ch, out_ch, quality=1, width=2, mask=0xFFFF,
         continuous=False, frames=3, extra=0, kind=0, chunking=0):
    """One stream into two fresh instances, whole and in pieces; outputs must be equal."""
    return bytes([12]) + configure(in_rate, out_rate, in_ch, out_ch, quality, width, mask,
                                   continuous)[1:] + bytes([frames - 1, extra, kind, chunking])


def flush_twin(in_rate, out_rate, in_ch, out_ch, quality=1, width=2, mask=0xFFFF,
               before=2, after=2, kind=0):
    """A flushed instance converts a second stream as a fresh instance does."""
    return bytes([13]) + configure(in_rate, out_rate, in_ch, out_ch, quality, width,
                                   mask)[1:] + bytes([before - 1, after - 1, kind])


def ext_query(pick, raw=None):
    """zuResampleQuery: pick < 128 a parameter, < 224 a fact, else the raw identifier."""
    return bytes([14, 0, pick]) + (struct.pack("<I", raw) if pick >= 224 else b"")


def ext_count(value, shift=0):
    return bytes([14, 1]) + struct.pack("<I", value) + bytes([shift])


def ext_table(size, code=0):
    return bytes([14, 2, size]) + struct.pack("<I", code)


def ext_null_calls():
    return bytes([14, 3])


def ext_reset():
    return bytes([14, 4])


def ext_drain():
    return bytes([14, 5])


def ext_stream(in_rate, out_rate, in_ch, out_ch, quality=1, width=2, mask=0xFFFF,
               continuous=False, strict=False, trim=False, small_first=True, blocks=1, extra=0,
               any_in=None, any_out=None, out_format=None, dither=False, float_in=False):
    """any_in / any_out: a rate of ANY_RATES set through the any-rate parameters instead.
    out_format (0 s16, 1 s24, 2 s32, 3 f32), dither and float_in (4-byte input) come with a
    rate off the table: any_out for formats 1 and 3, else any_in."""
    shape = (1 if strict else 0) | (2 if trim else 0) | (4 if small_first else 0)
    any_rate = b""
    if out_format is not None:
        shape |= 8 | (out_format << 4) | (64 if dither else 0) | (128 if float_in else 0)
        assert (any_out is not None) == bool(out_format & 1)
    if any_in is not None or any_out is not None:
        shape |= 8 | (16 if any_out is not None else 0)
        any_rate = bytes([ANY_RATES.index(any_out if any_out is not None else any_in)])
    # Below quality 3 a rate off the table ends the operation before its stream's length.
    tail = b"" if any_rate and quality not in (3, 4) else bytes([blocks, extra])
    return bytes([15]) + configure(in_rate, out_rate, in_ch, out_ch, quality, width, mask,
                                   continuous)[1:] + bytes([shape]) + any_rate + tail


SEEDS = {
    "stereo_44100_48000": init(HOST) + configure(44100, 48000, 2, 2) + feed(3, 17)
    + set_input_synthetic(2 * 1024 + 17) + get_output(100) + get_output(1124) + drain()
    + uninit(),
    "mix_6_to_2": init(DEFAULT) + configure(44100, 48000, 6, 2) + feed(4) + flush()
    + feed(2, 5) + uninit(),
    "smoothing_growth": init(HOST) + configure(48000, 96000, 2, 2, quality=2, width=3)
    + feed(2) + configure(48000, 192000, 2, 2, quality=2, width=3) + memory_fail_at(1)
    + feed(2) + memory_ok() + feed(3),
    "ladder_8000_mono": init(HOST) + configure(8000, 48000, 1, 1, quality=0, width=4)
    + set_input(bytes(range(256)) * 4 + bytes([1, 2, 3])) + get_output()
    + set_input_synthetic(1021) + get_output() + get_output() + feed(2, 3, 2),
    "select_8_channels": init(HOST) + configure(8000, 44100, 8, 7, quality=2, mask=0xFF)
    + feed(3) + set_param("select", 0x41) + feed(2) + set_param("select", 0x1FFFF) + feed(1),
    "init_failures": init(HOST_FAIL_AT, 1) + init(HOST_FAIL_AT, 7) + init(HOST_FAIL_AT, 29)
    + init(HOST_FAIL_AT, 30) + configure(44100, 48000, 6, 2) + feed(2)
    + init(HOST_FAIL_FROM, 12) + init(FLAG_DEFAULT, 3) + init(NULL_TABLE) + init(NULL_HANDLE),
    "mixer_out_of_memory": init(HOST) + configure(44100, 48000, 6, 2) + memory_fail_from(1)
    + feed(2) + memory_ok() + feed(2) + memory_fail_at(2) + set_param("out_channels", 3)
    + feed(2),
    "midstream_changes": init(HOST) + configure(48000, 44100, 2, 2, width=3) + feed(1, 40)
    + set_param("in_bytes", 2) + set_param("in_channels", 5) + get_output()
    + set_param("in_rate", 32000) + set_param("continuous", 1) + feed(2, 9)
    + set_param("channels", 7) + feed(1, 1) + set_param("in_bytes", 0) + get_output()
    + set_param("in_bytes", 4) + set_param("quality", 3) + set_param("in_rate", 44000)
    + set_param_raw_id(0x4AAA1007, 1) + set_param_null_value(3) + get_param(PARAMS.index("flush"))
    + null_calls() + feed(2),
    "pass_through_room": init(DEFAULT) + configure(48000, 48000, 6, 6, width=3) + feed(1)
    + set_input_synthetic(4 * 4608, kind=2) + get_output(0) + get_output(3071)
    + get_output(3072) + get_output_null_record() + drain(),
    "byte_by_byte": init(HOST) + configure(22050, 11025, 3, 2, quality=0, width=3)
    + b"".join(set_input([i & 255]) + get_output(info=False) for i in range(40))
    + set_input_synthetic(2304 - 40) + get_output() + set_input_synthetic(5, kind=5)
    + set_input_synthetic(5, kind=6) + set_input_synthetic(5, kind=7)
    + set_input_synthetic(5, kind=8) + get_output(),
    "continuous_timing": init(HOST) + configure(44100, 48000, 2, 2, continuous=True)
    + feed(3, 11) + configure(48000, 22050, 6, 2, quality=2, continuous=True) + feed(3, 5)
    + memory_fail_at(1) + set_param("in_rate", 96000) + feed(2)
    + configure(12000, 44100, 1, 2, quality=0, continuous=True) + feed(4, 3)
    + set_param("continuous", 0) + feed(1),
    "whole_and_in_pieces": twin(44100, 48000, 2, 2, frames=4, extra=9)
    + twin(8000, 22050, 1, 2, quality=2, width=3, chunking=5)
    + twin(96000, 44100, 6, 2, width=4, continuous=True, extra=3, chunking=9)
    + twin(48000, 48000, 3, 3, width=3, kind=1) + twin(16000, 48000, 8, 7, mask=0x3F),
    "selection_at_equal_rates": init(HOST) + configure(12000, 12000, 2, 5, width=3, mask=0x3)
    + feed(3, 7) + configure(48000, 48000, 4, 4, mask=0xC) + feed(2)
    + set_param("select", 0xFFFF) + feed(2),
    "flush_like_fresh": flush_twin(11025, 48000, 3, 5, 0, width=4, before=3, after=3)
    + flush_twin(44100, 48000, 2, 2) + flush_twin(48000, 22050, 6, 2, 2)
    + flush_twin(96000, 192000, 1, 1, 2, width=3) + flush_twin(88200, 44100, 8, 7, 0, mask=0xF0),
    "output_room_edges": init(HOST) + configure(48000, 88200, 7, 7) + set_param("channels", 7)
    + set_input_synthetic(3 * 3584 + 2) + get_output(6588) + get_output(6594)
    + get_output(0) + get_output(6594, info=False) + drain(),
    "extensions": init(HOST) + configure(16000, 48000, 2, 2) + ext_query(3) + ext_query(130)
    + ext_query(240, 0x5A51000C) + ext_query(240, 0) + feed(2, 17) + ext_query(200)
    + ext_query(138) + ext_count(44100) + ext_count(0xFFFFFFFF, 39) + ext_count(1 << 31, 6)
    + ext_table(0) + ext_table(8) + ext_table(20, 0x80000020) + ext_null_calls()
    + set_input_synthetic(1000) + ext_drain() + feed(1, 3) + ext_reset() + feed(1)
    + uninit() + ext_query(1) + ext_reset() + ext_drain(),
    "ext_streams": ext_stream(44100, 48000, 2, 2, continuous=True, trim=True, blocks=2, extra=17)
    + ext_stream(8000, 44100, 1, 2, quality=2, strict=True, extra=99)
    + ext_stream(48000, 48000, 3, 3, width=3, strict=True, trim=True, blocks=0, extra=5)
    + ext_stream(96000, 11025, 6, 2, quality=2, continuous=True, blocks=3)
    + ext_stream(16000, 16000, 4, 4, mask=0x5, strict=True, blocks=2, extra=1)
    + ext_stream(11025, 88200, 8, 7, quality=0, trim=True, small_first=False, blocks=1),
    "high_quality": init(HOST) + configure(44100, 48000, 2, 2, quality=3, width=3) + feed(3, 17)
    + drain() + configure(16000, 44100, 1, 1, quality=3) + feed(2) + set_param("out_rate_hz", 37800)
    + feed(2) + set_param("quality", 1) + feed(1) + set_param("in_rate_hz", 999) + uninit()
    + ext_stream(48000, 44100, 6, 2, quality=3, trim=True, blocks=2, extra=33, any_out=44101)
    + ext_stream(44100, 48000, 2, 2, quality=3, strict=True, trim=True, blocks=1, any_in=1000)
    + ext_stream(44100, 48000, 2, 1, quality=1, any_in=22254)
    + ext_stream(8000, 96000, 1, 2, quality=3, width=4, blocks=2),
    "output_formats": init(HOST) + configure(96000, 44100, 2, 2, quality=4, width=3) + feed(2, 9)
    + drain() + uninit()
    + ext_stream(44100, 48000, 2, 2, quality=4, width=3, out_format=1, any_out=44101, blocks=2)
    + ext_stream(48000, 44100, 2, 2, quality=3, width=4, out_format=0, dither=True, any_in=96001)
    + ext_stream(96000, 48000, 6, 2, quality=4, width=3, out_format=2, trim=True, any_in=37800)
    + ext_stream(22050, 48000, 1, 2, quality=3, width=4, out_format=3, float_in=True,
                 any_out=22254, blocks=2, extra=7)
    + ext_stream(44100, 48000, 2, 2, quality=1, width=3, out_format=2, dither=True, any_in=1000)
    + ext_stream(48000, 44100, 2, 2, quality=4, width=2, out_format=1, strict=True, any_out=44101),
}


# Faults found by fuzzing, minimised (see regressions/README.md).
REGRESSIONS = {
    # The last block's next output lay 5 frames past its end, so the FIR held 10 frames of
    # history; the flush cleared those and declared 15, leaving 5 frames of older audio.
    "flush_after_short_history": flush_twin(176400, 8000, 2, 2, 0, before=3, after=1),
}


def write(folder, programs):
    out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), folder)
    os.makedirs(out_dir, exist_ok=True)
    for name, program in programs.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(program)
    print(f"wrote {len(programs)} programs to {out_dir}")


def main():
    write("corpus", SEEDS)
    write("regressions", REGRESSIONS)


if __name__ == "__main__":
    main()
