#!/usr/bin/env bash
# Builds and starts the program. Without a display it runs on a headless one and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

program=build/bin/quorvane
if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

source scripts/lib/display.sh
start_headless_display
echo "run: no display found; running on the headless display $DISPLAY (Xvfb)"
mkdir -p build/screenshots
screenshot=build/screenshots/quorvane.png
"$program" "$@" &
program_pid=$!
sleep 3
import -window root "$screenshot" 2>/dev/null && echo "run: screenshot saved to $screenshot"
echo "run: the program keeps running; press Ctrl+C to stop it"
wait "$program_pid"
