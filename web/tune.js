// The loader's tune through Web Audio. The program mixes it, with the desktop's mixer and
// libxmp (platform/modkit/web_audio.cpp); here an AudioWorklet at the mixer's rate plays the
// mixed buffers from a queue and asks for more whenever less than LOW_SECONDS is queued; the
// page's thread then has the program mix the next CHUNK_SECONDS (a fraction of a millisecond
// of work), so the page's thread is busy only a few times a second. The browser resamples the
// context's rate to the sound card's.
//
// The audio context is made on the first key or tap (oxil.js calls unlock), since browsers
// start sound only after a user action; the loader picks its device with a key, so the tune
// starts on that key. A context at another rate than the mixer's is replaced when the tune
// starts, which the page may do once it has had that action.
const CHUNK_SECONDS = 0.2;
const LOW_SECONDS = 0.4;

// The worklet's side: a queue of interleaved 16-bit stereo buffers, played out as they came;
// silence when it runs dry. It reports the frames it has played with each request for more.
const PROCESSOR = `
class OxilTuneProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.low = options.processorOptions.low;
    this.chunks = [];
    this.at = 0;
    this.queued = 0;
    this.played = 0;
    this.asked = false;
    this.stopped = false;
    this.port.onmessage = (e) => {
      if (e.data === 'stop') { this.stopped = true; this.chunks = []; return; }
      this.chunks.push(e.data);
      this.queued += e.data.length >> 1;
      this.asked = false;
    };
  }
  process(inputs, outputs) {
    if (this.stopped) return false;
    const [left, right] = outputs[0];
    let i = 0;
    while (i < left.length && this.chunks.length) {
      const c = this.chunks[0];
      for (; i < left.length && this.at < c.length; this.at += 2, i++) {
        left[i] = c[this.at] / 32768;
        right[i] = c[this.at + 1] / 32768;
      }
      if (this.at >= c.length) { this.chunks.shift(); this.at = 0; }
    }
    this.played += i;
    this.queued -= i;
    left.fill(0, i);
    right.fill(0, i);
    if (!this.asked && this.queued < this.low) {
      this.asked = true;
      this.port.postMessage(this.played);
    }
    return true;
  }
}
registerProcessor('oxil-tune', OxilTuneProcessor);
`;
const processorUrl = URL.createObjectURL(new Blob([PROCESSOR], { type: 'text/javascript' }));

let context = null;
let ready = null;     // the worklet's module added to `context`
let node = null;
let pull = null;      // the program's mixer: frames => Int16Array of left, right pairs, or null
let playId = 0;       // which play() the running node belongs to

const tune = (window.oxilTune = {
  state: 'idle',  // idle, playing, stopped, failed
  rate: 0,        // the mixer's rate, frames a second
  frames: 0,      // frames the program has mixed for the player
  position: 0,    // seconds of the tune played, as the worklet reports it
  unlock() {
    if (context) {
      context.resume();
      return;
    }
    // At the rate of the tune played last, if any: a tune played again keeps this context.
    try {
      context = new AudioContext(tune.rate ? { sampleRate: tune.rate } : {});
    } catch (e) {
      tune.state = 'failed';
      tune.error = String(e);
    }
  },
  // Called by the program when its device output opens: `mix(frames)` gives the next frames.
  play(rate, mix) {
    tune.stop();
    const id = ++playId;
    pull = mix;
    tune.rate = rate;
    tune.frames = 0;
    tune.position = 0;
    tune.state = 'playing';
    // A failure here leaves the program playing to no one: it must not stop the program.
    try {
      if (!context || context.sampleRate !== rate) {
        if (context) context.close();
        context = null;
        context = new AudioContext({ sampleRate: rate });
      }
      context.resume();
      // Once for each context: a processor's name is registered once.
      if (!ready || ready.context !== context) {
        ready = context.audioWorklet.addModule(processorUrl);
        ready.context = context;
      }
    } catch (e) {
      tune.state = 'failed';
      tune.error = String(e);
      return;
    }
    const chunk = Math.round(rate * CHUNK_SECONDS);
    ready.then(() => {
      if (id !== playId || tune.state !== 'playing') return;
      node = new AudioWorkletNode(context, 'oxil-tune', {
        numberOfInputs: 0,
        outputChannelCount: [2],
        processorOptions: { low: Math.round(rate * LOW_SECONDS) },
      });
      const feed = () => {
        const samples = pull && pull(chunk);
        if (!samples) return;
        tune.frames += chunk;
        node.port.postMessage(samples, [samples.buffer]);
      };
      node.port.onmessage = (e) => {
        if (id !== playId) return;
        tune.position = e.data / rate;
        feed();
      };
      feed();
      node.connect(context.destination);
    }).catch((e) => {
      if (id !== playId) return;
      tune.state = 'failed';
      tune.error = String(e);
    });
  },
  stop() {
    pull = null;
    if (node) {
      node.port.postMessage('stop');
      node.disconnect();
      node = null;
    }
    if (tune.state === 'playing') tune.state = 'stopped';
  },
});
