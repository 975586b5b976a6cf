import { ToastProvider } from './contexts/ToastProvider';

export function App() {
  return (
    <ToastProvider>
      <main data-testid="app-ready">Quorvane</main>
    </ToastProvider>
  );
}
