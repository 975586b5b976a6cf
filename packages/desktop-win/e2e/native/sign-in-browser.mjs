// The user's default browser during a task tool's sign-in: oauth-browser.mjs, made the handler of
// http(s) addresses in a test's own desktop folders (its XDG data and config folders).

import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { BACKEND_URL, PROGRAM } from './paths.mjs';

const BROWSER = fileURLToPath(new URL('./oauth-browser.mjs', import.meta.url));

/**
 * Installs the browser for the program whose data folder is `dataHome`; `steps()` answers what it
 * has done so far, one entry per line of its log (the last one { done } or { error }).
 */
export function installSignInBrowser(dataHome) {
  const log = join(dataHome, 'browser.log');
  const launcher = join(dataHome, 'oauth-browser.sh');
  const quote = (text) => `'${String(text).replaceAll("'", "'\\''")}'`;
  writeFileSync(
    launcher,
    `#!/bin/sh\nexec ${[process.execPath, BROWSER, log, BACKEND_URL, PROGRAM].map(quote).join(' ')} "$1"\n`,
  );
  chmodSync(launcher, 0o755);
  const schemes = ['http', 'https'].map((scheme) => `x-scheme-handler/${scheme}`);
  mkdirSync(join(dataHome, 'data', 'applications'), { recursive: true });
  writeFileSync(
    join(dataHome, 'data', 'applications', 'qv-e2e-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Sign-in browser\nExec=${launcher} %u\nNoDisplay=true\n` +
      `MimeType=${schemes.join(';')};\n`,
  );
  mkdirSync(join(dataHome, 'config'), { recursive: true });
  writeFileSync(
    join(dataHome, 'config', 'mimeapps.list'),
    `[Default Applications]\n${schemes.map((type) => `${type}=qv-e2e-browser.desktop`).join('\n')}\n`,
  );
  const steps = () =>
    existsSync(log)
      ? readFileSync(log, 'utf8')
          .trim()
          .split('\n')
          .filter(Boolean)
          .map((line) => JSON.parse(line))
      : [];
  return { steps };
}
