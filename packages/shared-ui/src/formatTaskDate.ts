/**
 * `formatTaskDate`: the date text of a task history row. `compact` says how long ago for the last
 * week and the short date before that; `full` is the date and time for a tooltip.
 */
export type TaskDateMode = 'compact' | 'full';

/** Only for callers that must pin the clock, the locale or the zone (tests, server rendering). */
export interface TaskDateContext {
  now?: Date;
  locale?: string;
  timeZone?: string;
}

const MINUTE_MS = 60_000;

/** An empty text when `value` is not a valid date-time. */
export function formatTaskDate(value: string, mode: TaskDateMode = 'compact', context: TaskDateContext = {}): string {
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '';
  const { locale, timeZone } = context;
  const zone = timeZone === undefined ? {} : { timeZone };

  if (mode === 'full') {
    const day = date.toLocaleDateString(locale, { month: 'short', day: 'numeric', year: 'numeric', ...zone });
    // Locales put a space, a no-break space or a narrow no-break space before the day period.
    const time = date
      .toLocaleTimeString(locale, { hour: 'numeric', minute: '2-digit', ...zone })
      .toLowerCase()
      .replace(/\s/g, '');
    return `${day} \u00b7 ${time}`;
  }

  const now = context.now ?? new Date();
  const minutes = Math.floor((now.getTime() - date.getTime()) / MINUTE_MS);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days}d ago`;
  return date.toLocaleDateString(locale, { month: 'short', day: 'numeric', ...zone });
}
