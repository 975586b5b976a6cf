import { useEffect, useState } from 'react';
import { describeFailure } from '../services/failureText';
import {
  ANALYSER_FFT_SIZE,
  ANALYSER_SMOOTHING,
  RESTING_LEVELS,
  createLevelMeter,
  type AudioAnalyzerData,
} from '../recorder/levelMeter';
import { holdSessionAudio } from '../recorder/sessionAudio';
import { openStreamInput, type StreamInput } from '../recorder/streamInput';

interface StreamTap {
  analyser: AnalyserNode;
  release(): void;
}

/**
 * An audio graph that only listens: the stream's sound feeds the analyser and nothing else, so the
 * microphone never reaches the speakers. It lives in the page's one audio context, which is never
 * closed (see recorder/sessionAudio and recorder/streamInput).
 */
function tapStream(stream: MediaStream): StreamTap {
  const hold = holdSessionAudio();
  let input: StreamInput | null = null;
  try {
    const analyser = hold.context.createAnalyser();
    analyser.fftSize = ANALYSER_FFT_SIZE;
    analyser.smoothingTimeConstant = ANALYSER_SMOOTHING;
    const opened = openStreamInput(stream);
    input = opened;
    opened.connect(analyser);
    return {
      analyser,
      release() {
        opened.release();
        hold.release();
      },
    };
  } catch (error) {
    input?.release();
    hold.release();
    throw error;
  }
}

/**
 * The live levels as a source to read, not as state: they change on every display frame, and a
 * render of the whole signed-in tree that often took a large share of the page's main thread where
 * painting is done in software. The orb reads them in its own frames; a view that draws a level
 * with markup subscribes to it. Function members rather than methods: they are handed around
 * without their object.
 */
export interface LiveLevels {
  /** The latest levels (the resting value while no stream is heard). */
  read: () => AudioAnalyzerData;
  /** Calls `listener` after every change of the levels; the returned function ends that. */
  subscribe: (listener: () => void) => () => void;
}

function createLiveLevels(): LiveLevels & { set: (levels: AudioAnalyzerData) => void } {
  let current: AudioAnalyzerData = RESTING_LEVELS;
  const listeners = new Set<() => void>();
  return {
    read: () => current,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    set: (levels) => {
      if (levels === current) return;
      current = levels;
      listeners.forEach((listener) => listener());
    },
  };
}

/**
 * Live levels of `stream`, measured once per display frame while there is one, and the resting
 * value otherwise. The audio graph lives exactly as long as the stream it listens to. The source
 * keeps its identity for the life of the component.
 */
export function useAudioAnalyzer(stream: MediaStream | null): LiveLevels {
  const [levels] = useState(createLiveLevels);

  useEffect(() => {
    // Without a stream the levels rest: from the start, or since the last stream's clean-up.
    if (!stream) return;
    let tap: StreamTap;
    try {
      tap = tapStream(stream);
    } catch (error) {
      // The levels are decoration: the recording itself goes on without them.
      console.warn('[AudioAnalyzer] Live levels unavailable:', describeFailure(error));
      return;
    }

    const { analyser } = tap;
    const bins = new Uint8Array(analyser.frequencyBinCount);
    const measure = createLevelMeter();
    let listening = true;
    const onFrame = () => {
      if (!listening) return;
      analyser.getByteFrequencyData(bins);
      levels.set(measure(bins));
      frame = requestAnimationFrame(onFrame);
    };
    let frame = requestAnimationFrame(onFrame);

    return () => {
      listening = false;
      cancelAnimationFrame(frame);
      tap.release();
      levels.set(RESTING_LEVELS);
    };
  }, [stream, levels]);

  return levels;
}
