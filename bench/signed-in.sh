#!/usr/bin/env bash
# A signed-in user in the real program and in Chromium, paired in one run against the stand-in
# backend: CPU and frame rate at rest, idle PSS, and the stop click -> review dialog. Needs the test
# build: scripts/build.sh --e2e. See bench/signed-in.mjs for the knobs (SIGNED_IN_REST_SECONDS,
# SIGNED_IN_ROUNDS, SIGNED_IN_SETTLE_SECONDS, SIGNED_IN_PSS_SAMPLES, SIGNED_IN_ENGINES).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ -f $root/build/e2e/dist/index.html && -x $root/build/e2e/bin/quorvane ]] || {
  echo "no test build: run scripts/build.sh --e2e first" >&2
  exit 1
}
# The program's run takes an X display and the stand-in's fixed port; bench runs serialise on this lock.
exec flock /tmp/quorvane-e2e.lock "$root/scripts/with-display.sh" node "$root/bench/signed-in.mjs"
