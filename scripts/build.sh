#!/usr/bin/env bash
# Builds the web client and the program.
#   scripts/build.sh           the program for the service's backend  -> build/bin/quorvane
#   scripts/build.sh --e2e     the test build (automation compiled in) for the local stand-in
#                              backend at http://127.0.0.1:47831       -> build/e2e/bin/quorvane
#   scripts/build.sh --sanitize the test build with AddressSanitizer and UndefinedBehaviorSanitizer,
#                              for running the native tests under them -> build/sanitize/native
# --program-only (with any of them) builds the program alone, not the native tests beside it;
# --integration-only the program and the integration tests (what `ctest -L integration` runs).
# QUORVANE_BACKEND_ORIGIN overrides the backend origin of the plain build;
# QUORVANE_SENTRY_DSN turns crash reporting on (its origin is admitted by the program's policy).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

variant=release
targets=()
for argument in "$@"; do
  case "$argument" in
    --e2e) variant=e2e ;;
    --sanitize) variant=sanitize ;;
    --program-only) targets=(--target quorvane) ;;
    --integration-only) targets=(--target integration_tests) ;;
    *) echo "usage: $0 [--e2e | --sanitize] [--program-only | --integration-only]" >&2; exit 2 ;;
  esac
done

sanitize=OFF
if [ "$variant" != release ]; then
  origin=http://127.0.0.1:47831
  # Both test builds embed the same web client.
  web_dist="$root/build/e2e/dist"
  native_build="$root/build/$variant/native"
  bin_dir="$root/build/$variant/bin"
  automation=ON
  [ "$variant" = sanitize ] && sanitize=ON
else
  origin=${QUORVANE_BACKEND_ORIGIN:-https://api.quorvane.com}
  web_dist="$root/packages/desktop-win/dist"
  native_build="$root/build/release/native"
  bin_dir="$root/build/bin"
  automation=OFF
fi

dsn=${QUORVANE_SENTRY_DSN:-}
crash_origin=""
if [ -n "$dsn" ]; then
  crash_origin=$(node -e 'const u = new URL(process.argv[1]); console.log(u.origin)' "$dsn")
fi

probes=$([ "$variant" != release ] && echo 1 || true)
# What the web client is built from: its settings, the lock file and every file of the packages but
# the native program's (tracked or new; the test build's probe pages live with the e2e tests). A
# folder built from the same is not built again.
web_inputs_sum() {
  {
    printf '%s\n' "$origin" "$probes" "$dsn" "${QUORVANE_SENTRY_ENVIRONMENT:-}" \
      "${QUORVANE_SENTRY_RELEASE:-}" "${QUORVANE_SENTRY_TRACES_SAMPLE_RATE:-}"
    sha256sum package-lock.json
    git ls-files -z --cached --others --exclude-standard -- packages ':!packages/desktop-win/native' \
      | xargs -0 sha256sum 2>/dev/null || true
  } | sha256sum | cut -d' ' -f1
}
# Kept beside the build, not in the folder the program embeds.
web_stamp="$root/build/web-client-inputs/$(printf '%s' "$web_dist" | sha256sum | cut -c1-16)"
mkdir -p "$(dirname "$web_stamp")"
web_sum=$(web_inputs_sum)
if [ -f "$web_dist/index.html" ] && [ -f "$web_stamp" ] && [ "$(cat "$web_stamp")" = "$web_sum" ]; then
  echo "build: web client for $origin ($variant): up to date in $web_dist"
else
  echo "build: web client for $origin ($variant)"
  rm -f "$web_stamp"
  # The client's prebuild builds the libraries it imports as built packages.
  QUORVANE_E2E_PROBES=$probes QUORVANE_BACKEND_ORIGIN="$origin" QUORVANE_SENTRY_DSN="$dsn" \
    npm run build -w @quorvane/desktop-win -- --outDir "$web_dist" --emptyOutDir --logLevel warn
  echo "$web_sum" >"$web_stamp"
fi

echo "build: native program ($variant)"
# The sanitized tree only runs tests: its libraries compile in batches of files (a unity build), which
# reads the headers they share once per batch. The other trees compile file by file, as a change to
# one file then recompiles only that file, and they check that each file includes what it uses.
cmake -S "$root" -B "$native_build" -G Ninja \
  -DCMAKE_UNITY_BUILD="$sanitize" \
  -DQUORVANE_BACKEND_ORIGIN="$origin" \
  -DQUORVANE_CRASH_REPORT_ORIGIN="$crash_origin" \
  -DQUORVANE_AUTOMATION="$automation" \
  -DQUORVANE_SANITIZE="$sanitize" \
  -DQUORVANE_WEB_DIST="$web_dist" \
  -DQUORVANE_BIN_DIR="$bin_dir" >/dev/null
cmake --build "$native_build" "${targets[@]}"
echo "build: $bin_dir/quorvane"
