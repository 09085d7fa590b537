// The web page in a real browser: Debian's chromium, headless, driven through puppeteer-core,
// opens the site from a server on 127.0.0.1 and checks the canvas against the window
// renderer's pictures of the same states, dot for dot.
//
//   node browser_test.cjs SITE RENDER_SCREENSHOTS [--figures] [--screenshot FILE]
// SITE is build-web/site; RENDER_SCREENSHOTS the native build's render-screenshots, which draws
// the expected pictures. With --figures it also prints the page's figures (load to a risen
// menu, frames a second in the exit fade, CPU while the menu is idle).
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

// --- A static server on 127.0.0.1: the site, and extra files of the test ----------------
function serve(dirs) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    for (const dir of dirs) {
      const file = path.join(dir, name);
      if (file.startsWith(dir) && fs.existsSync(file) && fs.statSync(file).isFile()) {
        res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
        res.end(fs.readFileSync(file));
        return;
      }
    }
    res.writeHead(404);
    res.end();
  });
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
      const end = await scripted(page, base, 'keys=a', 'loader.html');
      const diff = difference(await canvasPicture(page), readPng(path.join(expected, 'loader.png')));
      check(end.status === 124 && !diff, `scripted loader.png (a): ${end.state} ${end.status} ${diff}`);
      await page.goto(`${base}/loader.html`);
      await page.waitForFunction(() => window.oxil.state === 'running' && window.oxil.frames > 0, { timeout: 20000 });
      await new Promise((r) => setTimeout(r, 500));
      await page.keyboard.press('a');
      let d = await waitForPicture(page, readPng(path.join(expected, 'loader.png')), 20000);
      check(!d, `typed: the loader shows its picture after the key ${d}`);
      const playing = await page.waitForFunction(() => window.oxilTune.state === 'playing' && window.oxilTune.position > 0.5, { timeout: 20000 }).then(() => true, () => false);
      check(playing, `the tune plays (${await page.evaluate(() => JSON.stringify(window.oxilTune))})`);
      await page.keyboard.press('x');
      await page.waitForFunction(() => window.oxil.state === 'ended', { timeout: 20000 });
      const t = await page.evaluate(() => ({ status: window.oxil.status, tune: window.oxilTune.state }));
      check(t.status === 0 && t.tune === 'stopped', `a key stops the tune and ends the loader: status ${t.status}, tune ${t.tune}`);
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

    check(errors.length === 0, `no errors in the page ${errors.join('; ')}`);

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
      const loaderCode = ['oxil-loader.wasm', 'oxil-loader.js', 'oxil.js', 'tune.js', 'chiptune3.js', 'chiptune3.worklet.js', 'libopenmpt.worklet.js']
        .map((f) => gz(fs.readFileSync(path.join(site, f)))).reduce((a, b) => a + b, 0);
      console.log(`figure: loader page code ${(loaderCode / 1024).toFixed(0)} KiB gzip-compressed, libopenmpt included`);
      console.log(`figure: exit fade ${run.length} frames in ${span.toFixed(3)} s: ${((run.length - 1) / span).toFixed(2)} frames a second (longest gap ${Math.max(...gaps).toFixed(1)} ms)`);
      console.log(`figure: idle menu ${idle.page} ms of main-thread tasks a second, about:blank ${idle.blank}`);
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
