export type AuthTab = 'sign-in' | 'sign-up';

const TABS: ReadonlyArray<{ tab: AuthTab; label: string }> = [
  { tab: 'sign-in', label: 'Sign In' },
  { tab: 'sign-up', label: 'Sign Up' },
];

interface AuthTabsProps {
  tab: AuthTab;
  onChange: (tab: AuthTab) => void;
}

/** Chooses which e-mail action the form performs. */
export function AuthTabs({ tab, onChange }: AuthTabsProps) {
  return (
    <div className="flex w-full gap-1 rounded-xl border border-border-default bg-surface-elevated/70 p-1">
      {TABS.map(({ tab: value, label }) => {
        const chosen = value === tab;
        return (
          <button
            key={value}
            type="button"
            aria-pressed={chosen}
            onClick={() => onChange(value)}
            className={`flex-1 rounded-lg px-3 py-2 text-sm font-semibold transition-colors ${
              chosen
                ? 'bg-[linear-gradient(180deg,#9276ff,#7c5cff)] text-white shadow-[0_6px_16px_rgba(8,6,18,0.35)]'
                : 'text-muted-foreground hover:text-white'
            }`}
          >
            {label}
          </button>
        );
      })}
    </div>
  );
}
