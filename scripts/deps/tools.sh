#!/usr/bin/env bash
# The command-line tools: zuresample reads and writes audio files through libsndfile.
printf '%s\n' libsndfile1-dev pkg-config
