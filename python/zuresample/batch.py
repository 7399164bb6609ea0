"""Converts a tree of audio files: python3 -m zuresample.batch SRC DST --rate 16000

Every audio file under SRC (what libsndfile reads) is converted to DST/<the same relative
path>, as 16-bit PCM in the same format (WAV for formats that cannot hold 16-bit PCM).
Files are converted on a local pool of processes (--workers N, default: the cores) or on a
Dask distributed cluster (--scheduler tcp://HOST:PORT, or a scheduler file *.json).

An output appears only when complete (written under a hidden name, then renamed), so a
re-run skips every file whose output exists and converts the rest (--force converts all).
A file that fails is reported and the others go on; the exit status is then 1. At the end
a one-line summary, and a CSV of every file (input, output, frames, seconds, status,
message) in DST/zuresample-batch.csv (or --csv FILE).
"""

import argparse
import csv
import os
import sys
import time
from pathlib import Path

import numpy as np

import zuresample

# Formats that hold 16-bit PCM keep their container; the others are written as WAV.
_PCM16_FORMATS = {".wav": "WAV", ".wave": "WAV", ".flac": "FLAC", ".aif": "AIFF", ".aiff": "AIFF",
                  ".aifc": "AIFF", ".caf": "CAF", ".w64": "W64", ".rf64": "RF64", ".au": "AU",
                  ".snd": "AU"}
_OTHER_AUDIO = {".ogg", ".oga", ".opus", ".mp3"}
_BLOCK_FRAMES = 1 << 16
CSV_NAME = "zuresample-batch.csv"
FIELDS = ("input", "output", "frames", "seconds", "status", "message")


def find_jobs(src, dst):
    """(input, output) paths for every audio file under src, sorted; dst is left out."""
    src, dst = Path(src), Path(dst)
    if src.is_file():
        return [(src, _output_path(dst / src.name))]
    if not src.is_dir():
        raise FileNotFoundError(f"{src}: no such file or folder")
    skip = dst.resolve()
    jobs = []
    for folder, dirs, files in os.walk(src):
        here = Path(folder)
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and (here / d).resolve() != skip)
        for name in sorted(files):
            path = here / name
            if name.startswith(".") or path.suffix.lower() not in _PCM16_FORMATS.keys() | _OTHER_AUDIO:
                continue
            jobs.append((path, _output_path(dst / path.relative_to(src))))
    return jobs


def _output_path(path):
    return path if path.suffix.lower() in _PCM16_FORMATS else path.with_suffix(".wav")


def _read_type(subtype):
    """The sample type a file is read as: its own 16 or 32 bits, else float32 at full scale."""
    if subtype in ("PCM_16", "PCM_S8", "PCM_U8"):
        return "int16"
    if subtype in ("PCM_24", "PCM_32"):
        return "int32"
    return "float32"


def _as_int16(y):
    """The module's output as 16-bit samples (the wider types hold a 16-bit result widened
    at the qualities up to "smooth"; rounded to the nearest 16-bit step at higher ones)."""
    if y.dtype == np.int16:
        return y
    if y.dtype == np.int32:
        return ((y.astype(np.int64) + (1 << 15)) >> 16).clip(-32768, 32767).astype(np.int16)
    return np.rint(y.astype(np.float64) * 32768).clip(-32768, 32767).astype(np.int16)


def convert_file(job, rate, channels=None, quality=zuresample.DEFAULT_QUALITY, force=False):
    """Converts one file; returns its CSV row. Never raises for a bad file: the row says."""
    import soundfile

    src, dst = (Path(p) for p in job)
    row = {"input": str(src), "output": str(dst), "frames": "", "seconds": "", "status": "", "message": ""}
    part = dst.with_name(f".{dst.name}.part")
    try:
        info = soundfile.info(str(src))
        row["seconds"] = f"{info.duration:.3f}"
        if dst.exists() and not force:
            row["frames"] = soundfile.info(str(dst)).frames
            row["status"] = "skipped"
            return row
        dtype = _read_type(info.subtype)
        rs = zuresample.Resampler(info.samplerate, rate, info.channels, quality, dtype,
                                  out_channels=channels)
        dst.parent.mkdir(parents=True, exist_ok=True)
        frames = 0
        with soundfile.SoundFile(str(src)) as f, soundfile.SoundFile(
                str(part), "w", samplerate=rate, channels=rs.out_channels, subtype="PCM_16",
                format=_PCM16_FORMATS[dst.suffix.lower()]) as out:
            for block in f.blocks(blocksize=_BLOCK_FRAMES, dtype=dtype, always_2d=True):
                y = _as_int16(rs.process(block))
                out.write(y)
                frames += len(y)
            y = _as_int16(rs.flush())
            out.write(y)
            frames += len(y)
        os.replace(part, dst)
        row["frames"] = frames
        row["status"] = "converted"
    except Exception as e:  # a bad file is reported in its row; the batch goes on
        row["status"] = "failed"
        row["message"] = f"{type(e).__name__}: {e}".replace("\n", " ")
        part.unlink(missing_ok=True)
    return row


def _failed(job, error):
    """The row of a file whose task died (its worker crashed or was lost)."""
    src, dst = job
    return {"input": str(src), "output": str(dst), "frames": "", "seconds": "", "status": "failed",
            "message": f"{type(error).__name__}: {error}".replace("\n", " ")}


def _local_results(jobs, workers, options):
    if workers == 1:
        for job in jobs:
            yield convert_file(job, **options)
        return
    from concurrent.futures import ProcessPoolExecutor, as_completed

    with ProcessPoolExecutor(max_workers=workers) as pool:
        futures = {pool.submit(convert_file, job, **options): job for job in jobs}
        for future in as_completed(futures):
            try:
                yield future.result()
            except Exception as e:  # the worker process died; the others go on
                yield _failed(futures[future], e)


def _cluster_results(jobs, scheduler, options):
    from distributed import Client, as_completed

    if scheduler.endswith(".json"):
        client = Client(scheduler_file=scheduler)
    else:
        client = Client(scheduler)
    try:
        futures = client.map(convert_file, jobs, pure=False, **options)
        job_of = {future.key: job for future, job in zip(futures, jobs)}
        for future in as_completed(futures):
            try:
                yield future.result()
            except Exception as e:  # the task's worker was lost, again and again
                yield _failed(job_of[future.key], e)
    finally:
        client.close()


class _Progress:
    """Files and hours of audio done, speed as a multiple of real time, time left (tqdm's,
    by files); only on a terminal."""

    def __init__(self, total, enabled):
        self.bar = None
        if enabled:
            from tqdm import tqdm

            self.bar = tqdm(total=total, unit="file", dynamic_ncols=True)

    def update(self, seconds_done, elapsed):
        if self.bar is not None:
            speed = seconds_done / elapsed if elapsed > 0 else 0.0
            self.bar.set_postfix_str(f"{seconds_done / 3600:.2f} h audio, {speed:.0f}x real time",
                                     refresh=False)
            self.bar.update(1)

    def write(self, line):
        if self.bar is not None:
            self.bar.write(line, file=sys.stderr)
        else:
            print(line, file=sys.stderr)

    def close(self):
        if self.bar is not None:
            self.bar.close()


def run(src, dst, rate, channels=None, quality=zuresample.DEFAULT_QUALITY, workers=None,
        scheduler=None, csv_path=None, force=False, progress=None):
    """Converts the tree; returns the rows (in the order of the files) and the summary line."""
    start = time.monotonic()
    jobs = find_jobs(src, dst)
    Path(dst).mkdir(parents=True, exist_ok=True)
    options = {"rate": rate, "channels": channels, "quality": quality, "force": force}
    if progress is None:
        progress = sys.stderr.isatty()
    bar = _Progress(len(jobs), progress)
    if scheduler:
        results = _cluster_results(jobs, scheduler, options)
    else:
        results = _local_results(jobs, workers or len(os.sched_getaffinity(0)), options)
    rows = {}
    seconds_done = 0.0
    try:
        for row in results:
            rows[row["input"]] = row
            if row["status"] == "failed":
                bar.write(f"zuresample.batch: failed: {row['input']}: {row['message']}")
            elif row["status"] == "converted":
                seconds_done += float(row["seconds"])
            bar.update(seconds_done, time.monotonic() - start)
    finally:
        bar.close()
    ordered = [rows[str(src_path)] for src_path, _ in jobs]
    csv_path = Path(csv_path) if csv_path else Path(dst) / CSV_NAME
    with open(csv_path, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=FIELDS)
        writer.writeheader()
        writer.writerows(ordered)
    elapsed = time.monotonic() - start
    counts = {s: sum(r["status"] == s for r in ordered) for s in ("converted", "skipped", "failed")}
    speed = f" ({seconds_done / elapsed:.0f}x real time)" if elapsed > 0 and seconds_done > 0 else ""
    summary = (f"zuresample.batch: {len(ordered)} files: {counts['converted']} converted, "
               f"{counts['skipped']} skipped, {counts['failed']} failed; "
               f"{seconds_done / 3600:.3f} h of audio in {elapsed:.1f} s{speed}; list: {csv_path}")
    return ordered, summary


def _parser():
    p = argparse.ArgumentParser(
        prog="python3 -m zuresample.batch", description=__doc__.split("\n\n")[0],
        epilog="Example: python3 -m zuresample.batch corpus/ corpus-16k/ --rate 16000 --channels 1")
    p.add_argument("src", metavar="SRC", help="folder of audio files (or one file)")
    p.add_argument("dst", metavar="DST", help="folder for the outputs, created if missing")
    p.add_argument("-r", "--rate", type=int, required=True, help="output rate in Hz")
    p.add_argument("-c", "--channels", type=int, help="output channels, 1 to 7 (default: the input's)")
    p.add_argument("-q", "--quality", default=zuresample.DEFAULT_QUALITY,
                   help=f"low, medium, smooth, high or very-high, or 0 to 4 (default: {zuresample.DEFAULT_QUALITY}; "
                        f"available: {', '.join(zuresample.available_qualities())})")
    p.add_argument("-w", "--workers", type=int,
                   help="local worker processes (default: one per core this process may use)")
    p.add_argument("--scheduler", metavar="ADDRESS",
                   help="convert on this Dask scheduler (tcp://HOST:PORT or a scheduler file .json)")
    p.add_argument("--csv", metavar="FILE", help=f"the list of files (default: DST/{CSV_NAME})")
    p.add_argument("--force", action="store_true", help="convert files whose output exists")
    p.add_argument("--no-progress", action="store_true", help="no progress bar, even on a terminal")
    return p


def main(argv=None):
    p = _parser()
    a = p.parse_args(argv)
    quality = int(a.quality) if a.quality.isdigit() else a.quality
    try:
        zuresample._check_output_rate(a.rate, quality)
        if a.channels is not None:
            zuresample._channel_setup(1, a.channels, None)
    except (TypeError, ValueError) as e:
        p.error(str(e))
    if a.workers is not None and a.workers < 1:
        p.error("--workers must be 1 or more")
    if a.workers is not None and a.scheduler:
        p.error("--workers is for the local pool; a cluster's workers are its own")
    try:
        rows, summary = run(a.src, a.dst, a.rate, a.channels, quality, a.workers, a.scheduler,
                            a.csv, a.force, False if a.no_progress else None)
    except FileNotFoundError as e:
        p.error(str(e))
    print(summary)
    return 1 if any(r["status"] == "failed" for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
