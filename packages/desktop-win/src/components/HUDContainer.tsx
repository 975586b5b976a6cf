import type { ReactNode } from 'react';
import { noDrag } from './dragRegion';

/** The framed container of the routed views; its content scrolls and keeps the mouse. */
export function HUDContainer({ children }: { children: ReactNode }) {
  return (
    <div className="qv-shell mx-auto flex h-full w-full max-w-lg animate-fade-in flex-col items-center overflow-hidden rounded-3xl transition-all duration-300">
      <div {...noDrag} className="custom-scrollbar flex w-full flex-1 flex-col overflow-y-auto px-6 pt-6 pb-6">
        {children}
      </div>
    </div>
  );
}
