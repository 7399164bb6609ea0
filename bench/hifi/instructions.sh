#!/usr/bin/env bash
# Instructions per output sample of the high-fidelity engine and the peers on the peer
# cases, counted by callgrind over one steady-state pass (zuhifi_counted_run only).
# Usage: bench/hifi/instructions.sh ZU_HIFI_BENCH_BINARY [SECONDS]   (markdown on stdout)
set -euo pipefail
bin=$1
seconds=${2:-0.5}
command -v valgrind >/dev/null || { echo "valgrind not installed: no instruction counts" >&2; exit 0; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
engines=("zuResample hifi" "soxr HQ" "soxr VHQ" "speexdsp 10")
printf '| case |'; for e in "${engines[@]}"; do printf ' %s |' "$e"; done; printf '\n|---|'
for e in "${engines[@]}"; do printf -- '---|'; done; printf '\n'
for pair in $("$bin" cases); do
  printf '| %s |' "$pair"
  for e in "${engines[@]}"; do
    if valgrind --tool=callgrind --toggle-collect=zuhifi_counted_run \
        --callgrind-out-file="$tmp/cg.out" "$bin" count "$e" "$pair" "$seconds" >"$tmp/run.txt" 2>/dev/null; then
      samples=$(awk '/^output_samples/ {print $2}' "$tmp/run.txt")
      ir=$(awk '/^totals:/ {print $2}' "$tmp/cg.out")
      [ -n "$ir" ] || ir=$(awk '/^summary:/ {print $2}' "$tmp/cg.out")
      awk -v i="$ir" -v s="$samples" 'BEGIN { printf " %.0f |", i / s }'
    else
      printf ' failed |'
    fi
  done
  printf '\n'
done
