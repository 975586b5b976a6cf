#!/usr/bin/env bash
# Builds everything and runs every test: static checks of the native sources, web lint and unit tests,
# native unit and integration tests under AddressSanitizer and UndefinedBehaviorSanitizer, short runs
# of the native parsers' fuzz targets, the clean-up of `make run`, and end-to-end tests (the real
# program under Xvfb, Chromium against the local stand-in backend).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Each build and step says how long it took, so a slow part shows in the log.
timed() {
  local started=$SECONDS
  "$@"
  local status=$?
  echo "==== took $((SECONDS - started)) s: $*"
  return $status
}

timed scripts/setup.sh
# The program as users get it (its checks; the static checks read its web client) and the test build
# for the two real-program tests that run unsanitized (below).
timed scripts/build.sh --program-only
timed scripts/build.sh --e2e --program-only

failed=()
step() {
  local name=$1; shift
  echo
  echo "==== $name"
  if timed "$@"; then echo "==== $name: passed"; else echo "==== $name: FAILED"; failed+=("$name"); fi
}

# Work that times nothing and shares no display or port (the sanitized build, clang-tidy, the fuzz
# targets) runs beside the other steps at the lowest priority: it takes the processor time the
# end-to-end tests leave while they wait for the program and the browsers, and gives way whenever
# a test needs it. Its output is kept in build/test-logs/ and shown when its step is reached.
logs=$root/build/test-logs
rm -rf "$logs" && mkdir -p "$logs"
declare -A beside=()
start_beside() {
  local name=$1; shift
  (renice -n 19 -p $BASHPID >/dev/null && "$@" >"$logs/$name.log" 2>&1) &
  beside[$name]=$!
}
finish_beside() {
  local status=0
  wait "${beside[$1]}" || status=$?
  unset "beside[$1]"
  cat "$logs/$1.log"
  return $status
}
# A process and everything under it, children first.
tree_of() {
  local child
  for child in $(pgrep -P "$1"); do tree_of "$child"; done
  echo "$1"
}
# Once the other steps are done, the run waits for what runs beside it: it takes its normal priority
# back, or on a machine busy with other work it would get almost no processor time (raising a priority
# needs the right to; without it, it stays low).
raise_beside() {
  local pid
  for pid in "${beside[@]}"; do renice -n 0 -p $(tree_of "$pid") >/dev/null 2>&1 || true; done
}
# A run that ends early (a build failed, Ctrl+C) ends what still runs beside it.
trap 'for pid in "${beside[@]}"; do kill $(tree_of "$pid") 2>/dev/null || true; done' EXIT
start_beside sanitize-build timed scripts/build.sh --sanitize
start_beside tidy timed scripts/check-native.sh tidy
start_beside fuzz timed scripts/fuzz.sh

# Every sanitizer finding fails its test; leaks that system libraries keep until exit, and findings in
# what the system libraries run of ours, are listed in the suppressions files.
sanitizer_options=(
  ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1
  "LSAN_OPTIONS=suppressions=$root/packages/desktop-win/native/tests/lsan.supp"
  "UBSAN_OPTIONS=print_stacktrace=1:suppressions=$root/packages/desktop-win/native/tests/ubsan.supp"
)

step "native: format" scripts/check-native.sh format
step "web: type check" npm run typecheck --workspaces --if-present
step "web: lint" npm run lint
step "web: formatting" npm run format:check
step "web: unit tests" npm test --workspaces --if-present
step "native: the program's own checks" ctest --test-dir build/release/native --label-regex program --output-on-failure
# The integration tests run once, under the sanitizers, but for two that run on the plain test build:
# the updater's builds two programs of its own, and the tray's times its D-Bus hand-offs, which the
# sanitized program is too slow for.
unsanitized='e2e_native_(updater|tray)$'
step "native: integration tests (updater, tray)" scripts/with-display.sh \
  ctest --test-dir build/e2e/native --label-regex integration -R "$unsanitized" --output-on-failure
step "make run: ends what it started" scripts/tests/run-cleanup.sh
step "make run: keeps accounts between runs" scripts/tests/run-keeps-accounts.sh
for suite in packages/desktop-win/e2e/*/; do
  [ -f "$suite/run.sh" ] && step "end-to-end: $(basename "$suite")" "$suite/run.sh"
done

echo
echo "==== the sanitized build"
raise_beside
finish_beside sanitize-build
step "native: unit tests, sanitized" env "${sanitizer_options[@]}" \
  ctest --test-dir build/sanitize/native --label-exclude integration --output-on-failure -j"$(nproc)"
step "native: integration tests, sanitized" env "${sanitizer_options[@]}" \
  scripts/with-display.sh ctest --test-dir build/sanitize/native --label-regex integration -E "$unsanitized" \
  --output-on-failure
step "native: clang-tidy" finish_beside tidy
step "native: fuzz targets, short runs" finish_beside fuzz

echo
echo "==== all steps took $SECONDS s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
