// A small WebDriver client for the real program: starts WebKitWebDriver, opens a session that
// launches the program (through a wrapper that records its process id and exit code), and gives
// the calls the end-to-end tests use. No dependencies beyond Node's own modules.
//
// Each session runs with a private data folder (XDG data, config and cache folders, and no session
// bus, so no keyring either): the session file and its key are the test's own. restart() starts the
// program again on the same folder, as a user quitting and coming back.

import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { APP_ID, ARTIFACTS_DIR } from './paths.mjs';
import { visibleWindows, windowGeometry } from './x11.mjs';

/** The key WebDriver answers element references under. */
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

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

/**
 * Polls `check` until it returns a truthy value or `timeoutMs` passes. The bound only ends a wait
 * that has failed, so it is generous: a loaded two-core machine takes many times a quiet one's time.
 */
export async function waitFor(check, { timeoutMs = 60000, intervalMs = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

/** Locates the button whose visible text is `name` (CSS cannot match text). */
export function buttonNamed(name) {
  return { xpath: `//button[normalize-space()=${JSON.stringify(name)}]` };
}

/** `pid` and every process below it. */
function processTree(pid) {
  const tree = [pid];
  for (let at = 0; at < tree.length; at++) {
    try {
      tree.push(
        ...execFileSync('pgrep', ['-P', String(tree[at])], { encoding: 'utf8' })
          .trim()
          .split('\n')
          .map(Number),
      );
    } catch {
      // pgrep exits with 1 when the process has no children.
    }
  }
  return tree;
}

/** Whether `pid` has ended (a zombie that nobody has reaped yet counts as ended). */
function hasEnded(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ').at(-1).startsWith('Z');
  } catch {
    return true;
  }
}

/** A locator is a CSS selector or `{ xpath }`. */
function strategy(locator) {
  return typeof locator === 'string'
    ? { using: 'css selector', value: locator }
    : { using: 'xpath', value: locator.xpath };
}

/** The environment that keeps the program's files inside `dataHome`. */
export function privateEnvironment(dataHome) {
  return {
    XDG_DATA_HOME: join(dataHome, 'data'),
    XDG_CONFIG_HOME: join(dataHome, 'config'),
    XDG_CACHE_HOME: join(dataHome, 'cache'),
    // The single-instance socket: one instance per session's folder, never another test's.
    XDG_RUNTIME_DIR: join(dataHome, 'runtime'),
    // A fresh folder has no shader cache to reuse, and web processes outliving the program for a
    // moment would still be writing one while the folder is removed.
    MESA_SHADER_CACHE_DISABLE: 'true',
    // No session bus: no Secret Service, so the session key lands in the key file beside the session.
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(dataHome, 'no-session-bus')}`,
    // No sound server either, and none started on demand: a test that wants one passes its own.
    PULSE_SERVER: `unix:${join(dataHome, 'no-sound-server')}`,
  };
}

export class ProgramSession {
  /**
   * Starts the driver and a session running `program` with `args` (plus --automation); `env` adds
   * to or overrides the private environment. `dataHome` shares a data folder made earlier; by
   * default the session makes its own and removes it in stop().
   */
  static async start(program, { args = [], env = {}, dataHome } = {}) {
    if (!process.env.DISPLAY) throw new Error('needs an X display: run under scripts/with-display.sh');
    const session = new ProgramSession();
    session.program = program;
    session.args = args;
    session.state = mkdtempSync(join(tmpdir(), 'qv-e2e-'));
    session.ownsDataHome = dataHome === undefined;
    session.dataHome = dataHome ?? mkdtempSync(join(tmpdir(), 'qv-e2e-data-'));
    session.env = { ...privateEnvironment(session.dataHome), ...env };
    mkdirSync(join(session.dataHome, 'runtime'), { recursive: true, mode: 0o700 });

    try {
      session.port = await freePort();
      session.driver = spawn('WebKitWebDriver', [`--port=${session.port}`], { stdio: ['ignore', 'ignore', 'pipe'] });
      session.driverLog = '';
      session.driver.stderr.on('data', (chunk) => (session.driverLog += chunk));
      await waitFor(
        async () => {
          try {
            const status = await fetch(`http://127.0.0.1:${session.port}/status`);
            return status.ok;
          } catch {
            return false;
          }
        },
        { what: 'WebKitWebDriver' },
      );
      await session.launch();
    } catch (error) {
      await session.stop(); // the caller has no session to stop
      throw error;
    }
    return session;
  }

  /** Opens a WebDriver session, which makes the driver start the program (again) through the wrapper. */
  async launch() {
    for (const file of ['pid', 'status', 'stdout', 'stderr']) rmSync(join(this.state, file), { force: true });
    // The driver starts the "browser" itself; this wrapper lets the test see its pid and exit code.
    const wrapper = join(this.state, 'program.sh');
    const quote = (text) => `'${String(text).replaceAll("'", "'\\''")}'`;
    const exports = Object.entries(this.env)
      .map(([name, value]) => `export ${name}=${quote(value)}\n`)
      .join('');
    writeFileSync(
      wrapper,
      `#!/bin/sh\n${exports}${quote(this.program)} "$@" >${quote(join(this.state, 'stdout'))} ` +
        `2>${quote(join(this.state, 'stderr'))} &\n` +
        `child=$!\necho $child > ${quote(join(this.state, 'pid'))}\n` +
        `wait $child\necho $? > ${quote(join(this.state, 'status'))}\n`,
    );
    chmodSync(wrapper, 0o755);

    // The driver waits for a program that ended at once without limit: watch its exit as well.
    let watching;
    const ended = new Promise((_resolve, reject) => {
      watching = setInterval(() => {
        if (this.exitCode() !== null) reject(new Error(`the program ended with ${this.exitCode()} before its session`));
      }, 100);
    });
    let created;
    try {
      const opened = this.request('POST', '/session', {
        capabilities: {
          alwaysMatch: {
            'webkitgtk:browserOptions': { binary: wrapper, args: ['--automation', ...this.args] },
          },
        },
      });
      created = await Promise.race([opened, ended]);
    } catch (error) {
      throw new Error(`${error.message}\ndriver: ${this.driverLog}\nprogram: ${this.stderr()}`, { cause: error });
    } finally {
      clearInterval(watching);
    }
    this.id = created.sessionId;
    this.pid = Number(readFileSync(join(this.state, 'pid'), 'utf8'));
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

  /** Loads `url` in the main web view and waits for the load to finish. */
  navigate(url) {
    return this.request('POST', `/session/${this.id}/url`, { url });
  }

  windowRect() {
    return this.request('GET', `/session/${this.id}/window/rect`);
  }

  /**
   * The WebDriver reference of the first element `locator` matches. The page may still be rendering
   * what the last step asked for (a list that loads, a popover that opens): a missing element is
   * looked for again until the wait's bound, then the driver's "no such element" is thrown.
   */
  async find(locator) {
    let missing;
    const found = await waitFor(
      async () => {
        try {
          return await this.request('POST', `/session/${this.id}/element`, strategy(locator));
        } catch (error) {
          if (!error.message.includes('"no such element"')) throw error;
          missing = error;
          return undefined;
        }
      },
      { what: `an element matching ${JSON.stringify(locator)}` },
    ).catch((error) => {
      // Past the bound, the driver's own answer says best what was missing.
      throw missing && error.message.startsWith('timed out') ? missing : error;
    });
    return found[ELEMENT];
  }

  /** Clicks the element as a user would (scrolled into view, through real pointer events). */
  async click(locator) {
    // Something may lie over the element for a while (a closing dialog keeps its clicks for a
    // moment): the click waits until the element itself takes it, within the wait's bound.
    let intercepted;
    await waitFor(
      async () => {
        const element = await this.find(locator);
        try {
          await this.request('POST', `/session/${this.id}/element/${element}/click`, {});
          return true;
        } catch (error) {
          if (!error.message.includes('"element click intercepted"')) throw error;
          intercepted = error;
          return false;
        }
      },
      { what: `a click on ${JSON.stringify(locator)}` },
    ).catch((error) => {
      throw intercepted && error.message.startsWith('timed out') ? intercepted : error;
    });
  }

  /** Types `text` into the element with real key events. */
  async type(locator, text) {
    const element = await this.find(locator);
    await this.request('POST', `/session/${this.id}/element/${element}/value`, { text });
  }

  async clear(locator) {
    const element = await this.find(locator);
    await this.request('POST', `/session/${this.id}/element/${element}/clear`, {});
  }

  /**
   * Replaces the text of the field `selector` (CSS) with `text`, until the field holds exactly that:
   * a field that has only just shown can still be given its first value after the clear, and typing
   * then adds to it.
   */
  async replaceText(selector, text) {
    await waitFor(
      async () => {
        await this.clear(selector);
        await this.type(selector, text);
        return (await this.execute('return document.querySelector(arguments[0]).value', [selector])) === text;
      },
      { intervalMs: 500, what: `the field ${selector} to hold "${text}"` },
    );
  }

  /** Clicks a control that closes the window, as a user quitting; answers the program's exit code. */
  async quitWith(locator) {
    // The window may be gone before the driver answers for the click: the driver then says "no such
    // window", or, while the window is being torn down, gives an "unknown error" with no text. A
    // click failure counts only when the program does not end after it.
    const failure = await this.click(locator).then(
      () => null,
      (error) => error,
    );
    try {
      await waitFor(() => this.exitCode() !== null, { what: 'the program to end' });
    } catch (error) {
      throw failure ?? error;
    }
    return this.exitCode();
  }

  /** Waits until an element matches the CSS `selector`. */
  waitForSelector(selector, options = {}) {
    return waitFor(() => this.execute('return document.querySelector(arguments[0]) !== null', [selector]), {
      what: `an element matching ${selector}`,
      ...options,
    });
  }

  /**
   * Waits for the sign-in card at its own window size: the card resizes the window as it mounts,
   * and a click while the layout moves can miss its button.
   */
  async waitForSignInCard() {
    await this.waitForSelector('#auth-email');
    await waitFor(() => this.execute('return window.innerWidth === 580 && window.innerHeight === 720'), {
      what: 'the sign-in card at its window size',
    });
  }

  /** Waits until the page shows `text`. */
  waitForText(text, options = {}) {
    return waitFor(() => this.execute('return document.body?.innerText.includes(arguments[0]) ?? false', [text]), {
      what: `the text "${text}"`,
      ...options,
    });
  }

  /**
   * Saves what the program's window shows on the X screen as build/e2e-artifacts/native-<name>.png;
   * answers the path. Read from the screen, not through WebDriver's snapshot: that one leaves out
   * what the view has not composited (a scrolled list, a toast), and without accelerated compositing
   * it never answers.
   */
  async screenshot(name) {
    // The settled screen, not a fade half-way through (endless animations such as spinners aside),
    // and painted: right after a navigation the view may not have drawn its first frame yet.
    await this.executeAsync(
      `const done = arguments[arguments.length - 1];
       const ending = document.getAnimations()
         .filter((animation) => animation.effect?.getTiming().iterations !== Infinity);
       const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => done()));
       Promise.all(ending.map((animation) => animation.finished)).then(painted, painted);`,
    );
    const { x, y, width, height } = await this.#viewWindowGeometry();
    mkdirSync(ARTIFACTS_DIR, { recursive: true });
    const path = join(ARTIFACTS_DIR, `native-${name}.png`);
    execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', path]);
    return path;
  }

  /**
   * Where the driven view's toplevel lies on the screen: the visible window of the view's size
   * that the program shows (started by the driver, or further down, by an opener the driver ran).
   */
  async #viewWindowGeometry() {
    const rect = await this.windowRect();
    const geometryOf = (id) => {
      try {
        return windowGeometry(id);
      } catch {
        return undefined; // gone between the search and the look
      }
    };
    return waitFor(
      () =>
        processTree(this.pid)
          .flatMap((pid) => visibleWindows(pid))
          .map(geometryOf)
          .find((window) => window?.width === rect.width && window?.height === rect.height),
      { what: `the program's ${rect.width} x ${rect.height} window on the screen` },
    );
  }

  /** Where the program keeps the signed-in session (encrypted). */
  get sessionFilePath() {
    return join(this.env.XDG_DATA_HOME, APP_ID, 'auth-token.bin');
  }

  /** The session file's bytes, or null while there is none. */
  sessionFile() {
    return existsSync(this.sessionFilePath) ? readFileSync(this.sessionFilePath) : null;
  }

  /** Seconds on the recording clock of the orb that stops the recording (in either layout). */
  async recordingClockSeconds() {
    const shown = await this.execute(
      `return document.querySelector('button[aria-label="Stop recording"]')?.textContent.trim() ?? ''`,
    );
    const [minutes, seconds] = shown.split(':').map(Number);
    return minutes * 60 + seconds;
  }

  /**
   * Kills the program's web processes (SIGKILL, as a crash ends them) and waits until the program
   * has seen them end. WebDriver's session ends with the web process it drove.
   */
  async killWebProcess() {
    const web = this.childProcesses('WebKitWebProcess');
    if (web.length === 0) throw new Error('no web process found');
    const ends = () => this.stderr().split('the web process ended').length;
    const endsBefore = ends();
    for (const pid of web) process.kill(Number(pid), 'SIGKILL');
    await waitFor(() => ends() > endsBefore, { what: 'the program to see its web process end' });
  }

  /** The program's child processes whose program file is named `name` (WebKit's helpers). */
  childProcesses(name) {
    let children;
    try {
      children = execFileSync('pgrep', ['-P', String(this.pid)], { encoding: 'utf8' })
        .trim()
        .split('\n');
    } catch {
      return []; // pgrep exits with 1 when the process has no children
    }
    return children.filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0].endsWith(name);
      } catch {
        return false; // ended meanwhile
      }
    });
  }

  /**
   * Kills the program's network process (SIGKILL) and waits until it is gone. The web process and
   * its page go on; WebKit starts another network process when one is needed.
   */
  async killNetworkProcess() {
    const network = this.childProcesses('WebKitNetworkProcess');
    if (network.length === 0) throw new Error('no network process found');
    for (const pid of network) process.kill(Number(pid), 'SIGKILL');
    const ended = (pid) => {
      try {
        return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].startsWith('Z'); // not reaped yet
      } catch {
        return true;
      }
    };
    await waitFor(() => network.every(ended), { what: 'the network process to end' });
  }

  /** The program's exit code once it has ended, or null while it runs. */
  exitCode() {
    const file = join(this.state, 'status');
    return existsSync(file) ? Number(readFileSync(file, 'utf8')) : null;
  }

  /** The standard error of the current run. */
  stderr() {
    return this.#output('stderr');
  }

  /** The standard output of the current run. */
  stdout() {
    return this.#output('stdout');
  }

  #output(name) {
    const file = join(this.state, name);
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

  /**
   * Ends WebDriver's part but leaves the program running. While a session drives the page, WebKit
   * itself answers the page's permission requests (getUserMedia is granted); without one, the
   * program's own policy decides. Afterwards only X input and the program's output reach it.
   */
  async detachDriver() {
    this.id = null;
    await this.#stopDriver();
  }

  async #stopDriver() {
    const driver = this.driver;
    if (!driver || driver.exitCode !== null || driver.signalCode !== null) return;
    const exited = new Promise((resolve) => driver.once('exit', resolve));
    driver.kill('SIGTERM');
    await exited;
  }

  /** Closes the program if it still runs and starts it again on the same data folder. */
  async restart() {
    if (this.exitCode() === null) {
      await this.close();
    } else if (this.id) {
      // The program ended by itself; only the driver's session is left to end.
      const id = this.id;
      this.id = null;
      await this.request('DELETE', `/session/${id}`).catch(() => {});
    }
    await this.launch();
  }

  /** Stops whatever is still running and removes the session's files. */
  async stop() {
    // Its web processes outlive a killed program for a while, writing caches into its folders: on
    // a loaded machine for longer than the removal's retries waited.
    const processes = this.pid && this.exitCode() === null ? processTree(this.pid) : [];
    // Closing lets the program end its web processes; killing it is the fallback.
    if (this.id && this.exitCode() === null) await this.close().catch(() => {});
    if (this.pid && this.exitCode() === null) {
      try {
        process.kill(this.pid, 'SIGKILL');
      } catch {
        // The program has ended already.
      }
      // The wrapper writes the exit status into the session's folder once the program has ended.
      await waitFor(() => this.exitCode() !== null, { what: 'the killed program to end' }).catch(() => {});
    }
    await this.#stopDriver();
    await waitFor(() => processes.every(hasEnded), { what: "the program's processes to end" }).catch(() => {});
    const removal = { recursive: true, force: true, maxRetries: 20, retryDelay: 50 };
    rmSync(this.state, removal);
    if (this.ownsDataHome) rmSync(this.dataHome, removal);
  }
}
