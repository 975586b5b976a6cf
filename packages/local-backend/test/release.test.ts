import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { get } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { Api, useBackend } from './support.js';

// A throw-away certificate for 127.0.0.1: the updater accepts the feed over HTTPS only.
const dir = mkdtempSync(join(tmpdir(), 'local-backend-tls-'));
execFileSync(
  'openssl',
  [
    'req',
    '-x509',
    '-newkey',
    'ec',
    '-pkeyopt',
    'ec_paramgen_curve:prime256v1',
    '-nodes',
    '-keyout',
    join(dir, 'key.pem'),
    '-out',
    join(dir, 'cert.pem'),
    '-days',
    '1',
    '-subj',
    '/CN=127.0.0.1',
    '-addext',
    'subjectAltName=IP:127.0.0.1',
  ],
  { stdio: 'ignore' },
);
const cert = readFileSync(join(dir, 'cert.pem'));
const key = readFileSync(join(dir, 'key.pem'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const MANIFEST = {
  version: '1.0.4',
  notes: 'Fixes',
  pub_date: '2026-03-01T00:00:00Z',
  platforms: {
    'linux-x86_64': {
      signature: 'dW50cnVzdGVkIGNvbW1lbnQ=',
      url: 'https://127.0.0.1/desktop/quorvane-1.0.4',
    },
  },
};

const t = useBackend({ https: { key, cert }, releaseManifest: MANIFEST });

function fetchTls(url: string, ca?: Buffer): Promise<{ status: number; body: string }> {
  return new Promise((resolve, reject) => {
    get(url, ca ? { ca } : {}, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (chunk: string) => (body += chunk));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, body }));
    }).on('error', reject);
  });
}

describe('release feed', () => {
  it('serves the configured manifest as is over TLS, beside the plain listener', async () => {
    expect(t.backend.httpsUrl).toMatch(/^https:\/\/127\.0\.0\.1:\d+$/);
    const feed = await fetchTls(`${t.backend.httpsUrl}/desktop/latest.json`, cert);
    expect(feed.status).toBe(200);
    expect(JSON.parse(feed.body)).toEqual(MANIFEST);
    expect((await t.api.get('/desktop/latest.json')).body).toEqual(MANIFEST);
  });

  it('is refused by a client that does not trust the certificate', async () => {
    await expect(fetchTls(`${t.backend.httpsUrl}/desktop/latest.json`)).rejects.toThrow(/self-signed|certificate/i);
  });

  it('answers 404 while no release is published', async () => {
    await t.admin.setRelease(null);
    const feed = await fetchTls(`${t.backend.httpsUrl}/desktop/latest.json`, cert);
    expect(feed.status).toBe(404);
    expect(JSON.parse(feed.body).error.code).toBe('NO_RELEASE');
    await t.admin.setRelease(MANIFEST);
  });
});

describe('release feed by default', () => {
  const plain = useBackend();

  it('publishes nothing', async () => {
    expect((await new Api(plain.backend.url).get('/desktop/latest.json')).status).toBe(404);
  });
});

describe('release feed from a folder', () => {
  const folder = mkdtempSync(join(tmpdir(), 'local-backend-release-'));
  afterAll(() => rmSync(folder, { recursive: true, force: true }));
  const served = useBackend({ releaseDir: folder });
  const api = () => new Api(served.backend.url);

  it('publishes nothing until the folder holds a manifest, then serves it and its files', async () => {
    expect((await api().get('/desktop/latest.json')).status).toBe(404);
    const program = Buffer.from([0x7f, 0x45, 0x4c, 0x46, 0x00, 0xff, 0x0a]);
    writeFileSync(join(folder, 'quorvane-1.0.4'), program);
    writeFileSync(join(folder, 'latest.json'), JSON.stringify(MANIFEST));

    expect((await api().get('/desktop/latest.json')).body).toEqual(MANIFEST);
    const file = await fetch(`${served.backend.url}/desktop/releases/quorvane-1.0.4`);
    expect(file.status).toBe(200);
    expect(file.headers.get('content-type')).toBe('application/octet-stream');
    expect(Buffer.from(await file.arrayBuffer())).toEqual(program);
  });

  it('serves nothing outside the folder or hidden in it', async () => {
    mkdirSync(join(folder, 'inner'), { recursive: true });
    writeFileSync(join(folder, 'inner', 'x'), 'x');
    writeFileSync(join(folder, '.hidden'), 'secret');
    for (const name of ['..%2Fpackage.json', '.hidden', 'inner', 'inner%2Fx', 'missing', '%2Fetc%2Fpasswd']) {
      expect((await api().get(`/desktop/releases/${name}`)).status, name).toBe(404);
    }
  });
});
