#!/usr/bin/env bash
# `make run` twice: an account made and verified in the first run (its link taken from the stand-in's
# mail page) is still signed in when the program starts in the second, because run.sh's stand-in
# keeps its state in a file. Drives the real test build (QV_PROGRAM, default build/e2e/bin/quorvane)
# through scripts/run.sh, with scripts/tests/run-keeps-accounts.mjs in the person's place.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
[ -x "${QV_PROGRAM:-$root/build/e2e/bin/quorvane}" ] || { echo "no test build: run scripts/build.sh --e2e first" >&2; exit 1; }

source scripts/lib/display.sh
start_headless_display
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-run-keeps.XXXXXX")
finish() {
  stop_headless_display
  rm -rf "$work"
}
trap finish EXIT

export QUORVANE_RUN_STATE_FILE=$work/stand-in/state.json
export QUORVANE_RUN_PROGRAM=$root/scripts/tests/run-keeps-accounts.mjs
export QV_KEEP_DATA_HOME=$work/data
mkdir -p "$QV_KEEP_DATA_HOME"

failures=0
fail() { echo "  FAILED: $*"; failures=$((failures + 1)); }

echo "case: the first run signs up, verifies and signs in"
scripts/run.sh sign-up || fail "the first run"
[ -s "$QUORVANE_RUN_STATE_FILE" ] || fail "no state file at $QUORVANE_RUN_STATE_FILE"

echo "case: the second run starts signed in"
scripts/run.sh signed-in || fail "the second run"

if [ "$failures" -gt 0 ]; then echo "run keeps accounts: $failures failed"; exit 1; fi
echo "run keeps accounts: all cases passed"
