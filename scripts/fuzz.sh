#!/usr/bin/env bash
# Builds the libFuzzer targets of the native parsers (clang 19, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each over its seed corpus.
#   scripts/fuzz.sh                         each target for a short fixed number of runs (make test)
#   scripts/fuzz.sh --seconds N [target...] a long run: each target for N seconds, two at a time
# The targets are packages/desktop-win/native/fuzz/*_fuzz.cpp, their seeds fuzz/corpus/<target>/;
# inputs a run finds go to build/fuzz/corpus/<target>/ (the repository's seeds stay as they are),
# and a crashing input to build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

runs=2000
seconds=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -*) echo "usage: $0 [--runs N | --seconds N] [target...]" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

build="$root/build/fuzz"
# The asset server's target serves the test build's web client (scripts/build.sh --e2e).
web_dist="$root/build/e2e/dist"
[ -d "$web_dist" ] || scripts/build.sh --e2e --program-only
# Built only for these runs: the libraries compile in batches of files (a unity build).
cmake -S "$root" -B "$build/native" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_UNITY_BUILD=ON \
  -DQUORVANE_FUZZ=ON \
  -DQUORVANE_SPLIT_DEBUG_INFO=OFF \
  -DQUORVANE_BACKEND_ORIGIN=https://api.quorvane.com \
  -DQUORVANE_WEB_DIST="$web_dist" \
  -DQUORVANE_BIN_DIR="$build/bin" >/dev/null
cmake --build "$build/native" --target qv_fuzz

corpus_dir="$root/packages/desktop-win/native/fuzz/corpus"
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$corpus_dir"/*/; do targets+=("$(basename "$dir")"); done
fi
mkdir -p "$build/crashes"

run_target() {
  local target=$1
  local found="$build/corpus/$target"
  mkdir -p "$found"
  local limit=(-runs="$runs")
  [ -n "$seconds" ] && limit=(-max_total_time="$seconds")
  # Output of the code under test is closed (libFuzzer keeps its own); 2 GB and 10 s per input.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$root/packages/desktop-win/native/fuzz/lsan.supp" \
    "$build/native/fuzz/$target" "${limit[@]}" -close_fd_mask=3 -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" "$found" "$corpus_dir/$target" \
    >"$build/$target.log" 2>&1
}

failed=()
if [ -n "$seconds" ]; then
  # Long runs two at a time, leaving the machine's other cores to others.
  pids=()
  for target in "${targets[@]}"; do
    run_target "$target" & pids+=("$!:$target")
    if [ ${#pids[@]} -ge 2 ]; then
      entry=${pids[0]}; pids=("${pids[@]:1}")
      wait "${entry%%:*}" || failed+=("${entry#*:}")
    fi
  done
  for entry in "${pids[@]}"; do wait "${entry%%:*}" || failed+=("${entry#*:}"); done
else
  for target in "${targets[@]}"; do run_target "$target" || failed+=("$target"); done
fi

for target in "${targets[@]}"; do
  stats=$(grep -E '^(stat::number_of_executed_units|stat::new_units_added)|cov: ' "$build/$target.log" | tail -3 | tr '\n' ' ')
  echo "fuzz: $target: $stats"
done
if [ ${#failed[@]} -gt 0 ]; then
  for target in "${failed[@]}"; do
    echo "fuzz: $target FAILED (see $build/$target.log)"; tail -40 "$build/$target.log"
    # The target's own checks say what they found on standard error, which the run closed: the
    # newest saved input run again shows it.
    crash=$(ls -t "$build/crashes/$target-"* 2>/dev/null | head -1)
    if [ -n "$crash" ]; then
      echo "fuzz: $target on $crash again:"
      LSAN_OPTIONS="suppressions=$root/packages/desktop-win/native/fuzz/lsan.supp" \
        "$build/native/fuzz/$target" -timeout=10 "$crash" 2>&1 | grep -v '^INFO:' | head -40 || true
    fi
  done
  exit 1
fi
