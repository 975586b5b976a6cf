/**
 * Every state of the compact HUD, each in a 150 x 150 cell (the HUD window's size) over a desktop
 * grey, and one HUD driven by the client's real recorder, clock and live levels. The cells are laid
 * out with inline styles: the style sheet's utilities come from the client's sources alone.
 */
import { StrictMode, type CSSProperties, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { MiniHUD } from '../../../src/components/MiniHUD';
import { useAppRecorder } from '../../../src/hooks/useAppRecorder';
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

function LiveHUD() {
  const { recordingState } = useAppRecorder();
  return (
    <MiniHUD
      isRecording={recordingState.isRecording}
      isProcessing={false}
      recordingElapsed={recordingState.recordingElapsed}
      audioLevel={recordingState.audioData.audioLevel}
      onStartRecording={recordingState.startRecording}
      onStopRecording={recordingState.stopRecording}
      onExpand={ignore}
      disabled={false}
      selectedIntegrationName="Asana"
      selectedProjectName="Live levels"
      taskSuccess={false}
      onTaskSuccessClick={ignore}
      onClearSuccess={ignore}
    />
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
