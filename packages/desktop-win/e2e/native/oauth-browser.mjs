// A stand-in for the user's web browser during a task tool's sign-in, started by the desktop as
// the default handler of http(s) addresses:
//   node oauth-browser.mjs LOG BACKEND_URL PROGRAM ADDRESS
// It opens the stand-in backend's page in the provider's place, presses "Allow" (submits the form
// as it is), follows the redirects to the app's quorvane:// return, and hands that link to the
// program as the browser's "open with Quorvane" would: a later launch with the link as argument.
// Each step is written to LOG as a line of JSON, the last one { done } or { error }.

import { spawn } from 'node:child_process';
import { appendFileSync } from 'node:fs';

const [log, backend, program, address] = process.argv.slice(2);
const note = (entry) => appendFileSync(log, `${JSON.stringify(entry)}\n`);

const ENTITIES = { '&amp;': '&', '&quot;': '"', '&#39;': "'", '&lt;': '<', '&gt;': '>' };
const decode = (text) => text.replace(/&(?:amp|quot|#39|lt|gt);/g, (entity) => ENTITIES[entity]);
const attribute = (tag, name) => {
  const found = new RegExp(`\\s${name}="([^"]*)"`).exec(tag);
  return found ? decode(found[1]) : null;
};

/** The GET form of the page and its named fields, as a browser would submit it. */
function submission(html, pageUrl) {
  const form = /<form\b[^>]*>/.exec(html)?.[0];
  if (!form || (attribute(form, 'method') ?? 'get').toLowerCase() !== 'get') throw new Error('no GET form on the page');
  const target = new URL(attribute(form, 'action') ?? '', pageUrl);
  for (const [input] of html.matchAll(/<input\b[^>]*>/g)) {
    const name = attribute(input, 'name');
    if (name !== null) target.searchParams.append(name, attribute(input, 'value') ?? '');
  }
  return target;
}

async function signIn() {
  note({ opened: address });
  // The provider's host is not reachable here; the stand-in names its page in the provider's place.
  const resolved = await fetch(`${backend}/__admin/oauth/page?url=${encodeURIComponent(address)}`);
  if (!resolved.ok) throw new Error(`no stand-in page for the address (${resolved.status})`);
  const { data } = await resolved.json();
  const page = await fetch(data.url);
  const html = await page.text();
  if (!page.ok) throw new Error(`the authorisation page answered ${page.status}`);
  note({ page: /<h1>([^<]*)<\/h1>/.exec(html)?.[1] ?? null });

  let next = submission(html, data.url).toString();
  for (let hop = 0; hop < 5; hop += 1) {
    if (!/^https?:/.test(next)) return next;
    const answer = await fetch(next, { redirect: 'manual' });
    const location = answer.headers.get('location');
    if (answer.status < 300 || answer.status > 399 || !location) throw new Error(`${next} answered ${answer.status}`);
    next = new URL(location, next).toString();
  }
  throw new Error('too many redirects');
}

try {
  const link = await signIn();
  const code = await new Promise((resolve, reject) => {
    const child = spawn(program, [link], { stdio: 'ignore' });
    child.once('error', reject);
    child.once('exit', (exitCode, signal) => resolve(signal ?? exitCode));
  });
  note({ done: { link, code } });
} catch (error) {
  note({ error: String(error) });
  process.exitCode = 1;
}
