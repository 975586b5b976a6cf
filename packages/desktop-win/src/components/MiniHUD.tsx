import { Check, Layers, Loader2, Maximize2, SquarePen } from 'lucide-react';
import { useEffect, useRef, useState, type CSSProperties, type MouseEvent } from 'react';
import { dragRegion } from './dragRegion';
import { formatElapsed } from './elapsedTime';
import { GlowingLogo } from './orb/OrbLogo';
import { windowSurface } from './windowSurface';

/** How long a created task stays on display, counted from the start of the display. */
export const SUCCESS_DISPLAY_MS = 5000;

const LOGO_SRC = '/logo-transparent.png';

export interface MiniHUDProps {
  /** A take starts or records: the orb shows the recording look and stops (or cancels) it. */
  isRecording: boolean;
  /** The take waits for the microphone: the recording look, without its clock yet. */
  isStarting?: boolean;
  isProcessing: boolean;
  /** Whole seconds of the running recording. */
  recordingElapsed: number;
  /** Overall level of the live analysis, 0..1. */
  audioLevel: number;
  /** Given the click, so the second click of a double click can be told apart. */
  onStartRecording: (event: MouseEvent<HTMLButtonElement>) => void;
  onStopRecording: (event: MouseEvent<HTMLButtonElement>) => void;
  onExpand: () => void;
  /** No task tool or no destination is chosen: the orb cannot start a recording. */
  disabled: boolean;
  selectedIntegrationIcon?: string;
  selectedIntegrationName?: string;
  selectedProjectName?: string;
  pendingReview?: boolean;
  /** The shell's flag: a task was created and the HUD has not shown it yet. */
  taskSuccess: boolean;
  onTaskSuccessClick: () => void;
  /** Lowers the shell's flag once the display has run its course. */
  onClearSuccess: () => void;
}

type DiscState = 'recording' | 'success' | 'idle';

const STILL_HALOS: Record<Exclude<DiscState, 'recording'>, string> = {
  success: 'radial-gradient(rgba(34,197,94,0.4) 0%, rgba(34,197,94,0.15) 50%, transparent 70%)',
  idle: 'radial-gradient(rgba(124,58,237,0.08) 0%, rgba(124,58,237,0.03) 55%, transparent 72%)',
};

/** The glow around the disc; while recording it follows the live level. */
export function haloStyle(state: DiscState, audioLevel: number, showSuccess: boolean): CSSProperties {
  const blur = state === 'recording' || showSuccess ? 15 : 10;
  if (state !== 'recording')
    return { background: STILL_HALOS[state], transform: 'scale(1)', filter: `blur(${blur}px)` };
  const level = Math.min(1, Math.max(0, Number.isFinite(audioLevel) ? audioLevel : 0));
  const glow = 0.3 + 0.5 * level;
  return {
    background: `radial-gradient(rgba(168,85,247,${glow}) 0%, rgba(124,58,237,${glow * 0.5}) 50%, transparent 70%)`,
    transform: `scale(${1 + 0.15 * level})`,
    filter: `blur(${blur}px)`,
  };
}

/**
 * Shows a created task for `SUCCESS_DISPLAY_MS` from the moment the shell's flag is up (or was up
 * when the HUD appeared), then lowers the flag. Redraws do not restart the count; leaving the HUD
 * cancels it and leaves the flag up, so the next entry shows the success in full again.
 */
function useSuccessDisplay(taskSuccess: boolean, onClearSuccess: () => void): boolean {
  // On display from the first paint when the flag is already up, and again whenever it goes up.
  const [showSuccess, setShowSuccess] = useState(taskSuccess);
  const [flagSeen, setFlagSeen] = useState(taskSuccess);
  if (flagSeen !== taskSuccess) {
    setFlagSeen(taskSuccess);
    setShowSuccess(taskSuccess);
  }
  const clearSuccess = useRef(onClearSuccess);
  useEffect(() => {
    clearSuccess.current = onClearSuccess;
  });

  useEffect(() => {
    if (!taskSuccess) return;
    const timer = setTimeout(() => {
      setShowSuccess(false);
      clearSuccess.current();
    }, SUCCESS_DISPLAY_MS);
    return () => clearTimeout(timer);
  }, [taskSuccess]);

  return showSuccess;
}

/** The compact layout: one disc with the recording control, the capture summary and a way back. */
export function MiniHUD(props: MiniHUDProps) {
  const { isRecording, isProcessing, audioLevel, onExpand, pendingReview = false } = props;
  const showSuccess = useSuccessDisplay(props.taskSuccess, props.onClearSuccess);
  const discState: DiscState = isRecording ? 'recording' : showSuccess ? 'success' : 'idle';

  let centre;
  if (showSuccess && !isRecording && !isProcessing) {
    centre = (
      <button type="button" onClick={props.onTaskSuccessClick} className="flex flex-col items-center gap-1 text-center">
        <span className="flex h-12 w-12 items-center justify-center rounded-full bg-green-500/20">
          <Check size={26} strokeWidth={3} aria-hidden="true" className="text-green-400" />
        </span>
        <span className="text-xs font-semibold text-green-400">Task Created</span>
        <span className="text-[10px] leading-none text-muted-foreground">Tap to view</span>
      </button>
    );
  } else if (pendingReview && !isRecording && !isProcessing) {
    centre = (
      // Lifted a little so that its second line clears the destination badge.
      <button
        type="button"
        onClick={onExpand}
        className="flex -translate-y-2 animate-pulse flex-col items-center gap-0.5 text-center"
      >
        <span className="flex h-14 w-14 items-center justify-center rounded-full bg-amber-500/20 ring-2 ring-amber-400/60">
          <SquarePen size={24} aria-hidden="true" className="text-amber-400" />
        </span>
        <span className="text-xs font-semibold text-amber-400">Review Task</span>
        <span className="text-[10px] leading-none text-muted-foreground">Tap to confirm</span>
      </button>
    );
  } else if (isProcessing) {
    centre = (
      <div role="status" className="flex flex-col items-center gap-2">
        <Loader2 size={32} aria-hidden="true" className="animate-spin text-indigo-400" />
        <span className="text-xs font-medium text-indigo-200">Processing...</span>
      </div>
    );
  } else {
    centre = <Orb {...props} />;
  }

  return (
    <div {...dragRegion} className="relative h-[140px] w-[140px]">
      <div aria-hidden="true" className="hud-halo" style={haloStyle(discState, audioLevel, showSuccess)} />
      <div
        data-state={discState}
        {...windowSurface}
        className="hud-disc absolute inset-0 flex items-center justify-center rounded-full"
      >
        {centre}
      </div>
      {!showSuccess && (
        <DestinationBadge
          icon={props.selectedIntegrationIcon}
          integrationName={props.selectedIntegrationName}
          projectName={props.selectedProjectName}
          onClick={onExpand}
        />
      )}
      <button
        type="button"
        aria-label="Expand to full app"
        title="Expand to full app"
        onClick={onExpand}
        {...windowSurface}
        className="hud-chip absolute right-2 bottom-2 z-10 flex h-6 w-6 items-center justify-center rounded-full text-white/80 hover:text-white"
      >
        <Maximize2 size={12} aria-hidden="true" />
      </button>
    </div>
  );
}

function Orb({
  isRecording,
  isStarting = false,
  recordingElapsed,
  disabled,
  onStartRecording,
  onStopRecording,
}: MiniHUDProps) {
  const blocked = disabled && !isRecording;
  const label = isRecording
    ? 'Stop recording'
    : blocked
      ? 'Recording disabled. Pick an integration and destination first.'
      : 'Start recording';
  // The tooltip is the page's own, not a native `title`: WebKitGTK updates a native tooltip only when
  // the pointer moves, so one raised while the orb is pressed would stay up through the take it starts.
  return (
    <>
      <button
        type="button"
        aria-label={label}
        disabled={blocked}
        data-recording={isRecording ? '' : undefined}
        data-starting={isStarting ? '' : undefined}
        onClick={isRecording ? onStopRecording : onStartRecording}
        className="hud-orb flex h-20 w-20 flex-col items-center justify-center gap-1.5 rounded-full"
      >
        {isRecording ? (
          <>
            <span aria-hidden="true" className="h-5 w-5 rounded-[4px] bg-white" />
            <span className="text-[11px] leading-none font-semibold text-white tabular-nums">
              {isStarting ? '…' : formatElapsed(recordingElapsed)}
            </span>
          </>
        ) : (
          <GlowingLogo src={LOGO_SRC} size={32} alt="" filterClass="quorvane-mic-glow" />
        )}
      </button>
      {!isRecording && (
        <span role="tooltip" aria-hidden="true" className="hud-orb-tip">
          {label}
        </span>
      )}
    </>
  );
}

interface DestinationBadgeProps {
  icon?: string;
  integrationName?: string;
  projectName?: string;
  onClick: () => void;
}

function DestinationBadge({ icon, integrationName, projectName, onClick }: DestinationBadgeProps) {
  const names = [integrationName, projectName].filter((name): name is string => Boolean(name));
  return (
    <button
      type="button"
      title={projectName ? names.join(' → ') : 'Click to select destination'}
      aria-label={projectName ? names.join(' - ') : 'Select integration and destination'}
      onClick={onClick}
      {...windowSurface}
      className="hud-chip absolute bottom-1 left-1 z-10 flex h-6 items-center gap-1 rounded-full px-1"
    >
      {icon ? <ToolIcon key={icon} src={icon} /> : <LayersIcon />}
      {projectName ? (
        <span className="max-w-[60px] truncate text-[10px] text-muted-foreground">{projectName}</span>
      ) : (
        <>
          <span className="text-[10px] whitespace-nowrap text-amber-400">No project</span>
          <span aria-hidden="true" className="h-1.5 w-1.5 shrink-0 animate-pulse rounded-full bg-amber-400" />
        </>
      )}
    </button>
  );
}

function LayersIcon() {
  return <Layers size={14} aria-hidden="true" className="shrink-0 text-indigo-300" />;
}

/** The tool's logo; one that cannot load gives way to the layers icon. */
function ToolIcon({ src }: { src: string }) {
  const [failed, setFailed] = useState(false);
  if (failed) return <LayersIcon />;
  return (
    <img
      src={src}
      alt=""
      width={20}
      height={20}
      draggable={false}
      onError={() => setFailed(true)}
      className="h-5 w-5 shrink-0 rounded object-contain"
    />
  );
}
