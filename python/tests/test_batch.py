import csv
import subprocess
import sys

import numpy as np
import pytest
import soundfile

import zuresample
from zuresample import batch
from conftest import as_int16, exact_frames, signal

# name: (rate, channels, subtype, type it is read as); a file that cannot be converted and
# one that is not audio are part of the tree.
GOOD = {
    "a.wav": (44100, 2, "PCM_16", "int16"),
    "speech/b.flac": (48000, 1, "PCM_16", "int16"),
    "speech/deep/c.wav": (22050, 2, "FLOAT", "float32"),
    "d.aiff": (96000, 3, "PCM_24", "int32"),
}
BAD = {"bad/unsupported-rate.wav": "unsupported input sample rate 500 Hz", "bad/garbage.wav": "Error"}


@pytest.fixture
def tree(tmp_path):
    src = tmp_path / "src"
    for i, (name, (rate, channels, subtype, _)) in enumerate(GOOD.items()):
        path = src / name
        path.parent.mkdir(parents=True, exist_ok=True)
        x = signal(rate // 4 + i, channels, seed=i)
        soundfile.write(path, x / 40000 if subtype == "FLOAT" else x, rate, subtype=subtype)
    (src / "bad").mkdir()
    soundfile.write(src / "bad/unsupported-rate.wav", signal(1000, 1), 500, subtype="PCM_16")
    (src / "bad/garbage.wav").write_bytes(b"RIFF this is no audio file" * 10)
    (src / "notes.txt").write_text("not audio")
    return src, tmp_path / "dst"


def check_outputs(src, dst, rows, rate, channels):
    by_input = {r["input"]: r for r in rows}
    assert len(rows) == len(GOOD) + len(BAD)
    for name, (in_rate, in_channels, _, dtype) in GOOD.items():
        row = by_input[str(src / name)]
        assert row["status"] in ("converted", "skipped"), row
        y, out_rate = soundfile.read(row["output"], dtype="int16", always_2d=True)
        x, _ = soundfile.read(src / name, dtype=dtype, always_2d=True)
        assert out_rate == rate
        assert int(row["frames"]) == len(y) == exact_frames(len(x), in_rate, rate)
        np.testing.assert_array_equal(y, as_int16(zuresample.resample(x, in_rate, rate, channels=channels)))
    for name, words in BAD.items():
        row = by_input[str(src / name)]
        assert row["status"] == "failed" and words in row["message"], row
    assert not list(dst.rglob(".*.part"))


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def test_local_pool_converts_the_tree_reports_failures_and_a_rerun_skips_what_is_done(tree):
    src, dst = tree
    rows, summary = batch.run(src, dst, 16000, channels=1, workers=2, progress=False)
    check_outputs(src, dst, rows, 16000, 1)
    assert read_csv(dst / batch.CSV_NAME) == [{k: str(v) for k, v in r.items()} for r in rows]
    assert "6 files: 4 converted, 0 skipped, 2 failed" in summary
    assert (dst / "speech/deep/c.wav").exists() and (dst / "d.aiff").exists()

    (dst / "a.wav").unlink()
    again, summary = batch.run(src, dst, 16000, channels=1, workers=1, progress=False)
    assert "6 files: 1 converted, 3 skipped, 2 failed" in summary
    check_outputs(src, dst, again, 16000, 1)


def test_command_line_exit_status_and_summary(tree):
    src, dst = tree
    run = subprocess.run([sys.executable, "-m", "zuresample.batch", str(src), str(dst), "--rate", "48000",
                          "--workers", "2"], capture_output=True, text=True)
    assert run.returncode == 1, run.stderr
    assert run.stdout.count("\n") == 1 and "4 converted" in run.stdout
    assert "failed: " + str(src / "bad/garbage.wav") in run.stderr
    check_outputs(src, dst, read_csv(dst / batch.CSV_NAME), 48000, None)
    usage = subprocess.run([sys.executable, "-m", "zuresample.batch", str(src), str(dst), "--rate", "500"],
                           capture_output=True, text=True)
    assert usage.returncode == 2 and "unsupported output sample rate 500 Hz" in usage.stderr


def test_dask_cluster_on_the_loopback_converts_the_tree(tree):
    distributed = pytest.importorskip("distributed")
    src, dst = tree
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
                                  local_directory=str(src.parent / "dask")) as cluster:
        rows, summary = batch.run(src, dst, 8000, channels=2, scheduler=cluster.scheduler_address,
                                  progress=False)
        workers = {w["host"] for w in cluster.scheduler_info["workers"].values()}
    assert workers == {"127.0.0.1"}
    check_outputs(src, dst, rows, 8000, 2)
    assert "4 converted" in summary
