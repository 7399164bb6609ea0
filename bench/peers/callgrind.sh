#!/usr/bin/env bash
# Instructions per output sample of each timing case, counted by callgrind over one
# steady-state pass (the pass inside zubench_counted_run only). The counts run side by side
# on the CPUs this script may use (taskset); each is exact whatever runs beside it.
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
# One job a line: index, case, engine (tab-separated).
case_name=""
n=0
"$bin" --list >"$tmp/list"
while IFS= read -r line; do
  if [[ $line != "    "* ]]; then
    case_name=${line%%:*}
    continue
  fi
  engine=${line#    }
  if [ $all -eq 0 ] && [[ $engine != zuResample* ]]; then continue; fi
  printf '%d\t%s\t%s\n' "$n" "$case_name" "$engine" >>"$tmp/jobs"
  n=$((n + 1))
done <"$tmp/list"

# Counts one job into $tmp/row.INDEX (nothing when the run fails).
count_one() {
  local idx=$1 case_name=$2 engine=$3
  if ! valgrind --tool=callgrind --toggle-collect=zubench_counted_run \
      --callgrind-out-file="$tmp/cg.$idx" "$bin" --count "$engine" "$case_name" \
      --seconds "$seconds" >"$tmp/run.$idx" 2>"$tmp/valgrind.$idx"; then
    echo "$case_name / $engine: run failed" >&2
    return 0
  fi
  local samples ir
  samples=$(awk '/^output_samples/ {print $2}' "$tmp/run.$idx")
  ir=$(awk '/^totals:/ {print $2}' "$tmp/cg.$idx")
  [ -n "$ir" ] || ir=$(awk '/^summary:/ {print $2}' "$tmp/cg.$idx")
  awk -v c="$case_name" -v e="$engine" -v ir="$ir" -v n="$samples" \
    'BEGIN { printf "%s,%s,%s,%s,%.2f\n", c, e, ir, n, (n > 0 ? ir / n : 0) }' >"$tmp/row.$idx"
  echo "$case_name / $engine: $(cut -d, -f5 "$tmp/row.$idx") instructions per output sample" >&2
}
export -f count_one
export bin seconds tmp

[ -s "$tmp/jobs" ] && xargs -a "$tmp/jobs" -d '\n' -P "$(nproc)" -I{} \
  bash -c 'IFS=$'"'"'\t'"'"' read -r i c e <<<"$1"; count_one "$i" "$c" "$e"' _ {}
echo "case,engine,instructions,output_samples,instructions_per_output_sample" >"$out"
for ((i = 0; i < n; i++)); do
  [ -f "$tmp/row.$i" ] && cat "$tmp/row.$i" >>"$out"
done
exit 0
