#!/usr/bin/env bash
# Browser end-to-end tests: the built client in Chromium, with the shell double and the stand-in
# backend. Expects the e2e build (scripts/build.sh --e2e); builds just the web client when it is
# missing. QUORVANE_E2E_DIST points at another build.
set -euo pipefail
cd "$(dirname "$0")/../../../.."
root=$(pwd)

dist=${QUORVANE_E2E_DIST:-$root/build/e2e/dist}
if [ ! -f "$dist/index.html" ]; then
  echo "browser e2e: no client in $dist; building the web client for http://127.0.0.1:47831"
  for package in api-contracts shared-ui; do
    [ -f "packages/$package/package.json" ] && npm run build --if-present --silent -w "packages/$package"
  done
  QUORVANE_BACKEND_ORIGIN=http://127.0.0.1:47831 \
    npm run build -w @quorvane/desktop-win -- --outDir "$dist" --emptyOutDir --logLevel warn
fi

exec npx vitest run --config packages/desktop-win/e2e/browser/vitest.config.ts "$@"
