#!/usr/bin/env bash
# Bounded fuzzing of the entry points, then the thread test under ThreadSanitizer.
#  1. build/fuzz: the whole tree with clang-14 and -fsanitize=fuzzer-no-link,address,
#     undefined; the checked-in corpus and crash inputs are replayed first, then
#     zu_api_fuzz runs over a copy of the corpus for ZU_FUZZ_SECONDS (default 120) on
#     ZU_FUZZ_JOBS workers (default half the cores), and a coverage summary is printed
#     (ZU_FUZZ_COVERAGE=0 skips it).
#  2. build/tsan: the whole tree with g++ -fsanitize=thread, running Tsan.* only.
# A crash input is left in build/fuzz/run/artifacts/; replay it with
#   ZU_FUZZ_TRACE=1 build/fuzz/tests/fuzz/zu_fuzz_replay FILE
# and keep it in tests/fuzz/regressions/ once understood.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${ZU_FUZZ_SECONDS:-120}
cores=$(nproc 2>/dev/null || echo 2)
workers=${ZU_FUZZ_JOBS:-$(( cores > 1 ? cores / 2 : 1 ))}
t_start=$SECONDS

scripts/install-deps.sh fuzz

# ---- 1. libFuzzer -------------------------------------------------------------------
san="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
link="-fsanitize=address,undefined"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  "-DCMAKE_C_FLAGS=$san" "-DCMAKE_CXX_FLAGS=$san" \
  "-DCMAKE_EXE_LINKER_FLAGS=$link" "-DCMAKE_SHARED_LINKER_FLAGS=$link" \
  -DZU_FUZZ=ON -DZU_BUILD_TOOLS=OFF -DZU_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$cores" --target zu_api_fuzz zu_fuzz_replay
fuzzer=build/fuzz/tests/fuzz/zu_api_fuzz

build/fuzz/tests/fuzz/zu_fuzz_replay tests/fuzz/corpus tests/fuzz/regressions 2>/dev/null

run=build/fuzz/run
rm -rf "$run"
mkdir -p "$run/corpus" "$run/artifacts"
cp tests/fuzz/corpus/* "$run/corpus/"
opts=(-max_total_time="$seconds" -max_len=4096 -rss_limit_mb=4096 -timeout=60
      -print_final_stats=1 -artifact_prefix="$run/artifacts/")
[ "$workers" -gt 1 ] && opts+=(-fork="$workers")
echo "fuzzing for ${seconds}s on $workers worker(s)"
t0=$SECONDS
status=0
"$fuzzer" "${opts[@]}" "$run/corpus" >"$run/fuzz.log" 2>&1 || status=$?
elapsed=$(( SECONDS - t0 > 0 ? SECONDS - t0 : 1 ))

if [ "$status" -ne 0 ] || ls "$run/artifacts/"* >/dev/null 2>&1; then
  grep -E 'ERROR|broken promise|api_fuzz:|SUMMARY|^ +#[0-9]' "$run/fuzz.log" | head -60 || true
  echo "fuzzing found a fault (exit $status); inputs:" >&2
  ls -l "$run/artifacts/" >&2
  exit 1
fi
# Final statistics: the DONE line of one process, or the last status line of fork mode.
last=$(grep -E '^#[0-9]+:?[[:space:]]+(DONE|cov:)' "$run/fuzz.log" | tail -1)
execs=$(sed -E 's/^#([0-9]+).*/\1/' <<<"$last")
cov=$(sed -E 's/.*cov: ([0-9]+).*/\1/' <<<"$last")
ft=$(sed -E 's/.*ft: ([0-9]+).*/\1/' <<<"$last")
corp=$(ls "$run/corpus" | wc -l)
echo "fuzzing: $execs executions in ${elapsed}s ($(( execs / elapsed )) exec/s on $workers worker(s)), cov $cov, ft $ft, corpus $corp inputs"

# Coverage of the library's own functions by the final corpus (edges include the
# sanitizers' never-taken error branches, so the edge share reads low). ZU_FUZZ_COVERAGE=0
# skips this replay of the corpus.
if [ "${ZU_FUZZ_COVERAGE:-1}" != 0 ]; then
  "$fuzzer" -runs=0 -print_coverage=1 -rss_limit_mb=4096 "$run/corpus" 2>&1 |
    grep -E '^(UN)?COVERED_FUNC' | grep "$PWD/src/" >"$run/coverage.txt" || true
  awk '{ split($5, e, "/"); hit += e[1]; all += e[2]; n++; if ($1 == "COVERED_FUNC:") f++ }
       END { if (n) printf "library coverage: %d of %d functions reached, %d of %d edges\n",
                           f, n, hit, all }' "$run/coverage.txt"
fi

# ---- 2. ThreadSanitizer -------------------------------------------------------------
tsan="-fsanitize=thread -fno-omit-frame-pointer -g"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS=$tsan" "-DCMAKE_CXX_FLAGS=$tsan" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread" \
  -DZU_TSAN=ON -DZU_BUILD_TOOLS=OFF -DZU_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$cores" --target zu_tsan_threads
ctest --test-dir build/tsan -R '^Tsan\.' --output-on-failure

echo "ci-fuzz: done in $(( SECONDS - t_start ))s"
