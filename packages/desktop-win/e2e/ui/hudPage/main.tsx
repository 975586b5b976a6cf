/**
 * Every state of the compact HUD, each in a 150 x 150 cell (the HUD window's size) over a desktop
 * grey, and one HUD driven by the client's real recorder, clock and live levels. The cells are laid
 * out with inline styles: the style sheet's utilities come from the client's sources alone.
 */
import { StrictMode, useEffect, type CSSProperties, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { CaptureHUD } from '../../../src/components/CaptureHUD';
import { MiniHUD } from '../../../src/components/MiniHUD';
import { CaptureFlowContext, CaptureLevelsContext } from '../../../src/contexts/captureFlowContext';
import { useAppRecorder } from '../../../src/hooks/useAppRecorder';
import { toIntegrationState } from '../../../src/services/integrationRows';
import '../../../src/styles/index.css';
import { HUD_STATES, LIVE_STATE } from './states';

const DESKTOP: CSSProperties = {
  display: 'flex',
  flexWrap: 'wrap',
  gap: 12,
  padding: 12,
  width: 'fit-content',
  maxWidth: 4 * 162 + 12,
  background: '#5b6472',
};
// Clipped like the HUD window, which shows nothing of the halo beyond its 150 px.
const CELL: CSSProperties = {
  width: 150,
  height: 150,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  overflow: 'hidden',
};

const ignore = () => undefined;

function Cell({ name, children }: { name: string; children: ReactNode }) {
  return (
    <figure aria-label={name} style={{ margin: 0 }}>
      <div data-hud-cell={name} style={CELL}>
        {children}
      </div>
    </figure>
  );
}

/** A tool and destination picked, so the orb records. */
const ASANA = toIntegrationState(
  'asana',
  {
    connected: true,
    savedResources: [{ id: 'row-1', externalResourceId: 'p-1', name: 'Live levels', resourceType: 'projects' }],
  },
  new Date().toISOString(),
);

function LiveHUD() {
  const { flow, levels } = useAppRecorder();
  useEffect(() => flow.listTools([ASANA], false), [flow]);
  return (
    <CaptureFlowContext.Provider value={flow}>
      <CaptureLevelsContext.Provider value={levels}>
        <CaptureHUD onExpand={ignore} />
      </CaptureLevelsContext.Provider>
    </CaptureFlowContext.Provider>
  );
}

function Preview() {
  return (
    <div style={DESKTOP}>
      {Object.entries(HUD_STATES).map(([name, state]) => (
        <Cell key={name} name={name}>
          <MiniHUD
            {...state}
            onStartRecording={ignore}
            onStopRecording={ignore}
            onExpand={ignore}
            onTaskSuccessClick={ignore}
            onClearSuccess={ignore}
          />
        </Cell>
      ))}
      <Cell name={LIVE_STATE}>
        <LiveHUD />
      </Cell>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Preview />
  </StrictMode>,
);
