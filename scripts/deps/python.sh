#!/usr/bin/env bash
# The Python package: its extension (pybind11 headers and CMake package, the interpreter's
# headers), numpy, the tests (pytest), batch conversion (libsndfile through soundfile, tqdm,
# Dask distributed) and the bench's peer (scipy).
printf '%s\n' pybind11-dev python3-dev python3-numpy python3-pytest python3-setuptools \
  python3-wheel python3-pip python3-venv python3-soundfile python3-tqdm python3-distributed \
  python3-dask python3-scipy cmake g++
