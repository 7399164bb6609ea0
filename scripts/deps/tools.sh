#!/usr/bin/env bash
# The command-line tools: zuresample reads and writes audio files through libsndfile and
# parses its command line with CLI11 (header only, needed at build time).
printf '%s\n' libsndfile1-dev pkg-config libcli11-dev
