/**
 * A page with nothing but the client's recorder hook, for recording in a real engine. `?engine=webcodecs`
 * makes MediaRecorder refuse WebM, as WebKitGTK's does, so the recorder takes its WebCodecs path.
 */
import { useEffect, useRef } from 'react';
import { createRoot } from 'react-dom/client';
import { RECORDING_LIMIT_SECONDS, useAudioRecorder, type AudioRecorder } from '../../../src/useAudioRecorder';
import { prepareAudioCapture } from '../../../src/recorder/createAudioCapture';
import { blobToBase64, decodeBase64Audio, type RecordedProbe } from './probe';

if (new URLSearchParams(location.search).get('engine') === 'webcodecs') {
  MediaRecorder.isTypeSupported = () => false;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface Waiter {
  test: (recorder: AudioRecorder) => boolean;
  resolve: () => void;
}

function Probe() {
  const recorder = useAudioRecorder();
  const latest = useRef(recorder);
  const waiters = useRef<Waiter[]>([]);
  const published = useRef<Blob[]>([]);

  // After each render: the probe reads the newest published state and wakes whoever waits for it.
  useEffect(() => {
    latest.current = recorder;
    const { audioBlob } = recorder;
    if (audioBlob && audioBlob !== published.current.at(-1)) published.current.push(audioBlob);
    waiters.current = waiters.current.filter((waiter) => {
      if (!waiter.test(recorder)) return true;
      waiter.resolve();
      return false;
    });
  });

  useEffect(() => {
    const until = (test: Waiter['test'], what: string, ms: number) =>
      new Promise<void>((resolve, reject) => {
        if (test(latest.current)) return resolve();
        waiters.current.push({ test, resolve });
        setTimeout(() => reject(new Error(`${what}; see the console`)), ms);
      });

    const engine = () => (MediaRecorder.isTypeSupported('audio/webm') ? 'MediaRecorder' : 'WebCodecs');
    /** Starts a take, records for `seconds` and stops it; gives the seconds between start and stop. */
    const take = async (seconds: number) => {
      const { recordingId } = latest.current;
      const requested = performance.now();
      await latest.current.startRecording(RECORDING_LIMIT_SECONDS);
      const started = performance.now();
      await until((now) => now.recordingId !== recordingId, 'The recording did not start', 5_000);
      lastStartMs = started - requested;
      await sleep(seconds * 1000);
      latest.current.stopRecording();
      return (performance.now() - started) / 1000;
    };
    let lastStartMs = 0;
    const describe = async (blob: Blob, recordedSeconds: number): Promise<RecordedProbe> => ({
      type: blob.type,
      base64: await blobToBase64(blob),
      recordedSeconds,
      engine: engine(),
    });

    window.recorderProbe = {
      async record(seconds) {
        const earlier = latest.current.audioBlob;
        const recordedSeconds = await take(seconds);
        await until((now) => now.audioBlob !== null && now.audioBlob !== earlier, 'No recording arrived', 10_000);
        return describe(latest.current.audioBlob!, recordedSeconds);
      },
      async recordBackToBack(seconds) {
        const before = published.current.length;
        const lengths = [await take(seconds[0]), await take(seconds[1])];
        const arrived = () => published.current.length - before >= lengths.length;
        await until(arrived, 'Not every recording arrived', 10_000).catch(() => undefined);
        const blobs = published.current.slice(before);
        return Promise.all(blobs.map((blob, i) => describe(blob, lengths[i] ?? 0)));
      },
      decode: decodeBase64Audio,
      prepare: prepareAudioCapture,
      async timedTake(seconds) {
        const earlier = latest.current.audioBlob;
        await take(seconds);
        const stopped = performance.now();
        await until((now) => now.audioBlob !== null && now.audioBlob !== earlier, 'No recording arrived', 10_000);
        await new Promise(requestAnimationFrame);
        const handoverMs = performance.now() - stopped;
        latest.current.clearRecording();
        published.current.length = 0; // a soak of many takes keeps none of them
        return { startMs: lastStartMs, handoverMs };
      },
    };
    return () => {
      delete window.recorderProbe;
    };
  }, []);

  return <p>{recorder.isRecording ? 'Recording' : 'Idle'}</p>;
}

createRoot(document.getElementById('root')!).render(<Probe />);
