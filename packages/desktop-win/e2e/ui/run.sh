#!/usr/bin/env bash
# Title bar and toasts end-to-end test: the client's real window controls, toast stack and style sheet
# on a preview page in Chromium, under the shell's content policy, with a recording stand-in shell.
set -euo pipefail
cd "$(dirname "$0")/../../../.."
exec npx vitest run --config packages/desktop-win/e2e/ui/vitest.config.ts "$@"
