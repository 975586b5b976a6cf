// Runs the native end-to-end test files one after another, each against a fresh stand-in backend
// on the port the e2e build calls (the port is fixed, so files never run side by side).
//   scripts/with-display.sh node packages/desktop-win/e2e/native/run.mjs [file.test.mjs ...]
// Without files it runs every *.test.mjs beside it. QV_PROGRAM names the program to drive
// (default: build/e2e/bin/quorvane from scripts/build.sh --e2e).

import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startBackend } from './backend.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
// A file is named by its path, or by its bare name in this folder.
const located = (file) => (existsSync(file) ? resolve(file) : resolve(here, file));
const files =
  process.argv.length > 2
    ? process.argv.slice(2).map(located)
    : readdirSync(here)
        .filter((name) => name.endsWith('.test.mjs'))
        .sort()
        .map(located);

function runTestFile(file, releaseDir) {
  return new Promise((done) => {
    const child = spawn(process.execPath, ['--test', '--test-reporter=spec', file], {
      stdio: 'inherit',
      env: { ...process.env, QV_RELEASE_DIR: releaseDir },
    });
    child.once('exit', (code, signal) => done(signal ? 1 : code));
  });
}

let failed = 0;
for (const file of files) {
  // The backend's request log (never tokens or passwords) is shown only when it can explain a failure.
  const requests = [];
  // Empty: no feed (404) until a test writes one there (QV_RELEASE_DIR).
  const releaseDir = mkdtempSync(join(tmpdir(), 'qv-e2e-release-'));
  const backend = await startBackend({ log: (line) => requests.push(line), releaseDir });
  let code;
  try {
    code = await runTestFile(file, releaseDir);
  } finally {
    await backend.close();
    rmSync(releaseDir, { recursive: true, force: true });
  }
  if (code !== 0) {
    failed += 1;
    console.log(`\nbackend requests during ${file}:\n${requests.map((line) => `  ${line}`).join('\n')}`);
  }
}
process.exitCode = failed === 0 ? 0 : 1;
