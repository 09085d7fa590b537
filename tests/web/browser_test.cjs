// The web page in a real browser: Debian's chromium, headless, driven through puppeteer-core,
// opens the site from a server on 127.0.0.1 and checks the canvas against the window
// renderer's pictures of the same states, dot for dot.
//
//   node browser_test.cjs SITE RENDER_SCREENSHOTS [--figures] [--screenshot FILE]
// SITE is build-web/site; RENDER_SCREENSHOTS the native build's render-screenshots, which draws
// the expected pictures; the native mix-render beside it mixes the tune the loader page must
// play. With --figures it also prints the page's figures (load to a risen menu, frames a
// second in the exit fade, CPU while the menu is idle and while the loader plays, each page's
// transfer) and a table of them with their goals: what each page loads, main-thread time in
// each waiting state, the longest main-thread task while a lying ZIP opens.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');
const zlib = require('zlib');
const { execFileSync } = require('child_process');

const root = path.resolve(__dirname, '../..');
const puppeteer = require(path.join(root, 'web/node_modules/puppeteer-core'));
const fflate = require(path.join(root, 'web/node_modules/fflate'));

const [site, renderScreenshots] = process.argv.slice(2);
const figures = process.argv.includes('--figures');
// --screenshot FILE: the page with its risen menu, for the README.
const shotAt = process.argv.indexOf('--screenshot');
const screenshot = shotAt > 0 ? path.resolve(process.argv[shotAt + 1]) : null;
const CHROMIUM = '/usr/bin/chromium';

let failures = 0;
let playingCpu = null;  // main-thread time while the loader plays its tune (--figures)
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

// --- PNG pictures (as render-screenshots writes them: 8-bit palette or RGB, filter 0) -----
function readPng(file) {
  const buf = fs.readFileSync(file);
  let pos = 8, width = 0, height = 0, type = 0, palette = null;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), name = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (name === 'IHDR') { width = data.readUInt32BE(0); height = data.readUInt32BE(4); type = data[9]; }
    else if (name === 'PLTE') palette = data;
    else if (name === 'IDAT') idat.push(data);
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const bpp = type === 3 ? 1 : 3, stride = 1 + width * bpp;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    if (raw[y * stride] !== 0) throw new Error(`${file}: a filter other than 0`);
    for (let x = 0; x < width; x++) {
      const s = y * stride + 1 + x * bpp, d = (y * width + x) * 3;
      if (type === 3) palette.copy(rgb, d, raw[s] * 3, raw[s] * 3 + 3);
      else raw.copy(rgb, d, s, s + 3);
    }
  }
  return { width, height, rgb };
}

// The canvas's dots as RGB.
async function canvasPicture(page) {
  const { width, height, data } = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return { width: c.width, height: c.height, data: btoa(s) };
  });
  return { width, height, rgb: Buffer.from(data, 'base64') };
}

// Empty when equal; else where they first differ.
function difference(got, want) {
  if (got.width !== want.width || got.height !== want.height)
    return `size ${got.width}x${got.height}, expected ${want.width}x${want.height}`;
  const i = got.rgb.compare(want.rgb) === 0 ? -1 : got.rgb.findIndex((v, k) => v !== want.rgb[k]);
  if (i < 0) return '';
  const dot = Math.floor(i / 3);
  return `first different dot at x ${dot % got.width}, y ${Math.floor(dot / got.width)}`;
}

// Waits until the canvas shows `want` (true) or `ms` pass (false, with the last difference).
async function waitForPicture(page, want, ms) {
  const end = Date.now() + ms;
  let diff = '';
  do {
    diff = difference(await canvasPicture(page), want);
    if (!diff) return '';
    await new Promise((r) => setTimeout(r, 50));
  } while (Date.now() < end);
  return diff;
}

// The loader's device menu waits with its cursor blinking: each blink draws the cursor's cell
// again, not the whole screen, and the screen stays the first frame's picture but for the
// cursor's two scan lines, drawn in the cell's colour or not at all. Counts, no timing: the
// cursor turns at least twice within the 20 s given.
async function deviceMenuBlinks(page) {
  const pixels = () => page.evaluate(() => {
    const c = document.getElementById('screen');
    return { width: c.width, data: Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data) };
  });
  // The menu is written once the cursor blinks.
  await page.waitForFunction(() => window.oxil.parts.some(([, , w, h]) => w * h <= 9 * 16 * 2), { timeout: 20000 }).catch(() => {});
  await page.evaluate(() => { window.oxil.parts.length = 0; });
  const first = await pixels();
  await page.waitForFunction(() => window.oxil.parts.length >= 2, { timeout: 20000 }).catch(() => {});
  const parts = await page.evaluate(() => window.oxil.parts.slice());
  const small = parts.length >= 2 && parts.every(([, , w, h]) => w * h <= 9 * 16 * 2);
  // Where the screens differ: only on two scan lines of one cell, those of the cursor.
  const now = await pixels();
  const rows = new Set(), cells = new Set();
  for (let i = 0; i < now.data.length; i += 4) {
    if (now.data[i] === first.data[i] && now.data[i + 1] === first.data[i + 1] && now.data[i + 2] === first.data[i + 2]) continue;
    const x = (i / 4) % now.width, y = Math.floor(i / 4 / now.width);
    rows.add(y % 16);
    cells.add(`${Math.floor(x / 9)},${Math.floor(y / 16)}`);
  }
  const onlyCursor = [...rows].every((r) => r === 13 || r === 14) && cells.size <= 1;
  check(small && onlyCursor && now.width === first.width,
    `the device menu's blinking cursor draws its cell, not the screen: ${parts.length} parts ${JSON.stringify(parts.slice(0, 4))}, ` +
    `the screen differs from the first frame on scan lines [${[...rows]}] of cells [${[...cells]}]`);
}

// --- A static server on 127.0.0.1: the site, and extra files of the test ----------------
// server.served lists the files it sent, in order.
function serve(dirs) {
  const served = [];
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    for (const dir of dirs) {
      const file = path.join(dir, name);
      if (file.startsWith(dir) && fs.existsSync(file) && fs.statSync(file).isFile()) {
        served.push(name);
        res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
        res.end(fs.readFileSync(file));
        return;
      }
    }
    res.writeHead(404);
    res.end();
  });
  server.served = served;
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The scenes of render-screenshots: its picture is the screen when the program asks for a key
// after the script, which is where a scripted page run ends (status 124).
// The iCE piece is drawn with --ice, which ?ice=1 gives, and with --sauce (?sauce=1), since
// its SAUCE record sets the iCE flag.
const ICE_KEYS = 'Down,Down,Down,Down,Down,Down,Down,Down,Enter,wait:200';
const scenes = [  // the viewer's; the loader's picture is checked on its own below
  ['menu.png', ''],
  ['replay.png', 'Down,Down,Enter,wait:200'],
  ['scrolling.png', 'F2,Down,Down,Down,Down,Down,Enter,PgDn'],
  ['vga-overview.png', 'F4,F4,Down,Down,Down,Down,Down,Enter,wait:10'],
  ['help.png', 'F1'],
  ['exit.png', 'Esc'],
  ['ice-before.png', ICE_KEYS],
  ['ice-after.png', ICE_KEYS, 'ice=1'],
  ['ice-after.png', ICE_KEYS, 'sauce=1'],
];

// `seconds` of the loader's tune at `rate` as the desktop's mixer renders it (the native
// build's mix-render, beside render-screenshots), in the page's chunks of 0.2 s.
function mixDesktop(rate, seconds) {
  const tool = path.join(path.dirname(renderScreenshots), '../../tests/web/mix-render');
  const out = path.join(os.tmpdir(), `oxil-mix-${process.pid}.pcm`);
  try {
    execFileSync(tool, [path.join(root, 'examples/loopsong.mod'), `${rate}`, `${seconds}`, `${rate / 5}`, out]);
    const bytes = fs.readFileSync(out);
    return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length >> 1);
  } finally {
    fs.rmSync(out, { force: true });
  }
}

async function scripted(page, base, query, file = 'index.html') {
  await page.goto(`${base}/${file}?${query}`);
  await page.waitForFunction(() => window.oxil && window.oxil.state !== 'running' && window.oxil.state !== 'loading', { timeout: 60000 });
  return page.evaluate(() => ({ state: window.oxil.state, status: window.oxil.status, files: window.oxil.files }));
}

async function main() {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'oxil-web-'));
  const expected = path.join(tmp, 'expected');
  const art = path.join(root, 'examples/art');
  fs.mkdirSync(expected);
  execFileSync(renderScreenshots, ['--art', art, '--out', expected], { stdio: 'inherit' });

  // A pack as a ZIP: some of the bundled files, most inside a top folder, and entries with odd
  // names. The same files in a folder give the expected menu of the picked files; the ZIP read
  // by the desktop's rules gives the expected menu of the page's ZIP: the page hands its
  // entries to the program, which makes them its volume by the same rules.
  const packFiles = ['LAKE.ANS', 'fire.ans', 'night city skyline.ans', 'loopsong.mod'];
  const packDir = path.join(tmp, 'pack');
  fs.mkdirSync(packDir);
  const zip = {};
  for (const f of packFiles) {
    fs.copyFileSync(path.join(art, f), path.join(packDir, f));
    zip[f === 'LAKE.ANS' ? f : `group-pack/${f}`] = fs.readFileSync(path.join(art, f));
  }
  const hostile = ['../ESCAPE.ANS', '/ABSOLUTE.ANS', 'BELL\x07.ANS', 'C:\\DRIVE.ANS', 'group-pack/LAKE.ANS'];
  for (const h of hostile) zip[h] = fs.readFileSync(path.join(art, 'PLANET.ANS'));
  // A bomb: 20 MiB of zeros, a few KiB packed, of which a file keeps its tail.
  hostile.push('group-pack/ZEROS.ANS');
  zip['group-pack/ZEROS.ANS'] = [new Uint8Array(20 << 20), { level: 9 }];
  const www = path.join(tmp, 'www');
  fs.mkdirSync(www);
  fs.writeFileSync(path.join(www, 'test-pack.zip'), fflate.zipSync(zip));
  fs.writeFileSync(path.join(www, 'broken.zip'), Buffer.from('PK\x03\x04 this is not a whole archive'));
  // 2,600 files that each keep their SAUCE record with 255 comment lines (16,453 bytes): past
  // what the desktop keeps of an archive.
  const big = {};
  const sauced = new Uint8Array(5 + 64 * 255 + 128).fill(0x20);
  sauced.set(Buffer.from('COMNT'), 0);
  sauced.set(Buffer.from('SAUCE00'), 5 + 64 * 255);
  sauced[5 + 64 * 255 + 104] = 255;
  for (let i = 0; i < 2600; i++) big[`Z${i}.ANS`] = [sauced, { level: 9 }];
  fs.writeFileSync(path.join(www, 'big.zip'), fflate.zipSync(big));
  const lying = writeLyingZips(www);
  // A second small pack for a shelf of two.
  fs.writeFileSync(path.join(www, 'second-pack.zip'), fflate.zipSync({
    'PLANET.ANS': fs.readFileSync(path.join(art, 'PLANET.ANS')), 'docs/README.TXT': Buffer.from('a second pack\r\n') }));
  const packExpected = path.join(tmp, 'pack-expected');
  fs.mkdirSync(packExpected);
  execFileSync(renderScreenshots, ['--art', packDir, '--out', packExpected], { stdio: 'inherit' });
  const zipExpected = path.join(tmp, 'zip-expected');
  fs.mkdirSync(zipExpected);
  execFileSync(renderScreenshots, ['--art', path.join(www, 'test-pack.zip'), '--out', zipExpected], { stdio: 'inherit' });
  const zipEntries = Object.keys(zip).sort();

  const server = await serve([path.resolve(site), www]);
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: path.join(tmp, 'profile'),
    args: ['--no-sandbox', '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--force-color-profile=srgb', '--window-size=1280,1024'],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 1024 });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));

    // Each state through the key script: the same picture as the window renderer's.
    for (const [file, keys, switches] of scenes) {
      const query = (switches ? `${switches}&` : '') + `keys=${encodeURIComponent(keys)}`;
      const end = await scripted(page, base, query);
      const diff = difference(await canvasPicture(page), readPng(path.join(expected, file)));
      check(end.status === 124 && !diff, `scripted ${file} (${switches || ''} ${keys || 'no keys'}): ${end.state} ${end.status} ${diff}`);
    }

    // The box "As drawn (iCE, SAUCE)": checked when the address asks for both; a click starts
    // the viewer again with both switches, or with neither.
    {
      const state = async () => page.evaluate(() => ({
        args: window.oxil.args.join(' '), checked: document.getElementById('as-drawn').checked,
        state: window.oxil.state }));
      await page.goto(`${base}/index.html?ice=1&sauce=1`);
      await page.waitForFunction(() => window.oxil.state === 'running' && window.oxil.frames > 0, { timeout: 20000 });
      let s = await state();
      check(s.checked && / --ice --sauce$/.test(s.args), `?ice=1&sauce=1: the box is checked, the viewer runs with ${s.args}`);
      await page.click('#as-drawn');
      await page.waitForFunction(() => window.oxil.state === 'running' && window.oxil.frames > 0, { timeout: 20000 });
      s = await state();
      check(!s.checked && !/--ice|--sauce/.test(s.args), `unchecked: the viewer starts again with ${s.args}`);
      await page.click('#as-drawn');
      await page.waitForFunction(() => window.oxil.state === 'running' && window.oxil.frames > 0, { timeout: 20000 });
      s = await state();
      check(s.checked && / --ice --sauce$/.test(s.args), `checked: the viewer starts again with ${s.args}`);
    }

    // The same states typed into the page, on the real clock.
    const loadStart = Date.now();
    await page.goto(`${base}/index.html`);
    let diff = await waitForPicture(page, readPng(path.join(expected, 'menu.png')), 30000);
    const toMenu = Date.now() - loadStart;
    check(!diff, `typed: the menu rises ${diff}`);
    if (screenshot) await page.screenshot({ path: screenshot });
    await page.keyboard.press('F1');
    diff = await waitForPicture(page, readPng(path.join(expected, 'help.png')), 20000);
    check(!diff, `typed: F1 shows help ${diff}`);
    await page.keyboard.press('Escape');
    diff = await waitForPicture(page, readPng(path.join(expected, 'menu.png')), 20000);
    check(!diff, `typed: a key closes help ${diff}`);
    const idle = figures ? await idleCpu(page, browser) : null;
    const fadeFrom = await page.evaluate(() => performance.now());
    await page.keyboard.press('Escape');
    // The fade runs for about 1.8 s; the page is left alone meanwhile, since reading the
    // canvas takes the page's thread for a while.
    await new Promise((r) => setTimeout(r, 2500));
    diff = await waitForPicture(page, readPng(path.join(expected, 'exit.png')), 20000);
    check(!diff, `typed: Esc fades to the exit panel ${diff}`);
    const fade = await page.evaluate((from) => window.oxil.frameTimes.filter((t) => t > from), fadeFrom);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.oxil.state === 'ended', { timeout: 20000 });
    const again = await page.evaluate(() => ({ status: window.oxil.status, button: !document.getElementById('again').hidden }));
    check(again.status === 1 && again.button, `typed: a key ends the viewer (status ${again.status}) and offers to start again`);
    await page.click('#again');
    diff = await waitForPicture(page, readPng(path.join(expected, 'menu.png')), 30000);
    check(!diff, `start again: the menu rises anew ${diff}`);
    // On-screen keys: F1 tapped.
    await page.tap('#keys button[data-key="F1"]');
    diff = await waitForPicture(page, readPng(path.join(expected, 'help.png')), 20000);
    check(!diff, `tapped F1 shows help ${diff}`);

    // The loader page: the device menu, then its picture while the tune plays through Web
    // Audio from the key that picked the device, until another key.
    {
      // The tune is preloaded for the loader only (the file packager lists each file in the
      // program's script).
      const preloads = (program) => fs.readFileSync(path.join(site, `oxil-${program}.js`), 'latin1').includes('"/art/loopsong.mod"');
      check(preloads('loader') && !preloads('viewer'), `loopsong.mod is in the loader's data (${preloads('loader')}), not the viewer's (${preloads('viewer')})`);
      const end = await scripted(page, base, 'keys=a', 'loader.html');
      const diff = difference(await canvasPicture(page), readPng(path.join(expected, 'loader.png')));
      check(end.status === 124 && !diff, `scripted loader.png (a): ${end.state} ${end.status} ${diff}`);
      await page.goto(`${base}/loader.html`);
      await page.waitForFunction(() => window.oxil.state === 'running' && window.oxil.frames > 0, { timeout: 20000 });
      await deviceMenuBlinks(page);
      // What the program mixes for the player is kept: the samples, and the program's mixer.
      await page.evaluate(() => {
        const play = window.oxilTune.play;
        window.mixed = [];
        window.oxilTune.play = (rate, mix) => {
          window.mixer = mix;
          play(rate, (frames) => {
            const samples = mix(frames);
            if (samples) window.mixed.push(...samples);
            return samples;
          });
        };
      });
      await new Promise((r) => setTimeout(r, 500));
      await page.keyboard.press('a');
      let d = await waitForPicture(page, readPng(path.join(expected, 'loader.png')), 20000);
      check(!d, `typed: the loader shows its picture after the key ${d}`);
      const playing = await page.waitForFunction(() => window.oxilTune.state === 'playing' && window.oxilTune.position > 0.5, { timeout: 20000 }).then(() => true, () => false);
      check(playing, `the tune plays (${await page.evaluate(() => JSON.stringify(window.oxilTune))})`);
      // The sound the page played is the desktop's mixer's, sample for sample.
      const rate = await page.evaluate(() => window.oxilTune.rate);
      const pageSamples = Int16Array.from(await page.evaluate(() => window.mixed));
      const desktopSamples = mixDesktop(rate, 10);
      const n = Math.min(pageSamples.length, desktopSamples.length);
      const same = n >= rate * 2 && pageSamples.subarray(0, n).every((v, i) => v === desktopSamples[i]);
      check(rate === 10000 && same, `the program mixed ${n / 2} frames at ${rate} Hz for the page, the desktop mixer's samples`);
      if (figures) playingCpu = await idleCpu(page, browser);
      await page.keyboard.press('x');
      await page.waitForFunction(() => window.oxil.state === 'ended', { timeout: 20000 });
      const t = await page.evaluate(() => ({ status: window.oxil.status, tune: window.oxilTune.state, more: window.mixer(2000) }));
      check(t.status === 0 && t.tune === 'stopped' && t.more === null,
        `a key stops the tune and ends the loader: status ${t.status}, tune ${t.tune}, the program mixes ${t.more === null ? 'no more' : 'more'}`);
      // Started again: the tune plays anew from its start, in the audio context it had.
      await page.click('#again');
      await page.waitForFunction(() => window.oxil.state === 'running' && window.oxil.frames > 0, { timeout: 20000 });
      await page.evaluate(() => { window.mixed = []; });
      await new Promise((r) => setTimeout(r, 500));
      await page.keyboard.press('a');
      const again = await page.waitForFunction(() => window.oxilTune.state === 'playing' && window.oxilTune.position > 0.5, { timeout: 20000 }).then(() => true, () => false);
      const againSamples = Int16Array.from(await page.evaluate(() => window.mixed));
      check(again && againSamples.length >= rate * 2 && againSamples.every((v, i) => v === desktopSamples[i]),
        `started again, the tune plays anew: ${againSamples.length / 2} frames from its start (${await page.evaluate(() => JSON.stringify(window.oxilTune))})`);
      await page.keyboard.press('x');
      await page.waitForFunction(() => window.oxil.state === 'ended', { timeout: 20000 });
    }

    // The viewer's start options in the address: the menu rises with them set, as their keys
    // set them; a value the viewer does not know ends it with status 2 and says why.
    {
      const byKeys = await scripted(page, base, 'keys=F2,F3,F3,F3,F3,F4');
      const keysPicture = await canvasPicture(page);
      const byAddress = await scripted(page, base, 'display=scroll&lines=50&speed=9600&keys=');
      const diff = difference(await canvasPicture(page), keysPicture);
      check(byKeys.status === 124 && byAddress.status === 124 && !diff,
        `?display=scroll&lines=50&speed=9600 shows the menu that F2, F3 x4, F4 show: ${diff}`);
      const bad = await scripted(page, base, 'display=huge&keys=');
      const text = await page.$eval('#status', (e) => e.textContent);
      check(bad.status === 2 && /huge/.test(text), `?display=huge: ${bad.status} "${text}"`);
    }

    // A ZIP named in the address: every entry handed over, the menu the desktop shows of it.
    const end = await scripted(page, base, 'pack=test-pack.zip&keys=');
    diff = difference(await canvasPicture(page), readPng(path.join(zipExpected, 'menu.png')));
    const listed = JSON.stringify(end.files) === JSON.stringify(zipEntries);
    check(end.status === 124 && !diff && listed,
      `?pack=test-pack.zip hands over its ${end.files.length} entries and shows the desktop's menu of it: ${diff}`);
    for (const [query, want] of [['pack=broken.zip', /Cannot open broken.zip/], ['pack=missing.zip', /Cannot open missing.zip: 404/],
      ['pack=..%2Fsecret.zip', /must be a ZIP beside the page/]]) {
      await page.goto(`${base}/index.html?${query}`);
      await page.waitForFunction(() => window.oxil.state === 'failed', { timeout: 20000 });
      const text = await page.$eval('#status', (e) => e.textContent);
      check(want.test(text), `${query}: "${text}"`);
    }
    // The desktop's bounds hold in the page, with the desktop's words.
    await page.goto(`${base}/index.html?pack=big.zip`);
    await page.waitForFunction(() => window.oxil.state === 'ended', { timeout: 30000 });
    const bigText = await page.$eval('#status', (e) => e.textContent);
    check(/could not start: the files of the archive hold more than 40 MiB; unpack it to view it$/.test(bigText),
      `?pack=big.zip: "${bigText}"`);
    // The same ZIP dropped onto the picture, and the pack's files picked, on the real clock.
    await page.goto(`${base}/index.html`);
    await page.waitForFunction(() => window.oxil.state === 'running' && window.oxil.frames > 0, { timeout: 20000 });
    await page.evaluate(async () => {
      const bytes = await (await fetch('test-pack.zip')).arrayBuffer();
      const dt = new DataTransfer();
      dt.items.add(new File([bytes], 'test-pack.zip'));
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    });
    diff = await waitForPicture(page, readPng(path.join(zipExpected, 'menu.png')), 30000);
    let files = await page.evaluate(() => window.oxil.files);
    check(!diff && JSON.stringify(files) === JSON.stringify(zipEntries), `a dropped ZIP shows its files ${diff}`);
    await page.goto(`${base}/index.html`);
    await page.waitForFunction(() => window.oxil.state === 'running' && window.oxil.frames > 0, { timeout: 20000 });
    const picker = await page.$('#pick-files');
    await picker.uploadFile(...packFiles.map((f) => path.join(packDir, f)));
    diff = await waitForPicture(page, readPng(path.join(packExpected, 'menu.png')), 30000);
    files = await page.evaluate(() => window.oxil.files);
    check(!diff && JSON.stringify(files) === JSON.stringify([...packFiles].sort()), `picked files show as a pack ${diff}`);

    await pageUse(page, base, expected);

    await lyingZipTests(page, base, www, renderScreenshots, lying);
    await shelfTest(page, base, www, readPng(path.join(zipExpected, 'menu.png')));
    await zip64Test(page, base, www, renderScreenshots);
    check(errors.length === 0, `no errors in the page ${errors.join('; ')}`);
    await offlineTest(browser, site, readPng(path.join(expected, 'menu.png')));
    await oneFileTest(browser, site, www, readPng(path.join(expected, 'menu.png')), readPng(path.join(zipExpected, 'menu.png')));

    if (figures) {
      const wasm = fs.readFileSync(path.join(site, 'oxil-viewer.wasm'));
      const js = ['oxil-viewer.js', 'oxil.js', 'fflate.js'].map((f) => fs.readFileSync(path.join(site, f)));
      const gz = (b) => zlib.gzipSync(b, { level: 9 }).length;
      const code = gz(wasm) + js.map(gz).reduce((a, b) => a + b, 0);
      // The fade's frames: those drawn after Esc up to the first pause (the exit panel waits
      // for a key, drawing only when its cursor blinks). 126 steps of delay(10): 1.26 s.
      let n = 1;
      while (n < fade.length && fade[n] - fade[n - 1] < 100) n++;
      const run = fade.slice(0, n);
      const gaps = run.slice(1).map((t, i) => t - run[i]);
      const span = run.length > 1 ? (run[run.length - 1] - run[0]) / 1000 : 0;
      console.log(`figure: page load to a risen menu ${toMenu} ms (the rise itself is part of it)`);
      console.log(`figure: code ${(code / 1024).toFixed(0)} KiB gzip-compressed (.wasm ${(gz(wasm) / 1024).toFixed(0)} KiB; raw .wasm ${(wasm.length / 1024).toFixed(0)} KiB)`);
      // Each page's transfer: every file it loads, gzip-compressed as a server would send it.
      const transfer = (files) => files.map((f) => gz(fs.readFileSync(path.join(site, f)))).reduce((a, b) => a + b, 0);
      const viewerPage = transfer(['index.html', 'oxil.css', 'fflate.js', 'oxil-viewer.js', 'oxil-viewer.wasm', 'oxil-viewer.data', 'oxil.js']);
      const loaderPage = transfer(['loader.html', 'oxil.css', 'tune.js', 'oxil-loader.js', 'oxil-loader.wasm', 'oxil-loader.data', 'oxil.js']);
      const loaderCode = transfer(['oxil-loader.wasm', 'oxil-loader.js', 'oxil.js', 'tune.js']);
      console.log(`figure: loader page code ${(loaderCode / 1024).toFixed(0)} KiB gzip-compressed, libxmp included`);
      console.log(`figure: page transfer gzip-compressed: viewer ${(viewerPage / 1024).toFixed(0)} KiB, loader ${(loaderPage / 1024).toFixed(0)} KiB`);
      console.log(`figure: loader playing the tune ${playingCpu.page} ms of main-thread tasks a second, about:blank ${playingCpu.blank}`);
      console.log(`figure: exit fade ${run.length} frames in ${span.toFixed(3)} s: ${((run.length - 1) / span).toFixed(2)} frames a second (longest gap ${Math.max(...gaps).toFixed(1)} ms)`);
      console.log(`figure: idle menu ${idle.page} ms of main-thread tasks a second, about:blank ${idle.blank}`);
      await pageFigures(browser, server, site, www, {
        menu: readPng(path.join(expected, 'menu.png')), help: readPng(path.join(expected, 'help.png')),
        loader: readPng(path.join(expected, 'loader.png')) });
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  if (failures) {
    console.log(`${failures} browser check(s) failed`);
    process.exit(1);
  }
  console.log('all browser checks passed');
}

// --- The page in use: keys, sizes, focus, the prompt, the status ---------------------------

// The picture the sharp scaler should give of `src` at w x h: scaled up by whole dots (kx, ky)
// with nearest neighbour, then bilinear (dot centres, edges clamped) down to w x h.
function sharpScaled(src, kx, ky, w, h) {
  const pw = src.width * kx, ph = src.height * ky;
  const out = Buffer.alloc(w * h * 3);
  const at = (px, py, c) => src.rgb[(Math.floor(py / ky) * src.width + Math.floor(px / kx)) * 3 + c];
  for (let y = 0; y < h; y++) {
    const v = Math.min(Math.max((y + 0.5) * ph / h - 0.5, 0), ph - 1);
    const y0 = Math.floor(v), y1 = Math.min(y0 + 1, ph - 1), fy = v - y0;
    for (let x = 0; x < w; x++) {
      const u = Math.min(Math.max((x + 0.5) * pw / w - 0.5, 0), pw - 1);
      const x0 = Math.floor(u), x1 = Math.min(x0 + 1, pw - 1), fx = u - x0;
      for (let c = 0; c < 3; c++) {
        const top = at(x0, y0, c) * (1 - fx) + at(x1, y0, c) * fx;
        const bottom = at(x0, y1, c) * (1 - fx) + at(x1, y1, c) * fx;
        out[(y * w + x) * 3 + c] = Math.round(top * (1 - fy) + bottom * fy);
      }
    }
  }
  return { width: w, height: h, rgb: out };
}

// The same picture scaled by nearest neighbour straight to w x h: what a browser shows of a
// picture scaled by a fraction with image-rendering: pixelated (rows of uneven heights).
function nearestScaled(src, w, h) {
  const out = Buffer.alloc(w * h * 3);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++)
      src.rgb.copy(out, (y * w + x) * 3, (Math.floor(y * src.height / h) * src.width + Math.floor(x * src.width / w)) * 3,
        (Math.floor(y * src.height / h) * src.width + Math.floor(x * src.width / w)) * 3 + 3);
  return { width: w, height: h, rgb: out };
}

// How far two pictures of the same size are apart: the largest difference of a colour
// component, and the share of components more than 24 apart.
function distance(a, b) {
  let most = 0, far = 0;
  for (let i = 0; i < a.rgb.length; i++) {
    const d = Math.abs(a.rgb[i] - b.rgb[i]);
    if (d > most) most = d;
    if (d > 24) far++;
  }
  return { most, far: far / a.rgb.length };
}

// The picture on the page (#view) as the browser shows it: a screenshot of it, as RGB.
async function viewPicture(page) {
  const r = await page.$eval('#view', (e) => {
    const b = e.getBoundingClientRect();
    return { x: Math.round(b.left), y: Math.round(b.top), width: Math.round(b.width), height: Math.round(b.height) };
  });
  const png = await page.screenshot({ clip: r, encoding: 'base64' });
  const { width, height, data } = await page.evaluate(async (src) => {
    const img = new Image();
    img.src = `data:image/png;base64,${src}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const x = c.getContext('2d');
    x.drawImage(img, 0, 0);
    const d = x.getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return { width: c.width, height: c.height, data: btoa(s) };
  }, png);
  return { width, height, rgb: Buffer.from(data, 'base64') };
}

async function pageUse(page, base, expected) {
  const menu = readPng(path.join(expected, 'menu.png'));
  const running = () => page.waitForFunction(() => window.oxil.state === 'running' && window.oxil.frames > 0, { timeout: 20000 });

  // Keys: those the PC sends reach the program and are kept from the browser; the browser's
  // own (zoom, back, reload, find, print, full screen, its tools) reach the browser alone.
  {
    await page.goto(`${base}/index.html`);
    await running();
    const cases = [
      // key, code, modifiers, to the program: the key and modifiers it gets, or null
      ['a', 'KeyA', {}, ['a', 0]],
      ['Z', 'KeyZ', { shiftKey: true }, ['Z', 1]],
      ['7', 'Digit7', {}, ['7', 0]],
      ['*', 'NumpadMultiply', {}, ['*', 0]],
      [' ', 'Space', {}, [' ', 0]],
      ['F1', 'F1', {}, ['F1', 0]],
      ['F10', 'F10', {}, ['F10', 0]],
      ['F2', 'F2', { shiftKey: true }, ['F2', 1]],
      ['Tab', 'Tab', {}, ['Tab', 0]],
      ['Backspace', 'Backspace', {}, ['Backspace', 0]],
      ['PageDown', 'PageDown', {}, ['PageDown', 0]],
      ['Home', 'Home', {}, ['Home', 0]],
      ['Insert', 'Insert', {}, ['Insert', 0]],
      ['3', 'Digit3', { altKey: true }, ['3', 4]],
      ['\u00a3', 'Digit3', { altKey: true }, ['3', 4]],  // a layout that gives another character with Alt
      ['=', 'Equal', { ctrlKey: true }, null],
      ['-', 'Minus', { ctrlKey: true }, null],
      ['0', 'Digit0', { ctrlKey: true }, null],
      ['ArrowLeft', 'ArrowLeft', { altKey: true }, null],
      ['r', 'KeyR', { ctrlKey: true }, null],
      ['f', 'KeyF', { ctrlKey: true }, null],
      ['p', 'KeyP', { ctrlKey: true }, null],
      ['I', 'KeyI', { ctrlKey: true, shiftKey: true }, null],
      ['F11', 'F11', {}, null],
      ['F12', 'F12', {}, null],
      ['c', 'KeyC', { metaKey: true }, null],
      ['d', 'KeyD', { altKey: true }, null],
      ['AudioVolumeUp', 'AudioVolumeUp', {}, null],
    ];
    const results = await page.evaluate((cases) => {
      const stage = document.getElementById('stage');
      stage.focus();
      return cases.map(([key, code, mods]) => {
        const before = window.oxil.keyLog.length;
        const e = new KeyboardEvent('keydown', { key, code, ...mods, bubbles: true, cancelable: true });
        stage.dispatchEvent(e);
        const log = window.oxil.keyLog;
        return { prevented: e.defaultPrevented, got: log.length > before ? [log[log.length - 1].key, log[log.length - 1].mods] : null };
      });
    }, cases);
    cases.forEach(([key, , mods, want], i) => {
      const r = results[i];
      const name = `${Object.keys(mods).map((m) => m.replace('Key', '+')).join('')}${JSON.stringify(key)}`;
      check(r.prevented === !!want && JSON.stringify(r.got) === JSON.stringify(want),
        `key ${name}: ${want ? `to the program as ${JSON.stringify(want)}` : 'to the browser'}: prevented ${r.prevented}, program got ${JSON.stringify(r.got)}`);
    });
    // With the focus on a control, the keys are the page's: nothing reaches the program.
    const elsewhere = await page.evaluate(() => {
      document.getElementById('square').focus();
      const before = window.oxil.keyLog.length;
      const e = new KeyboardEvent('keydown', { key: 'a', code: 'KeyA', bubbles: true, cancelable: true });
      document.getElementById('square').dispatchEvent(e);
      return { prevented: e.defaultPrevented, sent: window.oxil.keyLog.length - before };
    });
    check(!elsewhere.prevented && elsewhere.sent === 0, `a key typed on a control stays there: prevented ${elsewhere.prevented}, sent ${elsewhere.sent}`);
  }

  // Keyboard only: Tab goes to the program, Shift+Tab leaves the screen for the controls, Tab
  // and Shift+Tab reach every control, each focus is visible, and Ctrl+O opens the picker.
  {
    await page.goto(`${base}/index.html`);
    await running();
    const focused = () => page.evaluate(() => {
      const a = document.activeElement;
      const shown = a.closest('.pick') || a;
      const style = getComputedStyle(shown);
      return { id: a.id || a.dataset.key || a.tagName, outline: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0 };
    });
    await page.focus('#stage');
    const sent = await page.evaluate(() => window.oxil.keyLog.length);
    await page.keyboard.press('Tab');
    let f = await focused();
    const tabLog = await page.evaluate(() => window.oxil.keyLog.slice(-1)[0]);
    check(f.id === 'stage' && tabLog && tabLog.key === 'Tab' && (await page.evaluate(() => window.oxil.keyLog.length)) === sent + 1,
      `Tab on the screen goes to the program, the focus stays: ${f.id}, ${JSON.stringify(tabLog)}`);
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    f = await focused();
    check(f.id === 'pick-files' && f.outline, `Shift+Tab leaves the screen for the Open control, with its focus shown: ${JSON.stringify(f)}`);
    const forward = [f];
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press('Tab');
      const g = await focused();
      if (g.id === 'stage' || g.id === 'BODY') break;
      forward.push(g);
    }
    const ids = forward.map((g) => g.id);
    check(['pick-files', 'pick-folder', 'square', 'as-drawn', 'fullscreen'].every((id) => ids.includes(id)) && forward.every((g) => g.outline),
      `Tab reaches the controls, each with its focus shown: ${JSON.stringify(forward)}`);
    await page.focus('#pick-files');
    const back = [];
    await page.keyboard.down('Shift');
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press('Tab');
      const g = await focused();
      back.push(g);
      if (g.id === 'stage') break;
    }
    await page.keyboard.up('Shift');
    const keys = await page.evaluate(() => [...document.querySelectorAll('#keys button')].map((b) => b.dataset.key || b.id));
    const last = back[back.length - 1];
    check(keys.every((k) => back.some((g) => g.id === k)) && last.id === 'stage' && last.outline,
      `Shift+Tab from the Open control reaches the on-screen keys and the screen, its focus shown: ${back.map((g) => g.id).join(' ')}`);
    const labels = await page.evaluate(() => [...document.querySelectorAll('#keys button')].filter((b) => !b.getAttribute('aria-label')).length);
    check(labels === 0, `every on-screen key has an aria-label (${labels} without)`);
    // The browser is asked to hand over its picker while the keys are on their way; a picker
    // that opened before that reached the browser is asked for again.
    let c = null;
    for (let tries = 0; tries < 3 && !c; tries++) {
      await page.focus('#stage');
      const chooser = page.waitForFileChooser({ timeout: 5000 }).then((x) => x, () => null);
      await new Promise((r) => setTimeout(r, 100));
      await page.keyboard.down('Control');
      await page.keyboard.press('o');
      await page.keyboard.up('Control');
      c = await chooser;
    }
    check(c && c.isMultiple(), `Ctrl+O opens the file picker (${c ? 'opened' : 'not opened'})`);
    if (c) await c.cancel();
  }

  // The on-screen keys of a phone: PgUp, PgDn, Home, End tapped, and the Type key's box, whose
  // letters and Backspace go to the program.
  {
    await page.goto(`${base}/index.html`);
    await running();
    const before = await page.evaluate(() => window.oxil.keyLog.length);
    for (const k of ['PageUp', 'PageDown', 'Home', 'End']) await page.tap(`#keys button[data-key="${k}"]`);
    await page.click('#type-key');
    const inBox = await page.evaluate(() => document.activeElement.id);
    await page.keyboard.type('m*');
    await page.keyboard.press('Backspace');
    const got = await page.evaluate((n) => window.oxil.keyLog.slice(n).map((k) => k.key), before);
    check(inBox === 'type' && JSON.stringify(got) === JSON.stringify(['PageUp', 'PageDown', 'Home', 'End', 'm', '*', 'Backspace']),
      `tapped PgUp, PgDn, Home, End, and "m*" and Backspace in the Type box reach the program: focus ${inBox}, ${JSON.stringify(got)}`);
    // A file mask typed on a phone: F5 tapped, the mask typed in the Type box and Enter give the
    // menu that the same keys give in a key script.
    await scripted(page, base, `keys=${encodeURIComponent('F5,l,*,.,a,n,s,Enter')}`);
    const want = await canvasPicture(page);
    await page.setViewport({ width: 390, height: 844, hasTouch: true, isMobile: true });
    await page.goto(`${base}/index.html`);
    await running();
    let d = await waitForPicture(page, menu, 30000);
    await page.tap('#keys button[data-key="F5"]');
    await page.tap('#type-key');
    await page.keyboard.type('l*.ans');
    await page.keyboard.press('Enter');
    if (!d) d = await waitForPicture(page, want, 20000);
    check(!d && difference(want, menu) !== '', `a phone: F5 tapped and "l*.ans" Enter typed in the Type box set the mask, as the key script does ${d}`);
    await page.setViewport({ width: 1280, height: 1024 });
  }

  // Sizes: nothing scrolls, the controls keep to one line each, the status too with its whole
  // text in its title; on a phone the picture fills the width and the keys follow it.
  const longName = `${'a-very-long-name-of-a-pack-'.repeat(8)}.zip`;
  for (const [w, h] of [[390, 844], [800, 600], [1366, 768], [1920, 1080], [844, 390]]) {
    await page.setViewport({ width: w, height: h });
    await page.goto(`${base}/index.html?pack=${longName}`);
    await page.waitForFunction(() => window.oxil.state === 'failed', { timeout: 20000 });
    const m = await page.evaluate(() => {
      const se = document.scrollingElement;
      const rect = (id) => { const r = document.getElementById(id).getBoundingClientRect(); return { width: r.width, top: r.top, bottom: r.bottom }; };
      const status = document.getElementById('status');
      const line = parseFloat(getComputedStyle(status).fontSize) * 1.6;
      const tall = [...document.querySelectorAll('#bar > *:not([hidden]), #keys button')].filter((e) => e.getBoundingClientRect().height > 2.2 * line).map((e) => e.id || e.textContent.trim());
      return { sh: se.scrollHeight, sw: se.scrollWidth, ih: innerHeight, iw: innerWidth, view: rect('view'), keys: rect('keys'),
        status: status.getBoundingClientRect().height, line, title: status.title, text: status.textContent, tall };
    });
    check(m.sh <= m.ih && m.sw <= m.iw && m.view.bottom <= m.keys.top + 1,
      `${w}x${h}: no scrolling (${m.sw}x${m.sh} in ${m.iw}x${m.ih}), the picture above the keys (${m.view.bottom} .. ${m.keys.top})`);
    check(m.status <= m.line && m.title === m.text && m.text.includes(longName) && m.tall.length === 0,
      `${w}x${h}: the status is one line (${m.status} px) with its whole text in its title; no control wraps (${m.tall.join(', ')})`);
    if (w < h) {
      check(Math.abs(m.view.width - w) <= 1 && m.keys.top >= m.view.bottom - 1 && m.keys.top - m.view.bottom < 40,
        `${w}x${h}: the picture fills the width (${m.view.width}) and the keys follow it (${m.view.bottom} .. ${m.keys.top})`);
    }
  }

  // Scaling: the menu on the page is the window's picture scaled by whole multiples of its
  // scan lines where they fit, else by the sharp scaler: every dot row keeps its height, which
  // scaling straight to the size (nearest neighbour) does not.
  for (const [w, h, whole, least] of [[1280, 1024, true, 720], [1920, 1080, true, 720], [1366, 768, false, 720], [800, 600, false, 720], [390, 844, false, 390]]) {
    await page.setViewport({ width: w, height: h });
    await scripted(page, base, 'keys=');
    const scale = await page.evaluate(() => window.oxil.scale);
    const got = await viewPicture(page);
    const [kx, ky] = [Math.ceil(got.width / menu.width), Math.ceil(got.height / menu.height)];
    const want = sharpScaled(menu, kx, ky, got.width, got.height);
    const d = distance(got, want), straight = distance(nearestScaled(menu, got.width, got.height), want);
    const wholeRows = got.height % menu.height === 0;
    if (figures) {
      // Against one nearest-neighbour draw to the same size, timed in the same way.
      const [ms, plain] = await page.evaluate(() => {
        const view = document.getElementById('view'), ctx = view.getContext('2d');
        // Each draw is read back (one dot), so that it is done before the next one starts.
        const time = (draw) => {
          const from = performance.now();
          for (let i = 0; i < 100; i++) {
            draw();
            ctx.getImageData(0, 0, 1, 1);
          }
          return (performance.now() - from) / 100;
        };
        const sharp = time(() => window.oxil.paint());
        const [w, h] = [window.oxil.scale.width, window.oxil.scale.height];
        const nearest = time(() => {
          ctx.imageSmoothingEnabled = false;
          ctx.drawImage(document.getElementById('screen'), 0, 0, w, h);
        });
        window.oxil.paint();
        return [sharp, nearest];
      });
      console.log(`figure: ${w}x${h}: drawing a frame for a ${got.width}x${got.height} picture (${scale.prescale ? `${scale.prescale.join('x')} whole dots, then smoothed` : 'whole multiples'}): ${ms.toFixed(2)} ms; one nearest-neighbour draw to ${got.width}x${got.height} ${plain.toFixed(2)} ms`);
    }
    check(wholeRows === whole && got.width >= least && d.far < 0.002 && straight.far > 5 * d.far + 0.001,
      `${w}x${h}: the picture is ${got.width}x${got.height} (${JSON.stringify(scale.prescale)}), ${whole ? 'whole multiples of the scan lines' : 'sharp-scaled'}: ${(d.far * 100).toFixed(3)}% of components off the sharp scaler's picture (largest ${d.most}), nearest neighbour ${(straight.far * 100).toFixed(2)}%`);
  }
  await page.setViewport({ width: 1280, height: 1024 });

  // The screen before the start: the viewer's exit uncovers a DOS prompt, and the key that ends
  // the exit is typed after the shell's prompt where the viewer leaves the cursor. The status
  // says the viewer ended, and after Start again that it runs.
  {
    await page.goto(`${base}/index.html`);
    await running();
    let d = await waitForPicture(page, menu, 30000);
    if (!d) {
      await page.keyboard.press('Escape');
      await new Promise((r) => setTimeout(r, 2500));
      d = await waitForPicture(page, readPng(path.join(expected, 'exit.png')), 20000);
    }
    check(!d, `the exit panel before the prompt ${d}`);
    if (!d) {
      await page.keyboard.press('x');
      await page.waitForFunction(() => window.oxil.state === 'ended', { timeout: 20000 });
      await new Promise((r) => setTimeout(r, 200));
      const screen = await canvasPicture(page);
      // Text cells of 9 x 16 dots: the prompt's 7 cells on the first row and on the last, the
      // 'x' after the last one.
      const cell = (col, row) => {
        const parts = [];
        for (let y = row * 16; y < row * 16 + 16; y++) parts.push(screen.rgb.subarray((y * 720 + col * 9) * 3, (y * 720 + col * 9 + 9) * 3));
        return Buffer.concat(parts);
      };
      const lit = (b) => b.some((v) => v > 40);
      const prompt = (row) => Buffer.concat([0, 1, 2, 3, 4, 5, 6].map((c) => cell(c, row)));
      const first = prompt(0), lastRow = prompt(24);
      const middleDark = !lit(Buffer.concat([5, 10, 15, 20].map((r) => Buffer.concat([0, 20, 40, 60, 79].map((c) => cell(c, r))))));
      check(screen.width === 720 && [0, 1, 2, 3, 4, 5, 6].every((c) => lit(cell(c, 0))) && first.equals(lastRow) && lit(cell(7, 24)) && !lit(cell(7, 0)) && middleDark,
        `after the exit the page shows the DOS prompt it started at and the shell's prompt with the key typed after it (${screen.width}x${screen.height})`);
      const ended = await page.$eval('#status', (e) => e.textContent);
      await page.click('#again');
      // The new instance has started when the screen has the focus back from the button.
      await page.waitForFunction(() => document.activeElement === document.getElementById('stage') && window.oxil.state === 'running', { timeout: 20000 });
      const again = await page.$eval('#status', (e) => e.textContent);
      check(/has ended/.test(ended) && /is running/.test(again) && !/ended/.test(again), `the status after the end: "${ended}"; after Start again: "${again}"`);
    }
  }

  // Full screen: the button (pressed with Enter) asks for it for the whole page (the keys and
  // controls stay).
  {
    await page.focus('#fullscreen');
    await page.keyboard.press('Enter');
    const full = await page.waitForFunction(() => document.fullscreenElement === document.documentElement, { timeout: 5000 }).then(() => true, () => false);
    const pressed = await page.$eval('#fullscreen', (e) => e.getAttribute('aria-pressed'));
    const said = await page.$eval('#status', (e) => e.textContent);
    check(full && pressed === 'true', `the Full screen button puts the page full screen (aria-pressed ${pressed}; "${said}")`);
    // The browser is let finish its change first.
    await new Promise((r) => setTimeout(r, 500));
    if (full) await page.keyboard.press('Enter');
    const left = await page.waitForFunction(() => !document.fullscreenElement, { timeout: 5000 }).then(() => true, () => false);
    check(left && (await page.$eval('#fullscreen', (e) => e.getAttribute('aria-pressed'))) === 'false', 'a second click leaves full screen');
  }
}

// --- ZIPs that lie about their sizes ----------------------------------------------------
// A ZIP of deflated members written by hand, so that its headers can claim any sizes:
// members [{ name (a string, or the bytes stored), data (deflated), claimed (the uncompressed
// size the headers give) }], made by a DOS archiver. With zip64, the end of its central
// directory is told in ZIP64's records, the classic end record holding only their markers.
function handZip(members, { zip64 = false } = {}) {
  const locals = [], centrals = [];
  let at = 0;
  for (const m of members) {
    const name = Buffer.isBuffer(m.name) ? m.name : Buffer.from(m.name);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0); local.writeUInt16LE(20, 4); local.writeUInt16LE(8, 8);
    local.writeUInt32LE(m.data.length, 18); local.writeUInt32LE(m.claimed, 22); local.writeUInt16LE(name.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0); central.writeUInt16LE(20, 4); central.writeUInt16LE(20, 6);
    central.writeUInt16LE(8, 10); central.writeUInt32LE(m.data.length, 20); central.writeUInt32LE(m.claimed, 24);
    central.writeUInt16LE(name.length, 28); central.writeUInt32LE(at, 42);
    locals.push(local, name, m.data);
    centrals.push(central, name);
    at += 30 + name.length + m.data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(members.length, 8); end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(directory.length, 12); end.writeUInt32LE(at, 16);
  if (!zip64) return Buffer.concat([...locals, directory, end]);
  const record = Buffer.alloc(56), locator = Buffer.alloc(20);
  record.writeUInt32LE(0x06064b50, 0); record.writeBigUInt64LE(44n, 4); record.writeUInt16LE(45, 12); record.writeUInt16LE(45, 14);
  record.writeBigUInt64LE(BigInt(members.length), 24); record.writeBigUInt64LE(BigInt(members.length), 32);
  record.writeBigUInt64LE(BigInt(directory.length), 40); record.writeBigUInt64LE(BigInt(at), 48);
  locator.writeUInt32LE(0x07064b50, 0); locator.writeBigUInt64LE(BigInt(at + directory.length), 8); locator.writeUInt32LE(1, 16);
  end.writeUInt16LE(0xffff, 8); end.writeUInt16LE(0xffff, 10); end.writeUInt32LE(0xffffffff, 12); end.writeUInt32LE(0xffffffff, 16);
  return Buffer.concat([...locals, directory, record, locator, end]);
}

// A ZIP64 archive of a DOS archiver: its names are the bytes stored (one in code page 437, one
// with '\' between folders), which the page finds through ZIP64's records; its menu is the
// desktop's.
async function zip64Test(page, base, www, renderScreenshots) {
  const art = (f) => zlib.deflateRawSync(fs.readFileSync(path.join(root, 'examples/art', f)));
  const file = path.join(www, 'zip64.zip');
  fs.writeFileSync(file, handZip([
    { name: Buffer.from('\x8eRT.ANS', 'latin1'), data: art('PLANET.ANS'), claimed: fs.statSync(path.join(root, 'examples/art/PLANET.ANS')).size },
    { name: Buffer.from('GROUP\\LAKE.ANS', 'latin1'), data: art('LAKE.ANS'), claimed: fs.statSync(path.join(root, 'examples/art/LAKE.ANS')).size },
  ], { zip64: true }));
  const expected = path.join(www, 'zip64-expected');
  fs.mkdirSync(expected);
  // (The loader's picture fails: the ZIP holds no tune.)
  try { execFileSync(renderScreenshots, ['--art', file, '--out', expected], { stdio: 'pipe' }); } catch (e) { void e; }
  const end = await scripted(page, base, 'pack=zip64.zip&keys=');
  const diff = fs.existsSync(path.join(expected, 'menu.png')) ? difference(await canvasPicture(page), readPng(path.join(expected, 'menu.png'))) : 'no picture of the desktop';
  check(end.status === 124 && !diff, `a ZIP64 archive of a DOS archiver shows the desktop's menu of it: ${end.state} ${end.status} ${diff}`);
}

// lying.zip: 300 MiB of zeros (past the archive's bound) in a member whose headers claim 1000
// bytes. lying-64.zip: within the bound, lying both ways: 64 MiB in a member that claims 1000
// bytes, and a few bytes of art in one that claims 4 GiB.
function writeLyingZips(www) {
  const zeros = (mib) => zlib.deflateRawSync(Buffer.alloc(mib << 20), { level: 9 });
  const art = fs.readFileSync(path.join(root, 'examples/art/PLANET.ANS'));
  fs.writeFileSync(path.join(www, 'lying.zip'), handZip([{ name: 'LIE.ANS', data: zeros(300), claimed: 1000 }]));
  fs.writeFileSync(path.join(www, 'lying-64.zip'), handZip([
    { name: 'BIG.ANS', data: zeros(64), claimed: 1000 },
    { name: 'SMALL.ANS', data: zlib.deflateRawSync(art), claimed: 0xffffffff }]));
  return { refused: path.join(www, 'lying.zip'), within: path.join(www, 'lying-64.zip') };
}

// The longest main-thread task (PerformanceObserver 'longtask': those of 50 ms and more) while
// `open` runs in the page and until `done(...args)` holds there: 0 when none took 50 ms. Also
// split at the program's start (window.oxil.startedAt): the page's own work before it (the
// unzipping's answers, the writing of the entries) and the program's after.
async function longestTask(page, open, done, ms = 60000, ...args) {
  await page.evaluate(() => {
    window.oxilLongTasks = [];
    window.oxilLongTaskObserver = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.oxilLongTasks.push({ start: e.startTime, duration: e.duration });
    });
    window.oxilLongTaskObserver.observe({ entryTypes: ['longtask'] });
    window.oxil.startedAt = 0;
  });
  await open();
  await page.waitForFunction(done, { timeout: ms }, ...args);
  // The observer reports a task after it ends.
  await new Promise((r) => setTimeout(r, 200));
  return page.evaluate(() => {
    window.oxilLongTaskObserver.disconnect();
    const started = window.oxil.startedAt || Infinity;
    const longest = (list) => Math.max(0, ...list.map((t) => t.duration));
    return {
      longest: longest(window.oxilLongTasks),
      page: longest(window.oxilLongTasks.filter((t) => t.start + t.duration <= started)),
      program: longest(window.oxilLongTasks.filter((t) => t.start + t.duration > started)),
    };
  });
}

// Drops the ZIPs named (files beside the page) onto the running viewer.
function dropZips(page, names) {
  return page.evaluate(async (names) => {
    const dt = new DataTransfer();
    for (const name of names) dt.items.add(new File([await (await fetch(name)).arrayBuffer()], name));
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, names);
}

async function runningViewer(page, base) {
  await page.goto(`${base}/index.html`);
  await page.waitForFunction(() => window.oxil.state === 'running' && window.oxil.frames > 0, { timeout: 30000 });
}

// The lying ZIP is refused with the desktop's words for the same file, named in the address
// and dropped, and while it is unzipped the page's thread stays free: the unzipping runs in a
// worker and stops at the bound. The margin is wide for a loaded machine; the figures hold
// the goal of 50 ms.
const LONGEST_TASK_MARGIN_MS = 400;
async function lyingZipTests(page, base, www, renderScreenshots, lying) {
  let desktop = '';
  try {
    execFileSync(renderScreenshots, ['--art', lying.refused, '--out', path.join(www, 'unused')], { stdio: 'pipe' });
  } catch (e) {
    desktop = e.stderr.toString().split('\n')[0];
  }
  const words = desktop.startsWith(`${lying.refused}: `) ? desktop.slice(lying.refused.length + 2) : '';
  check(/256 MiB/.test(words), `the desktop refuses lying.zip: "${desktop}"`);

  await page.goto(`${base}/index.html?pack=lying.zip`);
  await page.waitForFunction(() => window.oxil.state === 'failed' || window.oxil.state === 'ended', { timeout: 60000 });
  let text = await page.$eval('#status', (e) => e.textContent);
  check(words && text === `Cannot open lying.zip: ${words}`, `?pack=lying.zip is refused with the desktop's words: "${text}"`);

  await runningViewer(page, base);
  const { longest } = await longestTask(page, () => dropZips(page, ['lying.zip']),
    () => /^Cannot open|could not start/.test(document.getElementById('status').textContent));
  text = await page.$eval('#status', (e) => e.textContent);
  const still = await page.evaluate(() => window.oxil.state === 'running' && window.oxil.args.includes('/art'));
  check(text === `Cannot open lying.zip: ${words}` && still && longest < LONGEST_TASK_MARGIN_MS,
    `a dropped lying.zip is refused ("${text}"), the viewer goes on, the longest task ${longest.toFixed(0)} ms`);

  // A pack opened while the lying ZIP is still unzipping takes its place; the lying one says
  // nothing more.
  await runningViewer(page, base);
  await page.evaluate(() => {
    window.oxilSaid = [];
    new MutationObserver(() => window.oxilSaid.push(document.getElementById('status').textContent))
      .observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true });
  });
  await dropZips(page, ['lying.zip']);
  await dropZips(page, ['test-pack.zip']);
  const replaced = await page.waitForFunction(() => window.oxil.pack === 'test-pack.zip' && window.oxil.frames > 0, { timeout: 30000 })
    .then(() => true, () => false);
  await new Promise((r) => setTimeout(r, 3000));
  const said = await page.evaluate(() => window.oxilSaid);
  check(replaced && !said.some((t) => /Cannot open/.test(t)) && (await page.evaluate(() => window.oxil.args[1])) === '/pack',
    `a ZIP dropped while another unzips replaces it: ${replaced}, said ${JSON.stringify(said)}`);

  // A bound on the number of entries, where the rules give one (ARCHIVE_MEMBER_LIMIT): here a
  // bound of 3 set in the page, and a ZIP of 10.
  await runningViewer(page, base);
  await page.evaluate(() => { window.oxilArchiveRules = { ...window.oxilArchiveRules, ARCHIVE_MEMBER_LIMIT: 3 }; });
  await dropZips(page, ['test-pack.zip']);
  await page.waitForFunction(() => /^Cannot open/.test(document.getElementById('status').textContent), { timeout: 30000 })
    .catch(() => {});
  text = await page.$eval('#status', (e) => e.textContent);
  check(text === 'Cannot open test-pack.zip: the archive has more than 3 members; unpack it to view it',
    `a ZIP of more entries than the bound is refused: "${text}"`);

  // Within the bound the lies do no harm: the page shows the desktop's menu of the same ZIP,
  // the member that claims 4 GiB as the art it holds.
  const expected = path.join(www, 'lying-64-expected');
  fs.mkdirSync(expected);
  // (The loader's picture fails: the ZIP holds no tune.)
  try { execFileSync(renderScreenshots, ['--art', lying.within, '--out', expected], { stdio: 'pipe' }); } catch (e) { void e; }
  const end = await scripted(page, base, 'pack=lying-64.zip&keys=');
  const diff = difference(await canvasPicture(page), readPng(path.join(expected, 'menu.png')));
  check(end.status === 124 && !diff && JSON.stringify(end.files) === '["BIG.ANS","SMALL.ANS"]',
    `?pack=lying-64.zip shows the desktop's menu of it: ${end.state} ${end.status} ${end.files} ${diff}`);
}

// Several ZIPs dropped become a shelf: a folder /shelf/NAME for each, holding its entries as one
// pack's are held (paths + numbered files), and the viewer is started on the shelf.
async function shelfTest(page, base, www, zipMenu) {
  await runningViewer(page, base);
  const before = await page.evaluate(() => window.oxil.startedAt);
  await dropZips(page, ['test-pack.zip', 'second-pack.zip']);
  // The shelf runs once the entries are written and the program called.
  await page.waitForFunction((t) => window.oxil.args.includes('--shelf') && window.oxil.state === 'running' &&
    window.oxil.startedAt > t, { timeout: 30000 }, before);
  const got = await page.evaluate(() => {
    const FS = window.oxil.fileSystem();
    const out = {};
    for (const folder of FS.readdir('/shelf').filter((n) => n !== '.' && n !== '..')) {
      const dir = `/shelf/${folder}`;
      const paths = new TextDecoder('latin1').decode(FS.readFile(`${dir}/paths`)).split('\0').slice(0, -1);
      const files = {};
      paths.forEach((p, i) => { files[p] = btoa(String.fromCharCode(...FS.readFile(`${dir}/${i}`).subarray(0, 4096))) + FS.stat(`${dir}/${i}`).size; });
      out[folder] = files;
    }
    return { out, args: window.oxil.args.join(' ') };
  });
  // What each folder should hold: every file entry of its ZIP under its stored path, where,
  // as the desktop reads it, '\' separates the folders of a path that a DOS archiver stored
  // without '/' (fflate's zipSync writes DOS as the maker).
  const want = {};
  for (const name of ['test-pack.zip', 'second-pack.zip']) {
    const files = {};
    for (const [p, data] of Object.entries(fflate.unzipSync(fs.readFileSync(path.join(www, name))))) {
      if (p.endsWith('/')) continue;
      files[p.includes('/') ? p : p.replace(/\\/g, '/')] = Buffer.from(data.subarray(0, 4096)).toString('base64') + data.length;
    }
    want[name] = files;
  }
  const sorted = (o) => JSON.stringify(Object.keys(o).sort().map((k) => [k, typeof o[k] === 'object' ? sorted(o[k]) : o[k]]));
  check(sorted(got.out) === sorted(want) && /^--folder \/shelf --shelf/.test(got.args),
    `two dropped ZIPs become /shelf/test-pack.zip and /shelf/second-pack.zip with their entries (${Object.keys(got.out)}), the viewer started with ${got.args}`);
  // The shelf lists the two packs in name order; the second, opened, shows the same menu as
  // the ZIP opened by itself.
  await page.focus('#stage');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  const diff = await waitForPicture(page, zipMenu, 30000);
  check(!diff, `a pack opened from the shelf of dropped ZIPs shows its menu ${diff}`);
}

// --- Without a network, and as one file ---------------------------------------------------
// A visit keeps the site (its service worker); a reload after the network is gone shows the
// menu. The site is served on a server of its own, which is closed for the reload.
async function offlineTest(browser, site, menu) {
  const server = await serve([path.resolve(site)]);
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport({ width: 1280, height: 1024 });
    const base = `http://127.0.0.1:${server.address().port}`;
    await page.goto(`${base}/index.html`);
    const controlled = await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 })
      .then(() => true, () => false);
    const onlineDiff = await waitForPicture(page, menu, 30000);
    check(controlled && !onlineDiff, `online: the menu rises (${onlineDiff}), a service worker controls the page (${controlled})`);
    if (!controlled) return;
    const manifest = await page.evaluate(async () => {
      const m = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
      const icon = await fetch(m.icons[0].src);
      return { m, icon: icon.ok && (await icon.blob()).size };
    });
    check(manifest.m.display === 'standalone' && manifest.m.short_name && manifest.m.start_url && manifest.icon > 0,
      `the manifest names the app ${JSON.stringify(manifest.m.name)}, standalone, with its icon (${manifest.icon} bytes)`);
    server.closeAllConnections();
    await new Promise((r) => server.close(r));
    await page.setOfflineMode(true);
    await page.reload();
    const diff = await waitForPicture(page, menu, 30000);
    const state = await page.evaluate(() => window.oxil.state);
    check(!diff && state === 'running', `offline: a reload shows the menu ${diff}`);
    // The site's folder, never visited, is its index.html.
    await page.goto(`${base}/`);
    const folderDiff = await waitForPicture(page, menu, 30000);
    check(!folderDiff, `offline: the site's folder shows the menu ${folderDiff}`);
    await page.setOfflineMode(false);
  } finally {
    await context.close();
    server.close();
  }
}

// build-web/oxil-viewer.html opened by a file:// address: the menu rises, and a ZIP dropped on
// it (unzipped by the worker it carries) shows the desktop's menu of that ZIP.
async function oneFileTest(browser, site, www, menu, zipMenu) {
  const file = path.resolve(site, '..', 'oxil-viewer.html');
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    await page.setViewport({ width: 1280, height: 1024 });
    await page.goto(`file://${file}`);
    let diff = await waitForPicture(page, menu, 30000);
    check(!diff, `file://.../oxil-viewer.html: the menu rises ${diff}`);
    const zip = fs.readFileSync(path.join(www, 'test-pack.zip')).toString('base64');
    await page.evaluate((zip) => {
      const bytes = Uint8Array.from(atob(zip), (c) => c.charCodeAt(0));
      const dt = new DataTransfer();
      dt.items.add(new File([bytes], 'test-pack.zip'));
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, zip);
    diff = await waitForPicture(page, zipMenu, 30000);
    check(!diff && errors.length === 0, `file://: a dropped ZIP shows the desktop's menu of it ${diff} ${errors.join('; ')}`);
  } finally {
    await page.close();
  }
}

// --- Figures, side by side in one run, each with its goal -----------------------------------
// What a page loads (each file gzip -9, as a server would send it compressed), the time to the
// risen menu, main-thread task time a second in each waiting state (CDP's TaskDuration), and
// the longest main-thread task while a 64 MiB lying ZIP is opened. Each page in a context of
// its own, so that nothing comes from a cache.
async function pageFigures(browser, server, site, www, pictures) {
  const base = `http://127.0.0.1:${server.address().port}`;
  const rows = [];
  const row = (what, value, goal, reference) => rows.push([what, value, goal, reference]);
  const gz = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
  const kib = (n) => `${(n / 1024).toFixed(0)} KiB`;
  const msPerSecond = async (page, seconds = 3) => {
    const a = await page.metrics();
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const b = await page.metrics();
    return (b.TaskDuration - a.TaskDuration) * 1000 / seconds;
  };
  const fresh = async () => {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 1280, height: 1024 });
    server.served.length = 0;
    return { context, page, loaded: server.served };
  };
  // What the server sent of the site (the page and its service worker's first keeping), each
  // file once; sent: the files as a list.
  const transfer = (loaded) => {
    const files = [...new Set(loaded)].filter((f) => fs.existsSync(path.join(site, f))).sort();
    return { size: kib(files.reduce((n, f) => n + gz(path.join(site, f)), 0)), files: files.join(' ') };
  };
  const frameRate = (page, seconds) => page.evaluate((s) => {
    const now = performance.now();
    return (window.oxil.frameTimes.filter((t) => t > now - s * 1000).length / s).toFixed(0);
  }, seconds);
  const waiting = async (what, page, goal) => {
    const rate = await msPerSecond(page);
    row(`main thread, ${what}`, `${rate.toFixed(1)} ms/s`, goal, `${await frameRate(page, 3)} frames drawn a second`);
  };

  // A blank page: the reference for the waiting states.
  {
    const { context, page } = await fresh();
    await page.goto('about:blank');
    row('main thread, about:blank', `${(await msPerSecond(page)).toFixed(1)} ms/s`, '', 'reference');
    await context.close();
  }
  // The viewer: its load, the menu and help waiting for a key.
  {
    const { context, page, loaded } = await fresh();
    const from = Date.now();
    await page.goto(`${base}/index.html`);
    const diff = await waitForPicture(page, pictures.menu, 30000);
    const toMenu = Date.now() - from;
    row('viewer page: time to the risen menu', diff ? `not reached (${diff})` : `${toMenu} ms`, '', '');
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    const sent = transfer(loaded);
    row('viewer page: transfer (gzip)', sent.size, '', sent.files);
    row('viewer page as one file (gzip)', kib(gz(path.resolve(site, '..', 'oxil-viewer.html'))), '', 'the same page inlined');
    // The waiting states are measured once the load has settled.
    await new Promise((r) => setTimeout(r, 2000));
    await waiting('viewer menu waiting', page, '< 5 ms/s');
    await page.keyboard.press('F1');
    await waitForPicture(page, pictures.help, 20000);
    await waiting('viewer help waiting', page, '< 5 ms/s');
    // Opening ZIPs dropped onto the running viewer, until the viewer runs on them.
    const open = async (name) => longestTask(page, () => dropZips(page, [name]),
      (name) => window.oxil.pack === name && window.oxil.state === 'running' && window.oxil.frames > 0, 120000, name)
      .catch((e) => `failed: ${e.message}`);
    // The frame counter starts anew with each pack.
    await page.evaluate(() => { window.oxil.frames = 0; });
    const small = await open('test-pack.zip');
    await page.evaluate(() => { window.oxil.frames = 0; });
    const lying = await open('lying-64.zip');
    // Many entries: 10,000 small files.
    const many = {};
    for (let i = 0; i < 10000; i++) many[`many/F${i}.ANS`] = Buffer.from(`file ${i}\r\n`);
    fs.writeFileSync(path.join(www, 'many.zip'), fflate.zipSync(many));
    await page.evaluate(() => { window.oxil.frames = 0; });
    const manyEntries = await open('many.zip');
    const ms = (v) => (v ? `${v.toFixed(0)} ms` : 'none of 50 ms');
    const split = (v) => (typeof v === 'string' ? [v, v] : [ms(v.page), ms(v.program)]);
    row('longest main-thread task, opening the 64 MiB lying ZIP: the page (unzip, write)', split(lying)[0], '< 50 ms', `a small ZIP (test-pack.zip): ${split(small)[0]}`);
    row('  then the start of the program, which reads each entry', split(lying)[1], '< 50 ms', `a small ZIP (test-pack.zip): ${split(small)[1]}`);
    row('longest main-thread task, opening a ZIP of 10,000 entries: the page', split(manyEntries)[0], '< 50 ms', '');
    row('  then the start of the program', split(manyEntries)[1], '< 50 ms', '');
    await context.close();
  }
  // The loader: its device menu, then playing.
  {
    const { context, page, loaded } = await fresh();
    await page.goto(`${base}/loader.html`);
    await page.waitForFunction(() => window.oxil.state === 'running' && window.oxil.frames > 0, { timeout: 30000 });
    await new Promise((r) => setTimeout(r, 1000));
    await waiting('loader device menu waiting', page, '< 5 ms/s');
    await page.keyboard.press('a');
    await waitForPicture(page, pictures.loader, 20000);
    await page.waitForFunction(() => window.oxilTune && window.oxilTune.state === 'playing', { timeout: 20000 }).catch(() => {});
    await waiting('loader playing', page, '< 50 ms/s (5% of a core)');
    const sent = transfer(loaded);
    row('loader page: transfer (gzip)', sent.size, '', sent.files);
    await context.close();
  }
  const width = [0, 1, 2].map((i) => Math.max(...rows.map((r) => r[i].length), ['figure', 'value', 'goal'][i].length));
  const line = (r) => `figure: ${r.slice(0, 3).map((c, i) => c.padEnd(width[i])).join(' | ')}${r[3] ? ` | ${r[3]}` : ''}`;
  console.log(line(['figure', 'value', 'goal', 'reference / files']));
  for (const r of rows) console.log(line(r));
}

// Main-thread task time a second: the idle menu against a blank page in the same browser.
async function idleCpu(page, browser) {
  const rate = async (p) => {
    const a = await p.metrics();
    await new Promise((r) => setTimeout(r, 3000));
    const b = await p.metrics();
    return ((b.TaskDuration - a.TaskDuration) * 1000 / 3).toFixed(1);
  };
  const pageRate = await rate(page);
  const blank = await browser.newPage();
  await blank.goto('about:blank');
  const blankRate = await rate(blank);
  await blank.close();
  await page.bringToFront();
  return { page: pageRate, blank: blankRate };
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
