import { ChevronDown, LogOut, User as UserIcon } from 'lucide-react';
import { useId, useRef, useState } from 'react';
import type { User } from '../services/authService';
import { noDrag } from './dragRegion';
import { Spinner } from './Spinner';
import { UserAvatar } from './UserAvatar';

interface UserDropdownProps {
  user: User;
  /** Resolves when the sign-out has finished or failed; never rejects. */
  onSignOut: () => Promise<void>;
  onOpenAccount: () => void;
}

/** The user's name, else the e-mail's part before "@", else "User". */
function menuLabel(user: Pick<User, 'name' | 'email'>): string {
  if (user.name) return user.name;
  // eslint-disable-next-line @typescript-eslint/no-unnecessary-condition -- an unvalidated profile may lack it
  const localPart = user.email?.split('@')[0];
  return localPart || 'User';
}

const ENTRY =
  'flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left text-sm text-foreground transition-colors hover:bg-secondary disabled:cursor-not-allowed disabled:opacity-60';

export function UserDropdown({ user, onSignOut, onOpenAccount }: UserDropdownProps) {
  const [open, setOpen] = useState(false);
  const [signingOut, setSigningOut] = useState(false);
  // Read synchronously, so a second click in the same moment cannot start a second sign-out.
  const signOutRunning = useRef(false);
  const menuId = useId();

  const openAccount = () => {
    setOpen(false);
    onOpenAccount();
  };

  const signOut = async () => {
    if (signOutRunning.current) return;
    signOutRunning.current = true;
    setSigningOut(true);
    try {
      await onSignOut();
    } finally {
      signOutRunning.current = false;
      setSigningOut(false);
    }
  };

  return (
    <div {...noDrag} className="relative flex min-w-0">
      <button
        type="button"
        aria-haspopup="true"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        onClick={() => setOpen((current) => !current)}
        className="flex max-w-56 min-w-0 items-center gap-2 rounded-xl bg-indigo-900/80 py-1 pr-2.5 pl-1 text-base font-semibold text-white transition-colors hover:bg-indigo-800/80"
      >
        <UserAvatar picture={user.picture} size={32} />
        <span className="truncate">{menuLabel(user)}</span>
        <ChevronDown size={16} aria-hidden="true" className="shrink-0 text-indigo-200" />
      </button>

      {open && (
        <>
          <div aria-hidden="true" className="fixed inset-0 z-40" onClick={() => setOpen(false)} />
          <div
            id={menuId}
            className="absolute top-full right-0 z-50 mt-2 w-64 animate-fade-in rounded-xl border border-border bg-card p-2 shadow-2xl"
          >
            <div className="flex items-center gap-3 border-b border-border px-2 pt-1 pb-3">
              <UserAvatar picture={user.picture} size={40} />
              <div className="min-w-0">
                <p className="m-0 truncate text-sm font-semibold text-white">{user.name || 'User'}</p>
                <p className="m-0 truncate text-xs text-muted-foreground">{user.email}</p>
              </div>
            </div>
            <div className="flex flex-col gap-0.5 pt-2">
              <button type="button" className={ENTRY} onClick={openAccount}>
                <UserIcon size={16} aria-hidden="true" className="text-indigo-300" />
                Account
              </button>
              <button type="button" className={ENTRY} disabled={signingOut} onClick={() => void signOut()}>
                {signingOut ? (
                  <Spinner className="h-4 w-4 border-indigo-300" />
                ) : (
                  <LogOut size={16} aria-hidden="true" className="text-indigo-300" />
                )}
                {signingOut ? 'Signing out...' : 'Sign out'}
              </button>
            </div>
          </div>
        </>
      )}
    </div>
  );
}
