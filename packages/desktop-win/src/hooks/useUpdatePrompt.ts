/**
 * The update offer over the sign-in card: one check per mount; on consent the release is
 * downloaded, installed and the program restarted. A second press never starts a second
 * installation, and closing the dialog does not stop one that runs.
 */
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { describeFailure } from '../services/failureText';
import { checkForUpdates, downloadAndInstall, type AvailableUpdate } from '../services/updater';

interface UpdatePrompt {
  availableUpdate: AvailableUpdate | null;
  installingUpdate: boolean;
  installAvailableUpdate: () => void;
  declineUpdate: () => void;
}

/** `showFailure` puts a failed installation's text into the card's message area. */
export function useUpdatePrompt(showFailure: (text: string) => void): UpdatePrompt {
  const [availableUpdate, setAvailableUpdate] = useState<AvailableUpdate | null>(null);
  const [installingUpdate, setInstallingUpdate] = useState(false);
  const installing = useRef(false);
  const shown = useRef(true);
  const latestShowFailure = useRef(showFailure);
  useLayoutEffect(() => {
    latestShowFailure.current = showFailure;
  });

  useEffect(() => {
    shown.current = true;
    checkForUpdates().then(
      (outcome) => {
        if (!shown.current) return;
        if (outcome.kind === 'available') setAvailableUpdate(outcome.update);
        else if (outcome.kind === 'error') console.error('Updater check failed:', outcome.message);
      },
      (error: unknown) => console.error('Updater check failed:', describeFailure(error)),
    );
    return () => {
      shown.current = false;
    };
  }, []);

  const installAvailableUpdate = () => {
    const update = availableUpdate;
    if (!update || installing.current) return;
    installing.current = true;
    setInstallingUpdate(true);
    downloadAndInstall(update).catch((error: unknown) => {
      console.error('Updater install failed:', describeFailure(error));
      installing.current = false;
      if (!shown.current) return;
      latestShowFailure.current(error instanceof Error ? error.message : 'Could not install the update.');
      setInstallingUpdate(false);
      setAvailableUpdate(null);
    });
  };

  return { availableUpdate, installingUpdate, installAvailableUpdate, declineUpdate: () => setAvailableUpdate(null) };
}
