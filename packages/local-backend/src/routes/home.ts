/**
 * The index page: what this server is, and the sign-ins and tool authorisations waiting for a click
 * (the client hands out the providers' real addresses, which lead nowhere on this machine). With the
 * admin endpoints on, it also lists the e-mails that were "sent".
 */
import type { Handler } from '../http/context.js';
import { html } from '../http/reply.js';
import type { RouteDef } from '../http/router.js';
import { h, page } from '../pages/html.js';
import { IDENTITY_PROVIDERS, TOOLS } from '../tools.js';

const home: Handler = (ctx) => {
  const { state, options } = ctx.app;
  const pending = state.oauth.pending().map(({ state: flowState, flow }) => {
    const [label, key] =
      flow.kind === 'sign-in'
        ? [`Sign in with ${IDENTITY_PROVIDERS[flow.signIn.provider].name}`, flow.signIn.provider]
        : [`Connect ${TOOLS[flow.authorisation.type].name}`, TOOLS[flow.authorisation.type].key];
    return h`<li><a href="/oauth/${key}/authorize?state=${encodeURIComponent(flowState)}">${label}</a></li>`;
  });
  const mails = options.admin
    ? state.outbox
        .list()
        // A quorvane:// link opened here goes through the system's scheme handler to the running app.
        .map((mail) => h`<li>${mail.subject} → ${mail.to}<br><a href="${mail.link}"><code>${mail.link}</code></a></li>`)
    : [];
  return html(
    page(
      'Quorvane local backend',
      h`<h1>Quorvane local backend</h1>
<p>A stand-in for the Quorvane service on this machine. ${options.stateFile ? `Its state is kept in ${options.stateFile} between runs.` : 'Its state lives in memory only.'}</p>
<h2>Waiting for a click</h2>
${pending.length ? h`<ul>${pending}</ul>` : h`<p class="note">No sign-in or authorisation is waiting.</p>`}
${options.admin ? h`<h2>Sent e-mails</h2>${mails.length ? h`<ul>${mails}</ul>` : h`<p class="note">None yet.</p>`}` : ''}`,
    ),
  );
};

export const homeRoutes: RouteDef<Handler>[] = [{ method: 'GET', path: '/', handler: home }];
