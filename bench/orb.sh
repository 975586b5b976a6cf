#!/usr/bin/env bash
# Frame rate and CPU of the recording orb while "recording" with synthetic levels (and at rest), in
# Chromium and in the real program under a private Xvfb. Needs the test build: scripts/build.sh --e2e.
# Usage: bench/orb.sh   ORB_BENCH_SECONDS=10, ORB_BENCH_STATES=recording,idle and
#   ORB_BENCH_ENGINES=chromium,program choose what runs (a state may carry more of the page's query:
#   'recording&levels=0.5' holds the levels, 'recording&picture=bare' measures a bare canvas);
#   ORB_BENCH_VERBOSE=1 shows each process;
#   ORB_BENCH_PROGRAM_ENV='{"WEBKIT_DISABLE_COMPOSITING_MODE":"1"}' runs the program with WebKit's
#   compositing off (any JSON object of environment variables).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ -f $root/build/e2e/dist/e2e/orb/page/index.html && -x $root/build/e2e/bin/quorvane ]] || {
  echo "no orb bench page in the test build: run scripts/build.sh --e2e first" >&2
  exit 1
}
# The program's run takes an X display; machines shared by several test runs serialise on this lock.
exec flock /tmp/quorvane-e2e.lock "$root/scripts/with-display.sh" node "$root/bench/orb.mjs"
