#!/usr/bin/env bash
# Builds everything and runs every test: static checks of the native sources, web lint and unit tests,
# native unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, native integration tests
# (also under them), short runs of the native parsers' fuzz targets, the clean-up of `make run`, and
# end-to-end tests (the real program under Xvfb, Chromium against the local stand-in backend).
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
# The program as users get it (its checks and the static checks' compile database), the test build
# with what its integration tests need, and the sanitized test build, which runs every unit test.
timed scripts/build.sh --program-only
timed scripts/build.sh --e2e --integration-only
timed scripts/build.sh --sanitize

failed=()
step() {
  local name=$1; shift
  echo
  echo "==== $name"
  if timed "$@"; then echo "==== $name: passed"; else echo "==== $name: FAILED"; failed+=("$name"); fi
}

# Every sanitizer finding fails its test; leaks that system libraries keep until exit, and findings in
# what the system libraries run of ours, are listed in the suppressions files.
sanitizer_options=(
  ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1
  "LSAN_OPTIONS=suppressions=$root/packages/desktop-win/native/tests/lsan.supp"
  "UBSAN_OPTIONS=print_stacktrace=1:suppressions=$root/packages/desktop-win/native/tests/ubsan.supp"
)

step "native: format" scripts/check-native.sh format
step "native: clang-tidy" scripts/check-native.sh tidy
step "web: type check" npm run typecheck --workspaces --if-present
step "web: lint" npm run lint
step "web: formatting" npm run format:check
step "web: unit tests" npm test --workspaces --if-present
step "native: the program's own checks" ctest --test-dir build/release/native --label-regex program --output-on-failure
step "native: integration tests" scripts/with-display.sh ctest --test-dir build/e2e/native --label-regex integration --output-on-failure
step "native: unit tests, sanitized" env "${sanitizer_options[@]}" \
  ctest --test-dir build/sanitize/native --label-exclude integration --output-on-failure -j"$(nproc)"
step "native: integration tests, sanitized" env "${sanitizer_options[@]}" \
  scripts/with-display.sh ctest --test-dir build/sanitize/native --label-regex integration --output-on-failure \
  -E "e2e_native_(updater|tray)"  # the plain run covers these: the updater road builds two programs of
  # its own, and the tray road times its D-Bus hand-offs, which the sanitized program is too slow for
step "native: fuzz targets, short runs" scripts/fuzz.sh
step "make run: ends what it started" scripts/tests/run-cleanup.sh
step "make run: keeps accounts between runs" scripts/tests/run-keeps-accounts.sh
for suite in packages/desktop-win/e2e/*/; do
  [ -f "$suite/run.sh" ] && step "end-to-end: $(basename "$suite")" "$suite/run.sh"
done

echo
echo "==== all steps took $SECONDS s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
