#!/usr/bin/env bash
# Benchmarks, the peer comparison, the quality measurements and their plots.
printf '%s\n' libbenchmark-dev libsoxr-dev libsamplerate0-dev libspeexdsp-dev libfftw3-dev \
  python3-matplotlib python3-numpy
