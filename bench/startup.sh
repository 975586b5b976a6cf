#!/usr/bin/env bash
# Start-up against the floor: time from starting the process to "[runtime] load-finished" of the
# entry page, for the real program and for a bare WebKitGTK window loading the same built client,
# run alternately under one Xvfb. Prints every run and the medians.
# Usage: bench/startup.sh [runs, default 10]   (BUILD_DIR overrides the build folder;
#        BARE_ONLY=1 measures the bare window alone)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/bench}
runs=${1:-10}
dist=$root/packages/desktop-win/dist
timeout_s=30

targets=(bench_bare_webview)
[[ ${BARE_ONLY:-0} == 1 ]] || targets+=(quorvane)
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target "${targets[@]}" >/dev/null
bare=$build/bin/bench_bare_webview
program=$build/bin/quorvane

# One display and one scratch home for every run, so both start from the same warm state.
scratch=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [[ -s $scratch/display ]] && break; sleep 0.05; done
export DISPLAY=:$(cat "$scratch/display")
export HOME=$scratch XDG_DATA_HOME=$scratch/data XDG_CACHE_HOME=$scratch/cache XDG_CONFIG_HOME=$scratch/config
export XDG_RUNTIME_DIR=$scratch/run QUORVANE_LOG=debug
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Milliseconds from exec to the load-finished line of the entry page; the process is then ended.
measure() {
  local start line out elapsed=""
  start=$(date +%s%N)
  coproc RUN { exec "$@" 2>&1 >/dev/null; }
  local pid=$RUN_PID
  exec {out}<&"${RUN[0]}"  # bash drops RUN once the process ends; keep our own copy of its output
  while IFS= read -r -t "$timeout_s" line <&"$out"; do
    if [[ $line == "[runtime] load-finished app://localhost/"* ]]; then
      elapsed=$((($(date +%s%N) - start) / 1000000))
      break
    fi
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exec {out}<&-
  [[ -n $elapsed ]] || { echo "no load-finished line within ${timeout_s}s from: $*" >&2; return 1; }
  echo "$elapsed"
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : int((v[NR/2]+v[NR/2+1])/2)}'; }

# One unmeasured start of each fills the caches both share (fonts, shaders, the web process files).
measure "$bare" "$dist" >/dev/null
[[ ${BARE_ONLY:-0} == 1 ]] || measure "$program" >/dev/null

bare_times=() program_times=()
for i in $(seq "$runs"); do
  bare_times+=("$(measure "$bare" "$dist")")
  if [[ ${BARE_ONLY:-0} == 1 ]]; then
    echo "run $i: bare ${bare_times[-1]} ms"
  else
    program_times+=("$(measure "$program")")
    echo "run $i: bare ${bare_times[-1]} ms, program ${program_times[-1]} ms"
  fi
done

bare_median=$(printf '%s\n' "${bare_times[@]}" | median)
echo "bare WebKitGTK window: median ${bare_median} ms over $runs runs"
if [[ ${BARE_ONLY:-0} != 1 ]]; then
  program_median=$(printf '%s\n' "${program_times[@]}" | median)
  echo "quorvane:              median ${program_median} ms over $runs runs"
  awk -v p="$program_median" -v b="$bare_median" 'BEGIN {printf "ratio program / bare:  %.2f (budget 1.20)\n", p / b}'
fi
