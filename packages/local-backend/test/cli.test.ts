import { spawn, type ChildProcess } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';
import { within } from './support.js';

const PACKAGE_DIR = fileURLToPath(new URL('..', import.meta.url));
const CLI = fileURLToPath(new URL('../src/cli.ts', import.meta.url));
const children: ChildProcess[] = [];

function run(args: string[]): ChildProcess {
  const child = spawn(process.execPath, ['--import', 'tsx', CLI, ...args], {
    cwd: PACKAGE_DIR,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  children.push(child);
  return child;
}

function firstLine(child: ChildProcess, stream: 'stdout' | 'stderr'): Promise<string> {
  return new Promise((resolve) => {
    let text = '';
    child[stream]!.setEncoding('utf8');
    child[stream]!.on('data', (chunk: string) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.split('\n')[0]!);
    });
  });
}

afterEach(() => {
  for (const child of children.splice(0)) if (child.exitCode === null) child.kill('SIGKILL');
});

describe('command line', () => {
  it('prints where it listens, serves with admin on, and stops on SIGTERM', async () => {
    const child = run(['--port', '0', '--quiet']);
    const line = await within(60_000, firstLine(child, 'stdout'), 'the listening line');
    const match = /^local-backend listening on (http:\/\/127\.0\.0\.1:(\d+))$/.exec(line);
    expect(match).not.toBeNull();
    const response = await fetch(`${match![1]}/__admin/mails`);
    expect(response.status).toBe(200);
    child.kill('SIGTERM');
    const [code] = await within(60_000, once(child, 'exit'), 'the exit');
    expect(code).toBe(0);
  });

  it('refuses a port that is not a number', async () => {
    const child = run(['--port', 'eighty']);
    const line = await within(60_000, firstLine(child, 'stderr'), 'the error line');
    expect(line).toBe('local-backend: --port must be a whole number');
    const [code] = await within(60_000, once(child, 'exit'), 'the exit');
    expect(code).toBe(2);
  });
});
