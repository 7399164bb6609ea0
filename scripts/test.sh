#!/usr/bin/env bash
# Builds and runs the whole test suite: native (Release), native under AddressSanitizer
# and UndefinedBehaviorSanitizer with checked arithmetic, then the 32-bit ARM and AArch64
# builds under emulation and the bounded fuzzing run when their scripts are present.
# Installs what a new Debian machine lacks. Usage: scripts/test.sh [--quick]
#   --quick: native and sanitizer builds only.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = "--quick" ] && quick=1
jobs=$(nproc 2>/dev/null || echo 2)

step() { printf '\n== %s\n' "$*"; }
timed() {
  local name=$1; shift
  local t0=$SECONDS
  "$@"
  printf '== %s took %ds\n' "$name" $((SECONDS - t0))
}

areas=(core)
[ -f scripts/deps/tools.sh ] && areas+=(tools)
[ -f scripts/deps/plugins.sh ] && areas+=(plugins)
[ -f scripts/deps/python.sh ] && areas+=(python)
step "dependencies: ${areas[*]}"
scripts/install-deps.sh "${areas[@]}"

native() {
  cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release -DZU_WERROR=ON -DZU_BUILD_BENCH=OFF >/dev/null
  cmake --build build/native -j "$jobs"
  ctest --test-dir build/native --output-on-failure -j "$jobs"
}
sanitized() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZU_SANITIZE=ON -DZU_CHECKED=ON \
        -DZU_WERROR=ON -DZU_BUILD_BENCH=OFF >/dev/null
  cmake --build build/asan -j "$jobs"
  ctest --test-dir build/asan --output-on-failure -j "$jobs"
}

step "native build and tests"
timed native native
step "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
timed sanitized sanitized

if [ "$quick" -eq 0 ]; then
  for extra in scripts/ci-cross.sh scripts/ci-fuzz.sh; do
    if [ -x "$extra" ]; then
      step "$extra"
      timed "$extra" "$extra"
    fi
  done
fi
step "all tests passed"
