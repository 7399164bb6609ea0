#!/usr/bin/env bash
# Builds the library and the whole test suite for ARM and runs it under qemu-user:
# 32-bit hard-float (armhf), 32-bit softfp (armel-softfp, the calling convention of
# Android's armeabi-v7a) and 64-bit (aarch64), through the CMake presets of the same names.
# Installs the cross compilers and qemu-user when they are missing.
#
# Usage: scripts/ci-cross.sh [preset ...]      (default: armhf armel-softfp aarch64)
#   ZU_FRESH=1   configure from scratch (cmake --fresh)
# Prints the time of each part and exits non-zero when any build or test failed.
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(armhf armel-softfp aarch64)
jobs=$(nproc 2>/dev/null || echo 2)
# Each test is its own emulator process, mostly waiting on start-up: run more than cores.
test_jobs=$((jobs < 4 ? 4 : jobs))
fresh=()
[ "${ZU_FRESH:-0}" = 1 ] && fresh=(--fresh)

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

t0=$(now)
scripts/install-deps.sh cross
printf '== cross dependencies: %s s\n' "$(since "$t0")"

# What the built library must be: the ELF machine and, for 32-bit ARM, the float ABI.
expect_elf() {
  case $1 in
    armhf) echo "ARM|hard-float ABI" ;;
    armel-softfp) echo "ARM|soft-float ABI" ;;
    aarch64) echo "AArch64|" ;;
    *) echo "|" ;;
  esac
}

check_elf() {
  local preset=$1 lib=build/$1/libzuResample.so want machine abi header
  want=$(expect_elf "$preset")
  machine=${want%%|*}
  abi=${want#*|}
  header=$(readelf -h "$lib")
  if [ -n "$machine" ] && ! grep -q "Machine: *$machine\$" <<<"$header"; then
    echo "$lib is not built for $machine:" >&2
    grep -E 'Machine|Flags' <<<"$header" >&2
    return 1
  fi
  if [ -n "$abi" ] && ! grep -q "$abi" <<<"$header"; then
    echo "$lib does not use the $abi:" >&2
    grep -E 'Flags' <<<"$header" >&2
    return 1
  fi
}

summary=()
failed=0
for p in "${presets[@]}"; do
  printf '\n== %s\n' "$p"
  status=ok
  t=$(now)
  if cmake --preset "$p" "${fresh[@]}" -DZU_WERROR=ON >/dev/null; then
    configure=$(since "$t")
  else
    configure=$(since "$t"); status="configure failed"
  fi
  build=- test=-
  if [ "$status" = ok ]; then
    t=$(now)
    log=build/$p/ci-build.log
    if cmake --build --preset "$p" -j "$jobs" >"$log" 2>&1 && check_elf "$p"; then
      build=$(since "$t")
    else
      build=$(since "$t"); status="build failed"
      tail -n 80 "$log" >&2
    fi
  fi
  if [ "$status" = ok ]; then
    t=$(now)
    if ctest --preset "$p" -j "$test_jobs"; then
      test=$(since "$t")
    else
      test=$(since "$t"); status="tests failed"
    fi
  fi
  line=$(printf '%-13s configure %5s s  build %5s s  test %5s s  %s' "$p" "$configure" "$build" "$test" "$status")
  printf '== %s\n' "$line"
  summary+=("$line")
  [ "$status" = ok ] || failed=1
done

printf '\n== cross builds (%s s in all)\n' "$(since "$t0")"
printf '   %s\n' "${summary[@]}"
exit "$failed"
