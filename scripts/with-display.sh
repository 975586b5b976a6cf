#!/usr/bin/env bash
# Runs a command on a private headless display (Xvfb + openbox), whatever $DISPLAY says.
set -euo pipefail
source "$(dirname "$0")/lib/display.sh"
start_headless_display
"$@"
