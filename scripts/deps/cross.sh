#!/usr/bin/env bash
# Cross builds for 32-bit ARM (hard-float and softfp) and 64-bit ARM, run under qemu-user.
# The cross g++ packages bring their binutils (nm, readelf) and the target's C library.
printf '%s\n' cmake ninja-build g++-arm-linux-gnueabihf g++-arm-linux-gnueabi \
  g++-aarch64-linux-gnu qemu-user googletest
