#!/usr/bin/env bash
# Demo: installs what is missing, builds zuresample (Release, build/demo), writes a short
# stereo test signal at 44.1 kHz and converts it to 48 kHz.
# Usage: scripts/demo.sh            (on Debian; as root, or with sudo for the packages)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/demo"
out="$build/demo-audio"

echo "== Packages (scripts/install-deps.sh core tools)"
"$root/scripts/install-deps.sh" core tools

echo "== Building zuresample in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZU_BUILD_TOOLS=ON -DZU_BUILD_TESTS=OFF -DZU_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target zuresample >/dev/null
tool="$build/tools/zuresample"
if [ ! -x "$tool" ]; then
  echo "zuresample was not built (is libsndfile1-dev installed?)" >&2
  exit 1
fi

mkdir -p "$out"
echo "== Writing a 3 s stereo test signal at 44100 Hz"
"$tool" --generate "$out/signal-44100.wav" -r 44100 -c 2 --seconds 3 --force

echo "== Converting it to 48000 Hz, stereo, quality 1"
"$tool" "$out/signal-44100.wav" "$out/signal-48000.wav" -r 48000 -c 2 -q 1 --force

echo
echo "Input:  $out/signal-44100.wav"
echo "Output: $out/signal-48000.wav"
echo "Tool:   $tool  (see '$tool --help' and docs/cli.md)"
