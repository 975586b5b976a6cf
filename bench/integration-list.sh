#!/usr/bin/env bash
# Times mapping the integration status answer (nine tools, 500 saved destinations each) into the
# client's list and rendering it with React into a jsdom document. Goal: below one frame (16 ms).
# Usage: bench/integration-list.sh [extra vitest bench flags]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/packages/desktop-win"
exec npx vitest bench --run --config "$root/bench/integration-list/vitest.config.mts" "$@"
