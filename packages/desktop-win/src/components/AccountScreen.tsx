import { ArrowLeft, ExternalLink } from 'lucide-react';
import { useEffect, useState } from 'react';
import { fetchAccountEmail } from '../services/accountService';
import { openAccountPortal } from '../services/portal';
import { getErrorMessage } from '../types/errors';
import { noDrag } from './dragRegion';
import { Spinner } from './Spinner';

interface AccountScreenProps {
  onClose: () => void;
}

type Profile = { status: 'loading' } | { status: 'failed'; message: string } | { status: 'loaded'; email: string };

/** Who is signed in, and the way to the web portal where the account itself is managed. */
export function AccountScreen({ onClose }: AccountScreenProps) {
  const [profile, setProfile] = useState<Profile>({ status: 'loading' });
  const [isOpeningPortal, setIsOpeningPortal] = useState(false);

  useEffect(() => {
    let current = true;
    fetchAccountEmail().then(
      (email) => current && setProfile({ status: 'loaded', email }),
      (error: unknown) => current && setProfile({ status: 'failed', message: getErrorMessage(error) }),
    );
    return () => {
      current = false;
    };
  }, []);

  const handleOpenPortal = async () => {
    setIsOpeningPortal(true);
    try {
      await openAccountPortal();
    } finally {
      setIsOpeningPortal(false);
    }
  };

  if (profile.status === 'loading') {
    return <p className="m-auto p-6 text-center text-muted-foreground">Loading account information...</p>;
  }

  if (profile.status === 'failed') {
    return (
      <div {...noDrag} className="m-auto flex flex-col items-center gap-4 p-6 text-center">
        <p className="m-0 text-red-400">Error: {profile.message}</p>
        <button
          type="button"
          onClick={onClose}
          className="rounded-xl bg-indigo-600 px-4 py-2 text-sm font-medium text-white transition-colors hover:bg-indigo-700"
        >
          Close
        </button>
      </div>
    );
  }

  return (
    <section
      aria-labelledby="account-title"
      className="mx-auto flex max-h-[80vh] w-full max-w-2xl animate-fade-in flex-col rounded-xl bg-surface-panel p-4 text-foreground shadow-2xl"
    >
      <header className="flex items-center gap-3 border-b border-border pb-3">
        {/* No tooltip: the button goes away when pressed, and WebKitGTK keeps a tooltip drawn over
            whatever comes next until the pointer moves. */}
        <button
          {...noDrag}
          type="button"
          aria-label="Go back"
          onClick={onClose}
          className="flex h-9 w-9 items-center justify-center rounded-full text-indigo-300 transition-colors hover:bg-secondary"
        >
          <ArrowLeft size={18} aria-hidden="true" />
        </button>
        <h2 id="account-title" className="m-0 text-xl font-semibold text-indigo-200">
          Account
        </h2>
      </header>

      <div {...noDrag} className="custom-scrollbar flex min-h-[40vh] flex-1 flex-col gap-6 overflow-y-auto pt-6">
        <div className="rounded-xl bg-surface-elevated/80 p-4">
          <h3 className="m-0 text-base font-semibold text-white">Manage Account</h3>
          <p className="mt-2 mb-4 text-sm leading-6 text-muted-foreground">
            Your account lives in the Quorvane web portal: manage your profile, change your password or delete your
            account there.
          </p>
          <button
            type="button"
            disabled={isOpeningPortal}
            onClick={() => void handleOpenPortal()}
            className="flex items-center gap-2 rounded-xl bg-indigo-600 px-4 py-2 text-sm font-medium text-white transition-colors enabled:hover:bg-indigo-700 disabled:cursor-not-allowed disabled:opacity-60"
          >
            {isOpeningPortal ? <Spinner /> : <ExternalLink size={16} aria-hidden="true" />}
            {isOpeningPortal ? 'Opening...' : 'Open Account Portal'}
          </button>
        </div>
        <p className="mt-auto mb-0 border-t border-border pt-4 text-center text-xs text-muted-foreground">
          Signed in as {profile.email}
        </p>
      </div>
    </section>
  );
}
