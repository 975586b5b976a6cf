import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import AppWithBoundary from './App';
import { initCrashReporting } from './lib/crashReporting';
import { loadKept } from './recorder/keptCapture';
import { describeFailure } from './services/failureText';
import { fitFullLayout } from './services/windowControl';
import './styles/index.css';

// Started before the first render, so a failure while drawing is already reported; the reporting
// library loads meanwhile and takes reports once it is ready.
void initCrashReporting();

const root = document.getElementById('root');
// What the shell kept of the capture road is read before the first render, so the capture view
// draws with it from the start. The window takes the layout's size first too (the shell creates it
// at its configured size), so the first frame it shows is the page's own at the size it keeps.
if (root) {
  const fitted = fitFullLayout().catch((error: unknown) =>
    console.error('Failed to resize window:', describeFailure(error)),
  );
  void Promise.all([loadKept(), fitted]).then(() =>
    createRoot(root).render(
      <StrictMode>
        <AppWithBoundary />
      </StrictMode>,
    ),
  );
}
