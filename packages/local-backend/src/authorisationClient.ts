/**
 * Plays the user's part on the stand-in's provider page without a browser: "Allow" (or "Deny"),
 * then the provider's redirect to the backend's callback. Answers what the callback answered: a
 * page, or a redirect such as the app's `quorvane://oauth/<tool>/done` link.
 */
import { localProviderPage } from './routes/oauthShared.js';

export interface AuthorisationOutcome {
  status: number;
  /** Where the callback sends the browser next, when it redirects. */
  location: string | null;
  body: string;
}

export async function completeAuthorisation(
  authUrl: string,
  choice: 'approve' | 'deny' = 'approve',
  identity: { email?: string; name?: string } = {},
): Promise<AuthorisationOutcome> {
  const page = localProviderPage(authUrl);
  if (!page) throw new Error('Not an authorisation address this backend handed out');
  const click = new URL(page);
  click.pathname = click.pathname.replace(/authorize$/, choice);
  if (choice === 'approve') {
    click.searchParams.set('email', identity.email ?? 'person@example.com');
    click.searchParams.set('name', identity.name ?? 'Local Person');
  }
  const toCallback = await fetch(click, { redirect: 'manual' });
  const callback = toCallback.headers.get('location');
  if (toCallback.status !== 302 || !callback) throw new Error(`The provider page answered ${toCallback.status}`);
  const answer = await fetch(callback, { redirect: 'manual' });
  return { status: answer.status, location: answer.headers.get('location'), body: await answer.text() };
}
