// The page mixes the loader's tune with the desktop's mixer: mix-render (tests/web/mix/mix_render.cpp)
// built natively on the desktop's libxmp and built by the web build for Node.js on the page's
// libxmp must give the same samples, each fed in chunks as its side's player asks for them.
//
//   node mix_test.cjs WEB NATIVE
// WEB is the web build (build-web), NATIVE the native build (build), each with its mix-render.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const root = path.resolve(__dirname, '../..');
const [web, native] = process.argv.slice(2).map((p) => path.resolve(p));
const TUNE = path.join(root, 'examples/loopsong.mod');
const webRender = path.join(web, 'tests/web/mix-render.js');
const nativeRender = path.join(native, 'tests/web/mix-render');

// rate (Hz), seconds, the desktop's chunk (the kit's own output chunk; SDL asks for 512 or
// 1024 frames), the page's chunk (web/tune.js: 0.2 s).
const CASES = [
  [10000, 10, 256, 2000],    // the loader's rate
  [10000, 10, 1024, 2000],
  [44100, 10, 1024, 8820],   // another rate: other interpolation steps, other tick lengths
];

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

for (const tool of [webRender, nativeRender]) {
  if (!fs.existsSync(tool)) {
    console.log(`FAIL ${tool} is not built (cmake --build BUILD --target mix-render)`);
    process.exit(1);
  }
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'oxil-mix-'));
try {
  for (const [rate, seconds, desktopChunk, pageChunk] of CASES) {
    const what = `${seconds} s of loopsong.mod at ${rate} Hz (desktop ${desktopChunk}, page ${pageChunk} frames a call)`;
    const desktopOut = path.join(tmp, 'desktop.pcm'), pageOut = path.join(tmp, 'page.pcm');
    execFileSync(nativeRender, [TUNE, `${rate}`, `${seconds}`, `${desktopChunk}`, desktopOut]);
    execFileSync(process.execPath, [webRender, TUNE, `${rate}`, `${seconds}`, `${pageChunk}`, pageOut]);
    const desktop = new Int16Array(fs.readFileSync(desktopOut).buffer.slice(0));
    const page = new Int16Array(fs.readFileSync(pageOut).buffer.slice(0));
    const length = rate * seconds * 2;
    let peak = 0, differing = 0, first = -1, largest = 0;
    for (let i = 0; i < Math.min(desktop.length, page.length); i++) {
      peak = Math.max(peak, Math.abs(desktop[i]));
      const d = Math.abs(desktop[i] - page[i]);
      if (d) {
        differing++;
        if (first < 0) first = i;
        largest = Math.max(largest, d);
      }
    }
    // The tune starts at once and is loud: a silent or short render is a broken mixer on both.
    check(desktop.length === length && peak > 4000, `${what}: the desktop renders ${desktop.length / 2} frames, peak ${peak}`);
    check(page.length === desktop.length && differing === 0,
      `${what}: the page's samples are the desktop's` + (differing ? `: ${differing} differ, the first at frame ${first >> 1}, by up to ${largest}` : ''));
  }
} finally {
  fs.rmSync(tmp, { recursive: true, force: true });
}
if (failures) {
  console.log(`${failures} mixer check(s) failed`);
  process.exit(1);
}
console.log('the page mixes as the desktop does');
