// Audio-thread half of the WebCodecs recorder: hands the page the microphone's mono samples in
// batches of 100 ms, so the encoder is called ten times a second rather than for every 128-frame
// render quantum. Served as a file of the page's own origin: the shell's policy refuses blob: worklets.
//
// One node serves take after take (WebKit keeps every worklet node until its context closes, and the
// page's context is never closed). Messages name the take they belong to: {start: n} begins take n,
// {flush: n} asks for its samples still held and is answered {take: n, flushed: true} after the last
// batch, {stop: n} drops it. Batches go out as {take: n, samples}.

const BATCH_FRAMES = 4800;

class PcmCaptureProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.batch = new Float32Array(BATCH_FRAMES);
    this.filled = 0;
    // The take being captured; null between takes, when the input is ignored.
    this.take = null;
    this.port.onmessage = ({ data }) => {
      if (data.start !== undefined) {
        this.take = data.start;
        this.filled = 0;
      } else if (data.flush !== undefined) {
        if (data.flush === this.take) {
          this.post();
          this.take = null;
        }
        this.port.postMessage({ take: data.flush, flushed: true });
      } else if (data.stop !== undefined && data.stop === this.take) {
        this.take = null;
      }
    };
  }

  process(inputs) {
    // The node mixes its input down to one channel; an unconnected input has none.
    const channel = inputs[0] && inputs[0][0];
    if (this.take !== null && channel) {
      let offset = 0;
      while (offset < channel.length) {
        const count = Math.min(channel.length - offset, BATCH_FRAMES - this.filled);
        this.batch.set(channel.subarray(offset, offset + count), this.filled);
        this.filled += count;
        offset += count;
        if (this.filled === BATCH_FRAMES) this.post();
      }
    }
    return true;
  }

  post() {
    if (this.filled === 0) return;
    const samples = this.batch.slice(0, this.filled);
    this.filled = 0;
    this.port.postMessage({ take: this.take, samples }, [samples.buffer]);
  }
}

registerProcessor('pcm-capture', PcmCaptureProcessor);
