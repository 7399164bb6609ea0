#!/usr/bin/env bash
# Regenerates the golden harness's recorded expectations from a native Release build of the
# current tree: tests/conformance/manifest.txt (the conformance vectors' digests) and
# tests/conformance/digests.txt (the speed digests). Run it deliberately, only when the
# library's output changes on purpose; review the diff, run scripts/ci-cross.sh to see
# every architecture reproduce the new digests, and say in the commit why they changed.
#
# Usage: scripts/regen-conformance.sh [build dir]    (default: build/native-conf)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/native-conf}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZU_BUILD_TOOLS=OFF \
      -DZU_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --target zu_conformance
"$dir/tests/conformance/zu_conformance" --write tests/conformance/manifest.txt
"$dir/tests/conformance/zu_conformance" --write-digests tests/conformance/digests.txt
git --no-pager diff --stat -- tests/conformance/manifest.txt tests/conformance/digests.txt || true
