#!/usr/bin/env bash
# Fuzzing with libFuzzer (clang 14 and its sanitizer runtimes) and the ThreadSanitizer
# build with g++ (libtsan2 comes with libgcc-12-dev through g++).
printf '%s\n' clang-14 libclang-rt-14-dev cmake ninja-build g++ libtsan2 libgtest-dev
