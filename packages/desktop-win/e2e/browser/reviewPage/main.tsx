/**
 * The review dialog and the send as the capture flow drives them, with the client's styles, toasts
 * and HTTP client, for a browser against the stand-in. The query says what is held:
 * `parse` (JSON), `tool` (a tool's name), `project` (a destination id), `turbo=1`.
 */
import { createRoot } from 'react-dom/client';
import { ReviewFlowDouble } from '../../../src/components/review/testing/ReviewFlowDouble';
import { ToastProvider } from '../../../src/contexts/ToastProvider';
import '../../../src/styles/index.css';

const query = new URLSearchParams(location.search);
const parse = JSON.parse(query.get('parse') ?? 'null') as Record<string, unknown> | null;

createRoot(document.getElementById('root')!).render(
  <ToastProvider>
    <ReviewFlowDouble
      initialParse={parse}
      turboMode={query.get('turbo') === '1'}
      integrationName={query.get('tool') ?? 'Jira'}
      selectedProject={query.get('project') ?? 'OPS'}
      transcript={query.get('transcript')}
    />
  </ToastProvider>,
);
