/**
 * The stand-in's pages in place of the identity providers' and task tools' own authorisation pages.
 * One click on "Allow" (or "Deny") issues a code (or an error) and sends the browser to the
 * backend's callback, as the real provider would.
 */
import { z } from 'zod';
import { emailSchema } from '../contracts.js';
import { selfOrigin, validQuery, type Ctx, type Handler } from '../http/context.js';
import { html, redirect } from '../http/reply.js';
import type { RouteDef } from '../http/router.js';
import { h, notice, page } from '../pages/html.js';
import type { Flow } from '../state/oauthFlows.js';
import { IDENTITY_PROVIDERS, TOOLS } from '../tools.js';
import { callbackUrl } from './oauthShared.js';

const StateQuerySchema = z.object({
  state: z.string({ error: 'State is required' }).min(1, 'State is required'),
});
const ApproveQuerySchema = StateQuerySchema.extend({
  email: emailSchema,
  name: z.string().trim().optional(),
});

function providerKeyOf(flow: Flow): string {
  return flow.kind === 'sign-in' ? flow.signIn.provider : TOOLS[flow.authorisation.type].key;
}

function providerName(flow: Flow): string {
  return flow.kind === 'sign-in' ? IDENTITY_PROVIDERS[flow.signIn.provider].name : TOOLS[flow.authorisation.type].name;
}

/** The flow behind `state`, when it is waiting and belongs to the provider in the path. */
function findFlow(ctx: Ctx, state: string): Flow | undefined {
  const flow = ctx.app.state.oauth.flow(state);
  return flow && providerKeyOf(flow) === ctx.params.provider ? flow : undefined;
}

const expired = () => html(notice('Link expired', 'This authorisation request is invalid or has expired.'), 400);

const authorizePage: Handler = (ctx) => {
  const { state } = validQuery(ctx, StateQuerySchema);
  const flow = findFlow(ctx, state);
  if (!flow) return expired();
  const name = providerName(flow);
  const action = `/oauth/${ctx.params.provider}`;
  const account = flow.kind === 'tool' ? ctx.app.state.users.get(flow.authorisation.userId)?.email : undefined;
  const heading = flow.kind === 'sign-in' ? `Sign in with ${name}` : `Connect ${name} to Quorvane`;
  const intro =
    flow.kind === 'sign-in'
      ? `Quorvane asks ${name} who you are. The account below signs in to Quorvane.`
      : `Quorvane would like to create tasks in your ${name} workspace.`;
  return html(
    page(
      heading,
      h`<h1>${heading}</h1>
<p>${intro}</p>
<p class="note">This is the local stand-in for ${name}'s own page.</p>
<form method="get" action="${action}/approve">
  <input type="hidden" name="state" value="${state}">
  <label for="email">Email</label>
  <input id="email" name="email" type="email" required value="${account ?? 'person@example.com'}">
  <label for="name">Name</label>
  <input id="name" name="name" value="Local Person">
  <div class="actions">
    <button class="primary" type="submit">Allow</button>
    <button class="secondary" type="submit" formaction="${action}/deny" formnovalidate>Deny</button>
  </div>
</form>`,
    ),
  );
};

const approve: Handler = (ctx) => {
  const { state, email, name } = validQuery(ctx, ApproveQuerySchema);
  const flow = findFlow(ctx, state);
  if (!flow) return expired();
  const code = ctx.app.state.oauth.issueCode(state, { email, name: name || null });
  const target = new URL(callbackUrl(selfOrigin(ctx), providerKeyOf(flow)));
  target.searchParams.set('code', code);
  target.searchParams.set('state', state);
  return redirect(target.toString());
};

const deny: Handler = (ctx) => {
  const { state } = validQuery(ctx, StateQuerySchema);
  const flow = findFlow(ctx, state);
  if (!flow) return expired();
  const target = new URL(callbackUrl(selfOrigin(ctx), providerKeyOf(flow)));
  target.searchParams.set('error', 'access_denied');
  target.searchParams.set('state', state);
  return redirect(target.toString());
};

export const providerPageRoutes: RouteDef<Handler>[] = [
  { method: 'GET', path: '/oauth/:provider/authorize', handler: authorizePage },
  { method: 'GET', path: '/oauth/:provider/approve', handler: approve },
  { method: 'GET', path: '/oauth/:provider/deny', handler: deny },
];
