/**
 * A microphone stream's sound inside the page's one audio context (see sessionAudio), for the live
 * levels and the recorder's tap alike.
 *
 * WebKitGTK keeps every MediaStreamAudioSourceNode, and with it a GStreamer pipeline of about five
 * threads and five descriptors plus the stream it listens to, until its context closes; a garbage
 * collection frees none of it, and the session's context is never closed. There the sound comes in
 * through a media element instead: an element with its MediaElementAudioSourceNode serves stream
 * after stream, and taking the stream off it ends the element's player at once. Chromium's media
 * element gives Web Audio nothing of a stream, and Chromium lets a disconnected source node go, so
 * there each listener gets a source node of its own.
 */
import { sessionAudioContext } from './sessionAudio';

export interface StreamInput {
  /** Resolves once the stream plays into the context (or could not be played: see the console). */
  readonly ready: Promise<void>;
  /** Feeds the stream's sound into `destination` (one destination per input). */
  connect(destination: AudioNode): void;
  /** Disconnects what `connect` joined and lets the stream go; later calls do nothing. */
  release(): void;
}

/** One media element in the context and the stream it plays now (null while it rests). */
interface ElementInput {
  readonly element: HTMLAudioElement;
  readonly node: MediaElementAudioSourceNode;
  stream: MediaStream | null;
  /** Settles once the element plays `stream`, or once its play failed or was cut short. */
  playing: Promise<void>;
  listeners: number;
}

/** Every element made so far: as many as streams were ever listened to at once (a take handing over while the next starts). */
const elementInputs: ElementInput[] = [];

/** Client hints are Chromium's own: no WebKit has `navigator.userAgentData`. */
function sourceNodesAreReleased(): boolean {
  return 'userAgentData' in navigator;
}

function openSourceInput(stream: MediaStream): StreamInput {
  const source = sessionAudioContext().createMediaStreamSource(stream);
  return {
    ready: Promise.resolve(),
    connect: (destination) => source.connect(destination),
    release: () => source.disconnect(),
  };
}

function elementFor(stream: MediaStream): ElementInput {
  const playing = elementInputs.find((input) => input.stream === stream);
  if (playing) return playing;
  let input = elementInputs.find((candidate) => candidate.listeners === 0);
  if (!input) {
    const element = document.createElement('audio');
    const node = sessionAudioContext().createMediaElementSource(element);
    input = { element, node, stream: null, playing: Promise.resolve(), listeners: 0 };
    elementInputs.push(input);
  }
  const joined = input;
  joined.stream = stream;
  joined.element.srcObject = stream;
  joined.playing = joined.element.play().catch((error: unknown) => {
    // A play cut short because the stream was let go already is no failure.
    if (joined.stream === stream) console.warn('[recorder] The microphone cannot be listened to:', error);
  });
  return joined;
}

function openElementInput(stream: MediaStream): StreamInput {
  const input = elementFor(stream);
  input.listeners++;
  let destination: AudioNode | null = null;
  let released = false;
  return {
    ready: input.playing,
    connect(target) {
      input.node.connect(target);
      destination = target;
    },
    release() {
      if (released) return;
      released = true;
      if (destination) input.node.disconnect(destination);
      input.listeners--;
      if (input.listeners > 0) return;
      input.element.pause();
      input.element.srcObject = null;
      input.stream = null;
    },
  };
}

/** Opens `stream` in the session context; every open is released once its listener is done. */
export function openStreamInput(stream: MediaStream): StreamInput {
  return sourceNodesAreReleased() ? openSourceInput(stream) : openElementInput(stream);
}
