/** `SourceEmblem`: the glyph of the surface a task came from, on a 24 x 24 grid. */
import type { ReactElement } from 'react';
import { getSourceMeta, knownSource, type KnownTaskSource } from './sourceMeta.js';

export { SOURCE_META, getSourceMeta, type Meta, type TaskSource, type KnownTaskSource } from './sourceMeta.js';

export interface SourceEmblemProps {
  /** A `TaskSource`; any other value draws the unknown source. */
  source: string | null | undefined;
  /** Pixels; 14 unless given. */
  size?: number;
  /** Stroke colour; the current text colour unless given. */
  color?: string;
}

function Dot({ cx, cy, r }: { cx: number; cy: number; r: number }) {
  return <circle cx={cx} cy={cy} r={r} fill="currentColor" stroke="none" />;
}

const GLYPHS: Readonly<Record<KnownTaskSource, ReactElement>> = {
  'mobile-ios': (
    <>
      <rect x={7} y={2} width={10} height={20} rx={2.5} />
      <line x1={11} y1={5.5} x2={13} y2={5.5} />
      <Dot cx={12} cy={18.5} r={0.5} />
    </>
  ),
  'mobile-android': (
    <>
      <path d="M7 12.5v5.5a1 1 0 0 0 1 1h8a1 1 0 0 0 1-1v-5.5" />
      <path d="M5 11h14a0 0 0 0 1 0 0v0a7 7 0 0 0-7-7v0a7 7 0 0 0-7 7v0a0 0 0 0 1 0 0z" />
      <line x1={8} y1={6} x2={6.5} y2={4} />
      <line x1={16} y1={6} x2={17.5} y2={4} />
      <Dot cx={9} cy={8.5} r={0.7} />
      <Dot cx={15} cy={8.5} r={0.7} />
      <line x1={9} y1={20} x2={9} y2={22} />
      <line x1={15} y1={20} x2={15} y2={22} />
    </>
  ),
  extension: <path d="M14 4a2 2 0 0 0-4 0H6v4a2 2 0 0 1 0 4H6v8h4a2 2 0 0 0 4 0v-4a2 2 0 1 1 0-4V8h4V4z" />,
  'desktop-win': (
    <>
      <rect x={3} y={4} width={8} height={8} />
      <rect x={13} y={4} width={8} height={8} />
      <rect x={3} y={14} width={8} height={8} />
      <rect x={13} y={14} width={8} height={8} />
    </>
  ),
  'desktop-mac': (
    <>
      <rect x={3} y={4} width={18} height={13} rx={1.5} />
      <line x1={9} y1={20} x2={15} y2={20} />
      <line x1={12} y1={17} x2={12} y2={20} />
    </>
  ),
  web: (
    <>
      <circle cx={12} cy={12} r={9} />
      <line x1={3} y1={12} x2={21} y2={12} />
      <path d="M12 3a14 14 0 0 1 0 18a14 14 0 0 1 0-18z" />
    </>
  ),
  api: (
    <>
      <rect x={3} y={4} width={18} height={16} rx={1.5} />
      <polyline points="7 10 10 12 7 14" />
      <line x1={12} y1={14} x2={17} y2={14} />
    </>
  ),
  unknown: (
    <>
      <circle cx={12} cy={12} r={9} />
      <path d="M9.5 9a2.5 2.5 0 1 1 4.5 1.5c-.75.5-2 1-2 2.5" />
      <Dot cx={12} cy={17} r={0.6} />
    </>
  ),
};

export function SourceEmblem({ source, size = 14, color = 'currentColor' }: SourceEmblemProps) {
  const key = knownSource(source);
  const { tooltip } = getSourceMeta(key);
  return (
    <svg
      role="img"
      aria-label={tooltip}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke={color}
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      data-source={key}
    >
      <title>{tooltip}</title>
      {GLYPHS[key]}
    </svg>
  );
}
