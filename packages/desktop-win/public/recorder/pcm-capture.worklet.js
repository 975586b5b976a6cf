// Audio-thread half of the WebCodecs recorder: hands the page the microphone's mono samples of every
// render quantum as soon as it is rendered, with the context's frame where they end. At a stop the
// page then holds everything rendered before it, without waiting for this thread to answer (WebKitGTK
// takes several milliseconds to deliver a message here). Served as a file of the page's own origin:
// the shell's policy refuses blob: worklets.

const RENDER_QUANTUM_FRAMES = 128;

class PcmCaptureProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.flushed = false;
    // 'flush' ends the delivery; 'flushed' follows the last samples.
    this.port.onmessage = (event) => {
      if (event.data !== 'flush') return;
      this.flushed = true;
      this.port.postMessage('flushed');
    };
  }

  process(inputs) {
    if (this.flushed) return false;
    // The node mixes its input down to one channel; an unconnected input has none, and its frames
    // are reported all the same, so the page knows they hold nothing to wait for.
    const channel = inputs[0] && inputs[0][0];
    const samples = channel ? channel.slice() : new Float32Array(0);
    const end = currentFrame + (channel ? channel.length : RENDER_QUANTUM_FRAMES);
    this.port.postMessage({ end, samples }, [samples.buffer]);
    return true;
  }
}

registerProcessor('pcm-capture', PcmCaptureProcessor);
