#!/usr/bin/env bash
# Static checks of the native sources (packages/desktop-win/native), as CI runs them:
#   scripts/check-native.sh format   every source formatted as .clang-format says (no change made)
#   scripts/check-native.sh tidy     clang-tidy with .clang-tidy over the native sources, as the
#                                    program is configured (needs the web client that
#                                    scripts/build.sh builds); findings are errors
# Without an argument it runs both. To reformat in place:
#   git ls-files -z -- 'packages/desktop-win/native/*.cpp' 'packages/desktop-win/native/*.hpp' \
#     | xargs -0 clang-format-19 -i
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
native=packages/desktop-win/native

check_format() {
  git ls-files -z -- "$native/*.cpp" "$native/*.hpp" | xargs -0 clang-format-19 --dry-run --Werror
}

# Our own files only, read in the batches of a unity build: nearly all of clang-tidy's time goes to
# the system headers a file includes, and a batch of up to eight files reads them once (a library's
# batch takes the time of about two of its files alone; each test program is a batch of one). The
# tree is configured as the program's, never built. A file kept out of the batches is read alone;
# batches of generated files only (under build/) are left out, as generated headers are.
check_tidy() {
  local tree=build/tidy/native
  local web_dist=$root/packages/desktop-win/dist
  if [ ! -f "$web_dist/index.html" ]; then
    echo "check-native: no web client in $web_dist: run scripts/build.sh first" >&2
    return 1
  fi
  cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_UNITY_BUILD=ON \
    -DQUORVANE_WEB_DIST="$web_dist" -DQUORVANE_BIN_DIR="$root/build/tidy/bin" >/dev/null
  local batches
  mapfile -t batches < <(find "$tree" -path '*/Unity/unity_*_cxx.cxx' -print0 \
    | xargs -0 grep -l "^#include \"$root/$native/" | sort)
  run-clang-tidy-19 -quiet -p "$tree" -j "$(nproc)" \
    -header-filter="^$root/$native/" -exclude-header-filter="^$root/build/" \
    "^$root/$native/" "${batches[@]}"
}

case "${1:-all}" in
  format) check_format ;;
  tidy) check_tidy ;;
  all) check_format && check_tidy ;;
  *) echo "usage: $0 [format | tidy]" >&2; exit 2 ;;
esac
