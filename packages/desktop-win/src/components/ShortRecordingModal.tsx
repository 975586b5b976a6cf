import { DialogFrame } from './DialogFrame';

interface ShortRecordingModalProps {
  open: boolean;
  /** Whole seconds of the recording clock; null when unknown. */
  duration: number | null;
  /** "Send Anyway". */
  onConfirm: () => void;
  onDiscard: () => void;
}

const BUTTON = 'flex-1 rounded-xl px-4 py-2 text-sm font-medium';

/** The clock counts whole seconds, so a tap shorter than one second reports 0. */
function lengthText(duration: number | null): string {
  if (duration === null || !Number.isFinite(duration)) return 'very short';
  if (duration < 1) return 'shorter than a second';
  return `${duration.toFixed(1)} seconds`;
}

/** Asks before a very short recording is sent. Only its two buttons answer it. */
export function ShortRecordingModal({ open, duration, onConfirm, onDiscard }: ShortRecordingModalProps) {
  return (
    <DialogFrame
      open={open}
      role="alertdialog"
      labelledBy="short-recording-title"
      describedBy="short-recording-message"
      // Neither answer is the safe one, so no button holds the focus until the user moves there.
      initialFocus="dialog"
      backdropClassName="z-[100] bg-black/40"
      panelClassName="qv-panel-elevated max-w-sm animate-fade-in rounded-2xl p-6 text-center"
    >
      <h2 id="short-recording-title" className="m-0 text-xl font-bold text-white">
        That was a quick tap! 🚦
      </h2>
      <p id="short-recording-message" className="mt-2 text-sm leading-6 text-indigo-200">
        {`Your recording was ${lengthText(duration)}. Would you like to discard it or send anyway?`}
      </p>
      <div className="mt-6 flex gap-3">
        <button type="button" className={`qv-btn-secondary ${BUTTON}`} onClick={onDiscard}>
          Discard
        </button>
        <button type="button" className={`qv-btn-primary ${BUTTON}`} onClick={onConfirm}>
          Send Anyway
        </button>
      </div>
    </DialogFrame>
  );
}
