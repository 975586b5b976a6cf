#!/usr/bin/env bash
# Static checks of the native sources (packages/desktop-win/native), as CI runs them:
#   scripts/check-native.sh format   every source formatted as .clang-format says (no change made)
#   scripts/check-native.sh tidy     clang-tidy with .clang-tidy over the compile database of
#                                    build/release/native (scripts/build.sh makes it); findings are errors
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

# Only our own files: generated sources and headers (under build/) and third-party headers are left out.
check_tidy() {
  local database=build/release/native
  if [ ! -f "$database/compile_commands.json" ]; then
    echo "check-native: no compile database in $database: run scripts/build.sh first" >&2
    return 1
  fi
  run-clang-tidy-19 -quiet -p "$database" -j "$(nproc)" \
    -header-filter="^$root/$native/" -exclude-header-filter="^$root/build/" \
    "^$root/$native/"
}

case "${1:-all}" in
  format) check_format ;;
  tidy) check_tidy ;;
  all) check_format && check_tidy ;;
  *) echo "usage: $0 [format | tidy]" >&2; exit 2 ;;
esac
