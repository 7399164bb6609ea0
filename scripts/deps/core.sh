#!/usr/bin/env bash
# The native build and the unit tests.
printf '%s\n' cmake ninja-build g++ libgtest-dev pkg-config
