#!/usr/bin/env bash
# Times serving the embedded web client through the program's real asset server: every file once
# (decompressed per request, policy built for each page), then each file alone.
# Usage: bench/serving.sh [extra google-benchmark flags]   (BUILD_DIR overrides the build folder)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/bench}

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_serving >/dev/null
exec "$(find "$build" -name bench_serving -type f -perm -u+x | head -n 1)" "$@"
