import { describe, expect, it } from 'vitest';
import { useClientHarness } from './harness/index.js';

const e2e = useClientHarness();

describe('browser harness', () => {
  it('loads the built client with the shell double and round-trips commands and events', async () => {
    const { page, calls } = await e2e.openApp();
    await page.goto(e2e.appUrl);
    await page.locator('#root > *').first().waitFor();

    // The shell's interface is in place before the client runs.
    expect(await page.evaluate(() => typeof window.__QUORVANE__?.transformCallback)).toBe('function');

    const email = 'harness@example.com';
    const { token, refreshToken } = await e2e.admin.seedUser({ email, password: 'harness-password' });
    const pair = JSON.stringify({ accessToken: token, refreshToken });
    const stored = await page.evaluate(async (text) => {
      const shell = window.__QUORVANE__!;
      await shell.invoke('save_auth_token', { token: text });
      return shell.invoke('load_auth_token');
    }, pair);
    expect(stored).toBe(pair);
    expect(calls).toEqual(
      expect.arrayContaining([
        { cmd: 'save_auth_token', args: { token: pair } },
        { cmd: 'load_auth_token', args: {} },
      ]),
    );

    // The session survives a reload, as the native store survives a restart.
    await page.reload();
    expect(await page.evaluate(() => window.__QUORVANE_TEST__!.session())).toBe(pair);

    // A shell event reaches a listener registered the way the client's shell-api registers one.
    const delivered = page.evaluate(
      () =>
        new Promise<unknown>((resolve) => {
          const shell = window.__QUORVANE__!;
          const handler = shell.transformCallback((event) => resolve(event));
          void shell.invoke('plugin:event|listen', {
            event: 'oauth://deep-link',
            target: { kind: 'Any' },
            handler,
          });
        }),
    );
    await page.waitForFunction(() => window.__QUORVANE_TEST__!.listenedEvents().includes('oauth://deep-link'));
    await page.evaluate(() =>
      window.__QUORVANE_TEST__!.emit('oauth://deep-link', 'quorvane://oauth/asana/done?status=ok'),
    );
    expect(await delivered).toMatchObject({
      event: 'oauth://deep-link',
      payload: 'quorvane://oauth/asana/done?status=ok',
    });

    // The page reaches the stand-in across origins with the stored token and the client header.
    const profile = await page.evaluate(async (accessToken) => {
      const response = await fetch('http://127.0.0.1:47831/api/account/profile', {
        headers: { authorization: `Bearer ${accessToken}`, 'x-quorvane-client': 'desktop-win' },
      });
      return { status: response.status, body: (await response.json()) as { data: { email: string } } };
    }, token);
    expect(profile).toMatchObject({ status: 200, body: { data: { email } } });
    const seen = (await e2e.admin.requests()).filter((entry) => entry.path === '/api/account/profile');
    expect(seen).toContainEqual(
      expect.objectContaining({
        status: 200,
        client: 'desktop-win',
        authorized: true,
        origin: new URL(e2e.appUrl).origin,
      }),
    );

    const shot = await e2e.screenshot(page, 'harness');
    expect(shot).toMatch(/build\/e2e-artifacts\/harness\.png$/);
  });
});
