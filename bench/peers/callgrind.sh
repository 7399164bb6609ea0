#!/usr/bin/env bash
# Instructions per output sample of each timing case, counted by callgrind over one
# steady-state pass (the pass inside zubench_counted_run only).
# Usage: bench/peers/callgrind.sh ZU_PEERS_BINARY OUT_CSV [--all] [--seconds S]
#   --all: count the peers and plain loops as well as our qualities.
set -euo pipefail
bin=$1
out=$2
shift 2
all=0
seconds=0.5
while [ $# -gt 0 ]; do
  case $1 in
    --all) all=1 ;;
    --seconds) seconds=$2; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
command -v valgrind >/dev/null || { echo "valgrind not installed: no instruction counts" >&2; exit 0; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "case,engine,instructions,output_samples,instructions_per_output_sample" >"$out"
case_name=""
"$bin" --list >"$tmp/list"
while IFS= read -r line; do
  if [[ $line != "    "* ]]; then
    case_name=${line%%:*}
    continue
  fi
  engine=${line#    }
  if [ $all -eq 0 ] && [[ $engine != zuResample* ]]; then continue; fi
  valgrind --tool=callgrind --toggle-collect=zubench_counted_run \
    --callgrind-out-file="$tmp/cg.out" "$bin" --count "$engine" "$case_name" \
    --seconds "$seconds" >"$tmp/run.txt" 2>"$tmp/valgrind.txt" || {
      echo "$case_name / $engine: run failed" >&2; continue; }
  samples=$(awk '/^output_samples/ {print $2}' "$tmp/run.txt")
  ir=$(awk '/^totals:/ {print $2} ' "$tmp/cg.out")
  [ -n "$ir" ] || ir=$(awk '/^summary:/ {print $2}' "$tmp/cg.out")
  awk -v c="$case_name" -v e="$engine" -v ir="$ir" -v n="$samples" \
    'BEGIN { printf "%s,%s,%s,%s,%.2f\n", c, e, ir, n, (n > 0 ? ir / n : 0) }' >>"$out"
  echo "$case_name / $engine: $(tail -1 "$out" | cut -d, -f5) instructions per output sample" >&2
done <"$tmp/list"
