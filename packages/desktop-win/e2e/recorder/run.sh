#!/usr/bin/env bash
# Recorder end-to-end test: the client's recorder hook records from Chromium's fake microphone, with
# MediaRecorder and with the WebCodecs path WebKitGTK takes, and the files are checked as WebM/Opus.
set -euo pipefail
cd "$(dirname "$0")/../../../.."
exec npx vitest run --config packages/desktop-win/e2e/recorder/vitest.config.ts "$@"
