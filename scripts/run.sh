#!/usr/bin/env bash
# Builds and starts the program. By default it is built against the local stand-in backend, which
# this script starts on 127.0.0.1:47831 (a stand-in, not the service: accounts live in its memory).
# QUORVANE_BACKEND_ORIGIN=https://… builds for another backend and starts no stand-in.
# Without a display the program runs on a headless one and a screenshot is saved.
set -euo pipefail
cd "$(dirname "$0")/.."

local_origin=http://127.0.0.1:47831
export QUORVANE_BACKEND_ORIGIN=${QUORVANE_BACKEND_ORIGIN:-$local_origin}
scripts/build.sh

pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; }
trap cleanup EXIT

if [ "$QUORVANE_BACKEND_ORIGIN" = "$local_origin" ]; then
  npm start --silent -w @quorvane/local-backend -- --port 47831 &
  pids+=($!)
  for _ in $(seq 100); do
    curl -s -o /dev/null "$local_origin/" && break
    sleep 0.1
  done
fi

program=build/bin/quorvane
if [ -n "${DISPLAY:-}" ]; then
  "$program" "$@"
  exit $?
fi

source scripts/lib/display.sh
start_headless_display
trap 'cleanup; stop_headless_display' EXIT
echo "run: no display found; running on the headless display $DISPLAY (Xvfb)"
mkdir -p build/screenshots
screenshot=build/screenshots/quorvane.png
"$program" "$@" &
program_pid=$!
pids+=("$program_pid")
sleep 3
import -window root "$screenshot" 2>/dev/null && echo "run: screenshot saved to $screenshot"
echo "run: the program keeps running; press Ctrl+C to stop it"
wait "$program_pid"
