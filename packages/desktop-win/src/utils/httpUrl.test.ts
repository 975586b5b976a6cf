import { describe, expect, it } from 'vitest';
import { httpUrlOrNull } from './httpUrl';

describe('httpUrlOrNull', () => {
  it.each([
    ['https://app.asana.com/-/oauth_authorize?state=1', true],
    ['HTTP://127.0.0.1:47831/oauth/linear/authorize', true],
    ['javascript:alert(1)', false],
    [' javascript:alert(1)', false],
    ['JaVaScRiPt:fetch("x")', false],
    ['data:text/html,<script>1</script>', false],
    ['quorvane://oauth/asana/done?status=ok', false],
    ['file:///etc/passwd', false],
    ['/auth/asana', false],
    ['', false],
  ])('%s → allowed %s', (value, allowed) => {
    expect(httpUrlOrNull(value)).toBe(allowed ? value : null);
  });

  it('refuses values that are not text', () => {
    for (const value of [undefined, null, 42, { href: 'https://x.example' }]) expect(httpUrlOrNull(value)).toBeNull();
  });
});
