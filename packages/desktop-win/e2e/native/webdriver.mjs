// A small WebDriver client for the real program: starts WebKitWebDriver, opens a session that
// launches the program (through a wrapper that records its process id and exit code), and gives
// the calls the end-to-end tests use. No dependencies beyond Node's own modules.

import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Polls `check` until it returns a truthy value or `timeoutMs` passes. */
export async function waitFor(check, { timeoutMs = 10000, intervalMs = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

export class ProgramSession {
  /** Starts the driver and a session running `program` with `args` (plus --automation). */
  static async start(program, { args = [], env = {} } = {}) {
    if (!process.env.DISPLAY) throw new Error('needs an X display: run under scripts/with-display.sh');
    const session = new ProgramSession();
    session.state = mkdtempSync(join(tmpdir(), 'qv-e2e-'));
    // The driver starts the "browser" itself; this wrapper lets the test see its pid and exit code.
    const wrapper = join(session.state, 'program.sh');
    const quote = (text) => `'${String(text).replaceAll("'", "'\\''")}'`;
    const exports = Object.entries(env).map(([name, value]) => `export ${name}=${quote(value)}\n`).join('');
    writeFileSync(
      wrapper,
      `#!/bin/sh\n${exports}${quote(program)} "$@" 2>${quote(join(session.state, 'stderr'))} &\n` +
        `child=$!\necho $child > ${quote(join(session.state, 'pid'))}\n` +
        `wait $child\necho $? > ${quote(join(session.state, 'status'))}\n`,
    );
    chmodSync(wrapper, 0o755);

    session.port = await freePort();
    session.driver = spawn('WebKitWebDriver', [`--port=${session.port}`], { stdio: ['ignore', 'ignore', 'pipe'] });
    session.driverLog = '';
    session.driver.stderr.on('data', (chunk) => (session.driverLog += chunk));
    await waitFor(async () => {
      try {
        const status = await fetch(`http://127.0.0.1:${session.port}/status`);
        return status.ok;
      } catch {
        return false;
      }
    }, { what: 'WebKitWebDriver' });

    const created = await session.request('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: wrapper, args: ['--automation', ...args] },
        },
      },
    });
    session.id = created.sessionId;
    session.pid = Number(readFileSync(join(session.state, 'pid'), 'utf8'));
    return session;
  }

  async request(method, path, body) {
    const response = await fetch(`http://127.0.0.1:${this.port}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(reply.value)}`);
    return reply.value;
  }

  /** Runs `script` (a function body) in the page; returns its value. */
  execute(script, args = []) {
    return this.request('POST', `/session/${this.id}/execute/sync`, { script, args });
  }

  /** Runs `script` in the page; it ends by calling its last argument with the value. */
  executeAsync(script, args = []) {
    return this.request('POST', `/session/${this.id}/execute/async`, { script, args });
  }

  windowRect() {
    return this.request('GET', `/session/${this.id}/window/rect`);
  }

  /** The program's exit code once it has ended, or null while it runs. */
  exitCode() {
    const file = join(this.state, 'status');
    return existsSync(file) ? Number(readFileSync(file, 'utf8')) : null;
  }

  stderr() {
    const file = join(this.state, 'stderr');
    return existsSync(file) ? readFileSync(file, 'utf8') : '';
  }

  /** Ends the session (the driver closes the program's web view), then waits for the program. */
  async close() {
    if (this.id) {
      const id = this.id;
      this.id = null;
      await this.request('DELETE', `/session/${id}`);
    }
    return waitFor(() => this.exitCode() !== null, { what: 'the program to end' }).then(() => this.exitCode());
  }

  /** Stops whatever is still running and removes the session's files. */
  async stop() {
    if (this.pid && this.exitCode() === null) {
      try {
        process.kill(this.pid, 'SIGKILL');
      } catch {}
    }
    if (this.driver && this.driver.exitCode === null) {
      this.driver.kill('SIGTERM');
      await new Promise((resolve) => this.driver.once('exit', resolve));
    }
    rmSync(this.state, { recursive: true, force: true });
  }
}
