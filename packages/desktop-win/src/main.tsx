import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import AppWithBoundary from './App';
import { initCrashReporting } from './lib/crashReporting';
import { loadKept } from './recorder/keptCapture';
import './styles/index.css';

// Started before the first render, so a failure while drawing is already reported; the reporting
// library loads meanwhile and takes reports once it is ready.
void initCrashReporting();

const root = document.getElementById('root');
// What the shell kept of the capture road is read before the first render, so the capture view
// draws with it from the start.
if (root) {
  void loadKept().then(() =>
    createRoot(root).render(
      <StrictMode>
        <AppWithBoundary />
      </StrictMode>,
    ),
  );
}
