#!/usr/bin/env bash
# Measures speed and quality and regenerates docs/quality.md with docs/img/*.png.
# Installs what is missing (scripts/install-deps.sh core bench), builds Release in
# build/bench (or $ZU_BENCH_BUILD), runs zu_bench, zu_peers, zu_speed_targets, zu_quality,
# zu_high_quality, zu_hifi_bench costs and the callgrind counts, then bench/quality/report.py.
# Results stay in <build>/results. Pin it to the cores it may use (taskset -c ...): the
# report records them and the load.
# Usage: scripts/bench.sh [--quick]   (--quick: fewer rounds, shorter runs, ours-only counts,
#                                      qualities 3 and 4 on the peer cases and two pairs
#                                      off the table only)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${ZU_BENCH_BUILD:-$root/build/bench}"
res="$build/results"
quick=0
[ "${1:-}" = "--quick" ] && quick=1

bash "$root/scripts/install-deps.sh" core bench

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZU_BUILD_BENCH=ON \
  -DZU_BUILD_TESTS=OFF -DZU_BUILD_TOOLS=OFF -DZU_SANITIZE=OFF -DZU_CHECKED=OFF >/dev/null
targets=(zu_bench zu_peers zu_quality zu_speed_targets zu_high_quality zu_hifi_bench)
# A whole quality-3 instance's heap and configuration time, where the tree has that bench.
grep -q zu_high_footprint "$root/bench/CMakeLists.txt" && targets+=(zu_high_footprint)
cmake --build "$build" --target "${targets[@]}"

rm -rf "$res"
mkdir -p "$res/quality" "$res/high"
{
  echo "cpu=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -1) ($(nproc --all) cores)"
  # The widest kernels the library picks here, from the same processor features it reads.
  flags=" $(grep -m1 '^flags' /proc/cpuinfo 2>/dev/null | sed 's/^flags[[:space:]]*: //') "
  has() { for f in "$@"; do [[ $flags == *" $f "* ]] || return 1; done; }
  if has avx2 avx512f avx512bw avx512vl avx512_vnni; then echo "kernels=AVX-512 VNNI"
  elif has avx2; then echo "kernels=AVX2"
  elif has sse4_1; then echo "kernels=SSE4.1"
  else echo "kernels=$(uname -m)"; fi
  echo "compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt" | xargs -r basename) $("$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")" -dumpfullversion 2>/dev/null), -O3"
  echo "commit=$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)"
  echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "cores=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //') of $(nproc --all)"
  echo "load_start=$(cut -d' ' -f1-3 /proc/loadavg)"
  echo "command=scripts/bench.sh${1:+ $1}"
  echo "mode=$([ $quick -eq 1 ] && echo quick || echo full)"
} >"$res/meta.txt"

if [ $quick -eq 1 ]; then
  min_time=0.05 repetitions=1 rounds=3 seconds=0.5 counts=()
else
  min_time=0.3 repetitions=5 rounds=9 seconds=2 counts=(--all)
fi

echo "== throughput (zu_bench)" >&2
# Every case repeated; the report takes the medians, which a busy machine moves least.
"$build/bench/zu_bench" --benchmark_min_time=$min_time --benchmark_repetitions=$repetitions \
  --benchmark_report_aggregates_only=true --benchmark_out="$res/bench.json" \
  --benchmark_out_format=json
echo "== peers (zu_peers)" >&2
"$build/bench/peers/zu_peers" --rounds $rounds --seconds $seconds \
  --markdown "$res/peers.md" --csv "$res/peers.csv"
echo "== speed targets and timing ratios (zu_speed_targets)" >&2
# Its exit status says whether every target was met; the report shows which.
"$build/zu_speed_targets" --rounds $rounds --seconds $seconds \
  --markdown "$res/speed_targets.md" --timing "$res/timing.csv" || true
echo "== quality (zu_quality)" >&2
"$build/bench/quality/zu_quality" --out "$res/quality"
echo "== qualities 3 and 4 beside soxr HQ/VHQ and speexdsp 10 (zu_high_quality, zu_hifi_bench costs)" >&2
if [ $quick -eq 1 ]; then
  "$build/bench/quality/zu_high_quality" table "$res/high/table.csv" 44100:48000 48000:44100 \
    48000:8000 8000:48000 16000:48000 48000:96000 44100:16000 96000:48000 192000:48000
  "$build/bench/quality/zu_high_quality" awkward "$res/high/awkward.csv" 44100:37800 48000:44101
else
  "$build/bench/quality/zu_high_quality" table "$res/high/table.csv"
  "$build/bench/quality/zu_high_quality" awkward "$res/high/awkward.csv"
fi
"$build/bench/quality/zu_high_quality" plots "$res/high"
"$build/bench/hifi/zu_hifi_bench" costs >"$res/high/costs.md"
if [ -x "$build/bench/zu_high_footprint" ]; then
  "$build/bench/zu_high_footprint" 2 >"$res/high/footprint.txt"
fi
if command -v valgrind >/dev/null; then
  echo "== instruction counts (callgrind)" >&2
  bash "$root/bench/peers/callgrind.sh" "$build/bench/peers/zu_peers" "$res/callgrind.csv" \
    "${counts[@]}"
  /usr/bin/python3 "$root/tools/speed/callgrind_paths.py" "$build/bench/peers/zu_peers" \
    --seconds 0.3 --markdown "$res/kernel_share.md" >/dev/null
fi
echo "load_end=$(cut -d' ' -f1-3 /proc/loadavg)" >>"$res/meta.txt"
echo "== report" >&2
/usr/bin/python3 "$root/bench/quality/report.py" "$res" "$root/docs"
echo "wrote $root/docs/quality.md and $root/docs/img/" >&2
