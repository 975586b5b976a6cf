// Audio-thread half of the WebCodecs recorder: hands the page the microphone's mono samples in
// batches of 20 ms (one Opus frame), so the encoder is called fifty times a second rather than for
// every 128-frame render quantum, and what is still held at the stop, encoded while the review waits,
// is at most one frame (with 100 ms batches the encoder's flush at the stop took 7-12 ms in
// WebKitGTK). Served as a file of the page's own origin: the shell's policy refuses blob: worklets.

const BATCH_FRAMES = 960;

class PcmCaptureProcessor extends AudioWorkletProcessor {
  // The page asks for the held samples by raising this parameter, which the audio thread reads with
  // every render quantum. A message would do as well but arrives late: in WebKitGTK one posted to this
  // port was handled 25-50 ms after it was sent while the quanta went on every 2.7 ms, and the stop
  // of a take waits for the answer.
  static get parameterDescriptors() {
    return [{ name: 'flush', defaultValue: 0, minValue: 0, maxValue: 1, automationRate: 'k-rate' }];
  }

  constructor() {
    super();
    this.batch = new Float32Array(BATCH_FRAMES);
    this.filled = 0;
    this.ended = false;
    // 'end' comes when the page lets the tap go: the processor stops, and returning false from
    // process() lets the engine drop it with its node.
    this.port.onmessage = (event) => {
      if (event.data === 'end') {
        this.ended = true;
        this.port.onmessage = null;
        this.port.close();
      }
    };
  }

  process(inputs, outputs, parameters) {
    if (this.ended) return false;
    // The node mixes its input down to one channel; an unconnected input has none.
    const channel = inputs[0] && inputs[0][0];
    if (channel) {
      let offset = 0;
      while (offset < channel.length) {
        const count = Math.min(channel.length - offset, BATCH_FRAMES - this.filled);
        this.batch.set(channel.subarray(offset, offset + count), this.filled);
        this.filled += count;
        offset += count;
        if (this.filled === BATCH_FRAMES) this.post();
      }
    }
    // Asked to flush: this quantum's samples are the last; 'flushed' follows them.
    const flush = parameters && parameters.flush;
    if (flush && flush[0] >= 0.5) {
      this.post();
      this.ended = true;
      this.port.postMessage('flushed');
      return false;
    }
    return true;
  }

  post() {
    if (this.filled === 0) return;
    const samples = this.batch.slice(0, this.filled);
    this.filled = 0;
    this.port.postMessage(samples, [samples.buffer]);
  }
}

registerProcessor('pcm-capture', PcmCaptureProcessor);
