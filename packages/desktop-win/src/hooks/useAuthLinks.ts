/**
 * Reset and verification links for the sign-in card, from mount to unmount: links handed to the
 * running program (`deep-link://new-url`), the link that started the program (read once), and the
 * page address's query. A list without a usable link changes nothing.
 *
 * The shell may deliver one link several times, so whatever takes a link must be idempotent.
 */
import { onDeepLinkUrls, type UnlistenFn } from '@quorvane/shell-api';
import { useEffect, useLayoutEffect, useRef } from 'react';
import { findAuthLink, linkFromPageQuery, type AuthLink, type UnusableAuthLink } from '../services/authLinks';
import { describeFailure } from '../services/failureText';
import { takeStartLinks } from '../services/startLink';

export type TakeAuthLink = (link: AuthLink | UnusableAuthLink, origin: 'shell' | 'page-address') => void;

export function useAuthLinks(take: TakeAuthLink): void {
  const latest = useRef(take);
  useLayoutEffect(() => {
    latest.current = take;
  });

  useEffect(() => {
    let active = true;
    let unlisten: UnlistenFn | undefined;
    const receive = (urls: string[]) => {
      if (!active) return;
      console.log('[Deep Link] Received', urls.length, 'URL(s)');
      const link = findAuthLink(urls);
      if (link) latest.current(link, 'shell');
    };

    onDeepLinkUrls(receive).then(
      (stop) => {
        if (active) unlisten = stop;
        else stop();
      },
      (error: unknown) => console.error('[Deep Link] Failed to setup listener:', describeFailure(error)),
    );
    void takeStartLinks(() => active).then((urls) => {
      if (urls.length > 0) receive(urls);
    });

    const { search, pathname } = window.location;
    const fromPage = linkFromPageQuery(search);
    if (fromPage) {
      // The token leaves the address at once, so it is neither kept in history nor taken twice.
      window.history.replaceState(window.history.state, '', pathname);
      latest.current(fromPage, 'page-address');
    }

    return () => {
      active = false;
      unlisten?.();
    };
  }, []);
}
