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
 * Live levels of `stream`, published once per display frame while there is one, and the resting
 * value otherwise. The audio graph lives exactly as long as the stream it listens to.
 */
export function useAudioAnalyzer(stream: MediaStream | null): AudioAnalyzerData {
  const [levels, setLevels] = useState<AudioAnalyzerData>(RESTING_LEVELS);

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
      setLevels(measure(bins));
      frame = requestAnimationFrame(onFrame);
    };
    let frame = requestAnimationFrame(onFrame);

    return () => {
      listening = false;
      cancelAnimationFrame(frame);
      tap.release();
      setLevels(RESTING_LEVELS);
    };
  }, [stream]);

  return levels;
}
