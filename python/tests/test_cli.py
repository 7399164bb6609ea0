import subprocess

import numpy as np
import pytest
import soundfile

import zuresample
from conftest import as_int16, signal

# (file subtype, the array type it is read as, CLI options, resample options)
CASES = [
    ("PCM_16", "int16", ["-q", "0"], {"quality": "low"}),
    ("PCM_16", "int16", ["-q", "smooth", "-c", "1"], {"quality": "smooth", "channels": 1}),
    ("PCM_32", "int32", ["-q", "1", "-s", "0x2"], {"quality": "medium", "select": [1]}),
    ("FLOAT", "float32", ["-q", "2"], {"quality": "smooth"}),
]


@pytest.mark.parametrize("subtype,dtype,cli_options,options", CASES,
                         ids=[f"{c[0]} {' '.join(c[2])}" for c in CASES])
@pytest.mark.parametrize("in_rate,out_rate", [(44100, 48000), (48000, 16000)])
def test_same_samples_as_the_command_line_tool(cli, tmp_path, subtype, dtype, cli_options, options,
                                               in_rate, out_rate):
    x = signal(7001, 2)
    if subtype == "FLOAT":
        x = np.clip(x / 20000, -1.2, 1.2).astype(np.float32)  # beyond full scale too
    elif subtype == "PCM_32":
        x = x.astype(np.int32) * 65536 + 12345
    src, dst = tmp_path / "in.wav", tmp_path / "out.wav"
    soundfile.write(src, x, in_rate, subtype=subtype)
    # 16-bit output without dither, as the module gives (the tool writes the input's width
    # and dithers where it narrows by default).
    subprocess.run([cli, "--quiet", "-r", str(out_rate), "-b", "16", "--no-dither", *cli_options, str(src),
                    str(dst)], check=True)
    expected, rate = soundfile.read(dst, dtype="int16", always_2d=True)
    assert rate == out_rate
    read_back, _ = soundfile.read(src, dtype=dtype, always_2d=True)
    y = zuresample.resample(read_back, in_rate, out_rate, **options)
    assert y.dtype == dtype
    np.testing.assert_array_equal(as_int16(y), expected)
