/** One row of the task history: the task, where it came from, where it went, when, and its state. */
import { SourceEmblem, formatTaskDate, getSourceMeta } from '@quorvane/shared-ui';
import { AlertCircle, CheckCircle2, Clock, ExternalLink } from 'lucide-react';
import type { Task, TaskStatus } from '../../services/taskService';
import { httpUrlOrNull } from '../../utils/httpUrl';

/** `CLICKUP` → "Clickup"; nothing or "unknown" → "Local". */
function platformLabel(platform: string): string {
  if (platform === '' || platform === 'unknown') return 'Local';
  return platform.charAt(0).toUpperCase() + platform.slice(1).toLowerCase();
}

const STATUS: Record<TaskStatus, { icon: typeof Clock; label: string; className: string }> = {
  pending: { icon: Clock, label: 'Pending', className: 'text-amber-400' },
  success: { icon: CheckCircle2, label: 'Sent', className: 'text-green-400' },
  failed: { icon: AlertCircle, label: 'Failed', className: 'text-red-400' },
};

export function TaskItem({ task }: { task: Task }) {
  const source = task.source ?? 'unknown';
  const meta = getSourceMeta(source);
  const platform = platformLabel(task.platform);
  // Only an http(s) address becomes a link; any other scheme is not offered at all.
  const link = httpUrlOrNull(task.externalUrl || task.integrationTaskUrl);
  const iso = Number.isNaN(task.timestamp.getTime()) ? '' : task.timestamp.toISOString();
  const status = STATUS[task.status];
  const StatusIcon = status.icon;
  return (
    <li className="flex items-center gap-3 border-b border-white/5 px-3 py-2.5 transition-colors last:border-b-0 hover:bg-white/5">
      <div className="flex min-w-0 flex-1 flex-col gap-0.5">
        <p className="m-0 truncate text-sm font-medium text-white">{task.title || 'Untitled task'}</p>
        {task.description && <p className="m-0 truncate text-xs text-muted-foreground">{task.description}</p>}
        <p className="m-0 flex min-w-0 items-center gap-2 text-[11px] text-muted-foreground">
          <span title={meta.tooltip} className="flex shrink-0 items-center gap-1 font-bold tracking-wide uppercase">
            <SourceEmblem source={source} size={12} />
            {meta.label}
          </span>
          <span className="shrink-0">{platform}</span>
          {task.projectName && <span className="truncate">{task.projectName}</span>}
          <time dateTime={iso} title={formatTaskDate(iso, 'full')} className="shrink-0">
            {formatTaskDate(iso)}
          </time>
        </p>
      </div>
      <div className="flex shrink-0 items-center gap-2 text-xs">
        {link && (
          <a
            href={link}
            target="_blank"
            rel="noopener noreferrer"
            aria-label={`Open in ${platform}`}
            title={`Open in ${platform}`}
            className="rounded-md p-1 text-indigo-300 hover:text-white"
          >
            <ExternalLink size={14} aria-hidden="true" />
          </a>
        )}
        <span className={`flex items-center gap-1 ${status.className}`}>
          <StatusIcon size={14} aria-hidden="true" />
          {status.label}
        </span>
      </div>
    </li>
  );
}
