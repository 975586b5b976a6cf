#!/usr/bin/env bash
# Builds everything and runs every test: web lint and unit tests, native unit tests, native integration tests
# and end-to-end tests (the real program under Xvfb, Chromium against the local stand-in backend).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh
scripts/build.sh
scripts/build.sh --e2e

failed=()
step() {
  local name=$1; shift
  echo
  echo "==== $name"
  if "$@"; then echo "==== $name: passed"; else echo "==== $name: FAILED"; failed+=("$name"); fi
}

step "web: type check" npm run typecheck --workspaces --if-present
step "web: lint" npm run lint
step "web: unit tests" npm test --workspaces --if-present
step "native: unit tests" ctest --test-dir build/native --label-exclude integration --output-on-failure -j"$(nproc)"
step "native: integration tests" scripts/with-display.sh ctest --test-dir build/e2e/native --label-regex integration --output-on-failure
for suite in packages/desktop-win/e2e/*/; do
  [ -f "$suite/run.sh" ] && step "end-to-end: $(basename "$suite")" "$suite/run.sh"
done

echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
