// scripts/get-libxmp-source against a mirror of our own on 127.0.0.1: it unpacks only files
// whose SHA-256 is the pinned one, applies Debian's patches, and a second run downloads nothing.
//
//   node libxmp_source_test.cjs DOWNLOADS
// DOWNLOADS is a folder holding the real libxmp_4.5.0.orig.tar.gz and
// libxmp_4.5.0-2.debian.tar.xz (the web build's build-web/libxmp).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');
const { spawn } = require('child_process');

const root = path.resolve(__dirname, '../..');
const script = path.join(root, 'scripts/get-libxmp-source');
const downloads = path.resolve(process.argv[2]);
const ORIG = 'libxmp_4.5.0.orig.tar.gz';
const DEBIAN = 'libxmp_4.5.0-2.debian.tar.xz';
const POOL = '/pool/main/libx/libxmp/';

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

// One byte changed, in the middle of the file.
function tampered(bytes) {
  const copy = Buffer.from(bytes);
  copy[copy.length >> 1] ^= 1;
  return copy;
}

function run(dir, mirror) {
  return new Promise((resolve) => {
    const child = spawn(script, [dir], { env: { ...process.env, DEBIAN_MIRROR: mirror } });
    let err = '';
    child.stderr.on('data', (d) => { err += d; });
    child.stdout.resume();
    child.on('close', (code) => resolve({ code, err }));
  });
}

async function main() {
  const real = { [ORIG]: fs.readFileSync(path.join(downloads, ORIG)), [DEBIAN]: fs.readFileSync(path.join(downloads, DEBIAN)) };
  let served = real;
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const name = req.url.startsWith(POOL) ? req.url.slice(POOL.length) : '';
    if (!served[name]) { res.writeHead(404); res.end(); return; }
    res.writeHead(200);
    res.end(served[name]);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const mirror = `http://127.0.0.1:${server.address().port}`;
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'oxil-libxmp-'));
  try {
    // A mirror that serves a changed file: refused, nothing unpacked, nothing kept.
    for (const [name, file] of [['the upstream tarball', ORIG], ["Debian's packaging", DEBIAN]]) {
      const dir = path.join(tmp, `bad-${file}`);
      served = { ...real, [file]: tampered(real[file]) };
      const r = await run(dir, mirror);
      const left = fs.existsSync(dir) ? fs.readdirSync(dir) : [];
      check(r.code === 1 && /refused/.test(r.err) && !left.includes('libxmp-4.5.0') && !left.includes(file),
        `${name} changed by one byte is refused: status ${r.code}, left ${JSON.stringify(left)}, "${r.err.trim()}"`);
    }
    // The true files: the tree with Debian's patches applied.
    served = real;
    const dir = path.join(tmp, 'good');
    let r = await run(dir, mirror);
    const tree = path.join(dir, 'libxmp-4.5.0');
    const patched = fs.existsSync(path.join(tree, 'src/common.h')) &&
      fs.readFileSync(path.join(tree, 'src/common.h'), 'utf8').includes('LIBXMP_ATTRIB_SYMVER');
    check(r.code === 0 && fs.existsSync(path.join(tree, 'src/mixer.c')) && patched,
      `the pinned files give the source with Debian's patches: status ${r.code} ${r.err.trim()}`);
    // Again: nothing downloaded.
    requests.length = 0;
    r = await run(dir, mirror);
    check(r.code === 0 && requests.length === 0, `a second run downloads nothing (${requests.length} requests)`);
    // A cached download that is not the pinned file is fetched again, and the tree made anew.
    fs.rmSync(tree, { recursive: true });
    fs.writeFileSync(path.join(dir, ORIG), tampered(real[ORIG]));
    requests.length = 0;
    r = await run(dir, mirror);
    check(r.code === 0 && requests.length === 1 && fs.readFileSync(path.join(dir, ORIG)).equals(real[ORIG]) &&
      fs.existsSync(path.join(tree, 'src/mixer.c')),
      `a changed cached tarball is downloaded again, the cached packaging kept (${requests.length} requests)`);
  } finally {
    server.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  if (failures) {
    console.log(`${failures} source check(s) failed`);
    process.exit(1);
  }
  console.log('libxmp\'s source is taken only as pinned');
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
