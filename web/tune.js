// The loader's tune through Web Audio: libopenmpt in an AudioWorklet, through chiptune3. The
// audio context is made on the first key or tap (oxil.js calls unlock), since browsers start
// sound only after a user action; the loader picks its device with a key, so the tune starts
// on that key.
import { ChiptuneJsPlayer } from './chiptune3.js';

let context = null;
let player = null;
let ready = null;
let wanted = false;

const tune = (window.oxilTune = {
  state: 'idle',  // idle, playing, stopped, failed
  position: 0,    // seconds into the tune, as the player reports it
  unlock() {
    if (context) {
      context.resume();
      return;
    }
    context = new AudioContext();
    player = new ChiptuneJsPlayer({ context, repeatCount: -1 });
    player.gain.connect(context.destination);
    ready = new Promise((resolve) => player.onInitialized(resolve));
    player.onProgress((p) => { tune.position = p.pos; });
    player.onError((e) => { tune.state = 'failed'; tune.error = e && e.type; });
  },
  play(bytes, loop) {
    tune.unlock();
    wanted = true;
    ready.then(() => {
      if (!wanted) return;
      player.setRepeatCount(loop ? -1 : 0);
      player.play(bytes.buffer);
      tune.state = 'playing';
    });
  },
  stop() {
    wanted = false;
    if (player) player.stop();
    if (tune.state === 'playing') tune.state = 'stopped';
  },
});
