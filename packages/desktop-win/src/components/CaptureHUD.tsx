import type { MouseEvent } from 'react';
import { useCaptureAudioLevel, useCaptureFlow, useCaptureStore } from '../hooks/useCaptureFlow';
import { orbLook, pendingReview, type CaptureFlowState } from '../recorder/captureFlow';
import { pickedTool } from '../recorder/capturePick';
import { MiniHUD } from './MiniHUD';

/** What the HUD draws of the capture flow: the same stage the full layout draws. */
function hudOf(state: CaptureFlowState) {
  const look = orbLook(state);
  const tool = pickedTool(state.pick);
  return {
    look,
    seconds: state.clock.seconds,
    processing: look === 'processing' && state.road.kind !== 'sending',
    pendingReview: pendingReview(state),
    taskSuccess: state.taskSuccess,
    toolIcon: tool?.icon,
    toolName: tool?.name,
    destinationName: state.pick.destination?.name ?? undefined,
    disabled: !tool || !state.pick.destination,
  };
}

/** The compact HUD over the shell's capture flow. */
export function CaptureHUD({ onExpand }: { onExpand: () => void }) {
  const store = useCaptureStore();
  // The HUD's halo follows the level with markup: only the HUD draws again with it.
  const audioLevel = useCaptureAudioLevel();
  const hud = useCaptureFlow(hudOf);
  // Either orb control is a tap: the flow knows what it means in the take's stage.
  const tap = (event: MouseEvent) => store.dispatch({ type: 'tap', repeat: event.detail > 1 });
  return (
    <MiniHUD
      isRecording={hud.look === 'recording' || hud.look === 'starting'}
      isStarting={hud.look === 'starting'}
      isProcessing={hud.processing}
      recordingElapsed={hud.seconds}
      audioLevel={audioLevel}
      onStartRecording={tap}
      onStopRecording={tap}
      onExpand={onExpand}
      disabled={hud.disabled}
      selectedIntegrationIcon={hud.toolIcon}
      selectedIntegrationName={hud.toolName}
      selectedProjectName={hud.destinationName}
      pendingReview={hud.pendingReview}
      taskSuccess={hud.taskSuccess}
      onTaskSuccessClick={onExpand}
      onClearSuccess={() => store.dispatch({ type: 'successShown' })}
    />
  );
}
