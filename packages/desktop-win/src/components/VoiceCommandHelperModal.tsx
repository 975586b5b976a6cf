import { X } from 'lucide-react';
import { getVoiceHints } from '../config/voiceHints';
import { DialogFrame } from './DialogFrame';

interface VoiceCommandHelperModalProps {
  isOpen: boolean;
  onClose: () => void;
  /** The lower-case key of the selected task tool, or null when none is selected. */
  integrationName: string | null;
}

const GENERAL_TIPS = [
  "Clearly state the task title (e.g., 'Create a blog post about AI').",
  "Include a description if needed (e.g., '...description should be about the latest trends').",
  "Mention subtasks (e.g., '...and add a subtask to research competitors').",
  "Set due dates (e.g., '...due next Friday', '...due May 25th').",
  "Assign users (if applicable for the integration, e.g., '...assign it to Alex').",
  'Speak clearly and minimize background noise.',
];

const SECTION_TITLE = 'm-0 mb-2 text-sm font-semibold text-white';
const LIST = 'm-0 list-disc space-y-1.5 pl-5 text-sm leading-6 text-indigo-200';
const NOTE = 'm-0 text-sm text-indigo-200';

function TipList({ tips }: { tips: readonly string[] }) {
  return (
    <ul className={LIST}>
      {tips.map((tip) => (
        <li key={tip}>{tip}</li>
      ))}
    </ul>
  );
}

function ToolTips({ integrationName }: { integrationName: string | null }) {
  if (!integrationName) return <p className={NOTE}>Connect an integration to see specific tips.</p>;
  const hints = getVoiceHints(integrationName);
  if (hints.length === 0) {
    return (
      <p className={NOTE}>{`No specific voice command hints available for ${integrationName}. Use general tips!`}</p>
    );
  }
  const name = integrationName.charAt(0).toUpperCase() + integrationName.slice(1);
  return (
    <section aria-labelledby="voice-tips-tool">
      <h3 id="voice-tips-tool" className={SECTION_TITLE}>{`Tips for ${name}`}</h3>
      <TipList tips={hints} />
    </section>
  );
}

/** Voice tips: how to phrase a task in general and for the selected task tool. */
export function VoiceCommandHelperModal({ isOpen, onClose, integrationName }: VoiceCommandHelperModalProps) {
  return (
    <DialogFrame
      open={isOpen}
      labelledBy="voice-tips-title"
      onEscape={onClose}
      backdropClassName="z-50 bg-black/50 backdrop-blur-sm"
      panelClassName="qv-panel-elevated custom-scrollbar max-h-[80vh] max-w-lg animate-fade-in overflow-y-auto rounded-2xl p-6"
    >
      <div className="mb-4 flex items-center justify-between gap-3">
        <h2 id="voice-tips-title" className="m-0 text-xl font-bold text-white">
          Voice Command Helper
        </h2>
        <button
          type="button"
          aria-label="Close modal"
          onClick={onClose}
          className="rounded-lg p-1.5 text-indigo-200 transition-colors hover:bg-white/10 hover:text-white"
        >
          <X aria-hidden="true" className="h-5 w-5" />
        </button>
      </div>
      <div className="space-y-5">
        <section aria-labelledby="voice-tips-general">
          <h3 id="voice-tips-general" className={SECTION_TITLE}>
            General Tips
          </h3>
          <TipList tips={GENERAL_TIPS} />
        </section>
        <ToolTips integrationName={integrationName} />
      </div>
      <button
        type="button"
        onClick={onClose}
        className="qv-btn-primary mt-6 w-full rounded-xl px-4 py-2 text-sm font-medium"
      >
        Close
      </button>
    </DialogFrame>
  );
}
