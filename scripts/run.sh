#!/usr/bin/env bash
# Builds and starts the program. By default it is built against the local stand-in backend, which
# this script starts on 127.0.0.1:47831 (a stand-in, not the service). The stand-in keeps its
# accounts, sessions, connections and tasks in build/local-backend/state.json between runs, and lists
# the e-mails it would have sent on its page, http://127.0.0.1:47831/. Connecting a tool and signing
# in with a provider are finished on that page too (under "Waiting for a click"): the program opens
# the providers' real pages, which cannot finish against the stand-in.
# QUORVANE_BACKEND_ORIGIN=https://… builds for another backend and starts no stand-in.
# QUORVANE_RUN_PROGRAM=path runs that already built program instead of building one.
# QUORVANE_RUN_STATE_FILE=path keeps the stand-in's state in another file (tests use their own).
# Without a display the program runs on a headless one and a screenshot is saved.
# However the run ends (window closed, Ctrl+C, an error), everything it started is ended with it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/stand-in.sh

local_port=47831
local_origin=http://127.0.0.1:$local_port
export QUORVANE_BACKEND_ORIGIN=${QUORVANE_BACKEND_ORIGIN:-$local_origin}
with_stand_in=$([ "$QUORVANE_BACKEND_ORIGIN" = "$local_origin" ] && echo 1 || true)

# Checked before the build too, so a taken port is reported at once rather than after it.
[ -n "$with_stand_in" ] && refuse_taken_port "$local_port"

state_file=$(realpath -m "${QUORVANE_RUN_STATE_FILE:-build/local-backend/state.json}")
program=${QUORVANE_RUN_PROGRAM:-}
if [ -z "$program" ]; then
  scripts/build.sh --program-only
  program=build/bin/quorvane
fi

program_pid=""
headless=""
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  stop_stand_in
  [ -z "$headless" ] || stop_headless_display
}
trap cleanup EXIT
# The traps interrupt the wait below; the exit then runs the clean-up.
trap 'exit 130' INT
trap 'exit 143' TERM HUP

if [ -n "$with_stand_in" ]; then
  mkdir -p "$(dirname "$state_file")"
  start_stand_in "$local_port" --state-file "$state_file"
fi

if [ -z "${DISPLAY:-}" ]; then
  source scripts/lib/display.sh
  start_headless_display
  headless=1
  trap cleanup EXIT
  echo "run: no display found; running on the headless display $DISPLAY (Xvfb)"
fi

# In the background, so that a signal reaches the traps while the program runs.
"$program" "$@" &
program_pid=$!

if [ -n "$headless" ]; then
  mkdir -p build/screenshots
  screenshot=build/screenshots/quorvane.png
  sleep 3
  import -window root "$screenshot" 2>/dev/null && echo "run: screenshot saved to $screenshot"
  echo "run: the program keeps running; press Ctrl+C to stop it"
fi

status=0
wait "$program_pid" || status=$?
program_pid=""
exit "$status"
