import { Mic } from 'lucide-react';

/** Holds the capture view's place in the layout. */
export function CaptureViewPlaceholder() {
  return (
    <section
      aria-label="Voice capture"
      className="m-auto flex animate-fade-in-up flex-col items-center gap-4 text-center"
    >
      <span className="flex h-24 w-24 items-center justify-center rounded-full bg-indigo-500/10 text-indigo-300 ring-1 ring-indigo-400/30">
        <Mic size={36} aria-hidden="true" />
      </span>
      <div>
        <h2 className="m-0 text-lg font-semibold text-white">Voice capture</h2>
        <p className="mt-1 mb-0 text-sm text-muted-foreground">Voice capture will appear here.</p>
      </div>
    </section>
  );
}
