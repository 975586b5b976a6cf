import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AdminClient, startLocalBackend, type LocalBackend } from '../src/index.js';
import { Api } from './support.js';

const folders: string[] = [];
const backends: LocalBackend[] = [];

async function start(stateFile: string) {
  const backend = await startLocalBackend({ admin: true, stateFile });
  backends.push(backend);
  return { backend, api: new Api(backend.url), admin: new AdminClient(backend.url) };
}

function stateFileIn(): string {
  const folder = mkdtempSync(join(tmpdir(), 'qv-state-file-'));
  folders.push(folder);
  return join(folder, 'state.json');
}

afterEach(async () => {
  for (const backend of backends.splice(0)) await backend.close();
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
  vi.restoreAllMocks();
});

describe('a state file', () => {
  it('keeps accounts, sessions and sent e-mails for the next start', async () => {
    const path = stateFileIn();
    const first = await start(path);
    const email = 'kept@example.com';
    await first.admin.seedUser({ email, password: 'pw-123' });
    const login = await first.api.post('/auth/login', { json: { email, password: 'pw-123' } });
    expect(login.status).toBe(200);
    const signUp = await first.api.post('/auth/register', {
      json: { email: 'unverified@example.com', password: 'pw-456' },
    });
    expect(signUp.status).toBeLessThan(300);
    await first.backend.close();

    const second = await start(path);
    const profile = await second.api.get('/api/account/profile', { token: login.body.token });
    expect(profile.status).toBe(200);
    expect(profile.body.data.email).toBe(email);
    const refreshed = await second.api.post('/auth/refresh', { json: { refreshToken: login.body.refreshToken } });
    expect(refreshed.status).toBe(200);
    expect((await second.api.post('/auth/login', { json: { email, password: 'pw-123' } })).status).toBe(200);
    // The verification e-mail of the first run still verifies the address.
    const [mail] = await second.admin.mails('unverified@example.com');
    expect(mail?.kind).toBe('email-verification');
    const verified = await second.api.get(`/auth/verify-email?token=${mail!.token}`);
    expect(verified.status).toBe(200);
  });

  it('that cannot be read is moved aside, said so, and the stand-in starts with no accounts', async () => {
    const path = stateFileIn();
    writeFileSync(path, '{"version": 1, "users": [');
    const warnings = vi.spyOn(console, 'error').mockReturnValue(undefined);
    const { api, admin } = await start(path);
    expect(warnings).toHaveBeenCalledWith(expect.stringContaining(`the state file ${path} could not be read`));
    const aside = readdirSync(join(path, '..')).filter((name) => name.startsWith('state.json.damaged-'));
    expect(aside).toHaveLength(1);
    expect(readFileSync(join(path, '..', aside[0]!), 'utf8')).toBe('{"version": 1, "users": [');
    await admin.seedUser({ email: 'fresh@example.com', password: 'pw' });
    expect((await api.post('/auth/login', { json: { email: 'fresh@example.com', password: 'pw' } })).status).toBe(200);
    expect(JSON.parse(readFileSync(path, 'utf8')).users).toHaveLength(1);
  });

  it('is written whole: no temporary file is left beside it', async () => {
    const path = stateFileIn();
    const { admin } = await start(path);
    await admin.seedUser({ email: 'whole@example.com', password: 'pw' });
    expect(existsSync(path)).toBe(true);
    expect(readdirSync(join(path, '..'))).toEqual(['state.json']);
  });
});
