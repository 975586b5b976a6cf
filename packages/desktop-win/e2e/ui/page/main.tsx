/**
 * The client's window controls on its dark panel, with one error and one success toast raised through
 * the client's own toast provider. Only class names the client itself uses appear here: the style
 * sheet's utilities are generated from the client's sources alone.
 */
import { StrictMode, useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { TitleBarControls } from '../../../src/components/TitleBarControls';
import { ToastProvider } from '../../../src/contexts/ToastProvider';
import { useToast } from '../../../src/hooks/useToast';
import '../../../src/styles/index.css';
import { ERROR_MESSAGE, SUCCESS_MESSAGE } from './preview';

function Preview() {
  const toast = useToast();

  // Kept until dismissed, so what the test sees does not depend on how long it takes to look.
  useEffect(() => {
    toast.error(ERROR_MESSAGE, { durationMs: 0 });
    toast.success(SUCCESS_MESSAGE, { durationMs: 0 });
  }, [toast]);

  // The signed-in layout's geometry, so the toasts fall where they fall over the real header.
  return (
    <div id="app-window" className="relative overflow-hidden">
      <div className="qv-shell absolute inset-1 flex flex-col rounded-3xl">
        <div className="mx-auto flex h-full w-full max-w-xl flex-col">
          <header className="flex h-16 shrink-0 items-center justify-between px-4">
            <TitleBarControls />
          </header>
        </div>
      </div>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ToastProvider>
      <Preview />
    </ToastProvider>
  </StrictMode>,
);
