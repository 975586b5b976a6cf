#!/usr/bin/env bash
# The web process under load (the orb's state changes, then many recorder takes), with the first
# take's start, stop -> hand-over times and per-take threads and memory, in the real program and in
# Chromium. Needs the test build: scripts/build.sh --e2e. See bench/crash-soak.mjs for the knobs
# (SOAK_ORB_ROUNDS, SOAK_ORB_MS, SOAK_TAKES, SOAK_TAKE_SECONDS, SOAK_ENGINES, SOAK_MICROPHONE,
# SOAK_PROGRAM_ENV).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ -f $root/build/e2e/dist/e2e/orb/page/index.html && -f $root/build/e2e/dist/e2e/recorder/page/index.html &&
  -x $root/build/e2e/bin/quorvane ]] || {
  echo "no bench pages in the test build: run scripts/build.sh --e2e first" >&2
  exit 1
}
exec flock /tmp/quorvane-e2e.lock "$root/scripts/with-display.sh" node "$root/bench/crash-soak.mjs"
