// The pages' side of the programs: runs the viewer (index.html) or the loader (loader.html),
// a fresh emscripten instance for each start, on an art pack, puts its frames on the canvas, queues the keys typed or tapped, and opens the
// packs a user gives: a dropped folder or ZIP, files picked, or ?pack=NAME.zip beside the page.
// Everything is unpacked here, in the browser's memory; nothing is sent anywhere.
//
// Address parameters: pack=NAME.zip (a ZIP in the page's folder), keys=SCRIPT (a scripted run
// on the virtual clock, as the programs' --headless --keys; the tests use it).
// window.oxil holds the page's state for the tests and the figures.
'use strict';
(() => {
  // The bounds the viewer keeps for archives: an entry that unpacks to more than this is left
  // out, and the pack as a whole stops at 64 MiB.
  const MAX_ENTRY_BYTES = 16 << 20;
  const MAX_PACK_BYTES = 64 << 20;
  const MAX_QUEUED_KEYS = 32;

  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const stage = $('stage'), canvas = $('screen'), again = $('again'), status = $('status');
  const square = $('square');
  const ctx = canvas.getContext('2d', { alpha: false });
  const loader = document.body.dataset.program === 'loader';
  const programName = loader ? 'The loader' : 'The viewer';

  const oxil = (window.oxil = {
    state: 'loading',  // loading, running, ended, failed
    status: null,      // the program's exit status
    frames: 0,         // frames drawn
    frameTimes: [],    // when the last frames were drawn (performance.now())
    pack: 'the bundled pack',
    files: [],         // names of the pack's files
    skipped: [],       // entries left out, with the reason
  });

  let queue = [];
  let current = null;  // the running instance's Module
  let files = null;    // null: the bundled pack; else a Map of file name to bytes

  function say(text) { status.textContent = text; }

  // --- Drawing ---------------------------------------------------------------------------
  // The picture's size on the screen: the largest whole multiple of its scan lines that fits
  // and keeps every dot column, 4:3 as a monitor showed it or with square dots; when nothing
  // fits that way, the largest picture that fits.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const aw = stage.clientWidth * dpr, ah = stage.clientHeight * dpr;
    const sw = canvas.width, sh = canvas.height;
    const aspect = square.checked ? sw / sh : 4 / 3;
    let w = 0, h = 0;
    for (let n = Math.floor(ah / sh); n >= 1; --n) {
      const th = n * sh, tw = Math.round(th * aspect);
      if (tw <= aw && tw >= sw) { w = tw; h = th; break; }
    }
    if (!w) { h = Math.min(ah, aw / aspect); w = h * aspect; }
    canvas.style.width = `${w / dpr}px`;
    canvas.style.height = `${h / dpr}px`;
  }
  window.addEventListener('resize', fit);
  square.addEventListener('change', () => { fit(); stage.focus(); });

  function show(module, bytes, w, h) {
    if (module !== current) return;
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      fit();
    }
    ctx.putImageData(new ImageData(new Uint8ClampedArray(bytes), w, h), 0, 0);
    oxil.frames++;
    oxil.frameTimes.push(performance.now());
    if (oxil.frameTimes.length > 1000) oxil.frameTimes.splice(0, 500);
  }

  // --- Keys ------------------------------------------------------------------------------
  // Keys go to the program as the DOM names them, with Shift (1), Ctrl (2) and Alt (4); the
  // program turns them into BIOS key words as the window does.
  function queueKey(key, mods) {
    if (!current || oxil.state !== 'running') return;
    if (queue.length < MAX_QUEUED_KEYS) queue.push({ key, mods });
    if (current.oxilWake) current.oxilWake();
  }
  window.addEventListener('keydown', (e) => {
    if (['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock', 'NumLock'].includes(e.key)) return;
    if (e.metaKey || e.isComposing || e.target instanceof HTMLInputElement) return;
    if (oxil.state !== 'running') return;
    e.preventDefault();
    if (loader && window.oxilTune) window.oxilTune.unlock();
    queueKey(e.key, (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0));
  });
  for (const b of document.querySelectorAll('#keys button')) {
    b.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      if (loader && window.oxilTune) window.oxilTune.unlock();
      queueKey(b.dataset.key, 0);
    });
  }

  // --- Running ---------------------------------------------------------------------------
  function run() {
    if (current) {
      // The old instance ends at once if it waits, else at its next wait.
      current.oxilStop = true;
      if (current.oxilWake) current.oxilWake();
    }
    queue = [];
    again.hidden = true;
    oxil.state = 'running';
    oxil.status = null;
    const args = ['--folder', files ? '/pack' : '/art'];
    if (params.has('keys')) args.push('--keys', params.get('keys'));
    const given = files;
    const module = {
      print: (t) => console.log(t),
      printErr: (t) => console.warn(t),
      oxilShow: (bytes, w, h) => show(module, bytes, w, h),
      oxilTakeKey: () => (module.oxilStop ? { stop: true } : module === current ? queue.shift() : null),
      oxilEnded: (code) => {
        if (module !== current) return;
        oxil.state = 'ended';
        oxil.status = code;
        again.hidden = false;
        say(code === 2 ? `${programName} could not start.` : `${programName} has ended.`);
      },
      oxilPlayTune: (bytes, loop) => { if (module === current && window.oxilTune) window.oxilTune.play(bytes, loop); },
      oxilStopTune: () => { if (window.oxilTune) window.oxilTune.stop(); },
      preRun: [() => {
        if (!given) return;
        module.FS.mkdir('/pack');
        for (const [name, data] of given) module.FS.writeFile(`/pack/${name}`, data);
      }],
    };
    current = module;
    (loader ? createLoader : createViewer)(module).then((m) => {
      if (m !== current) return;
      stage.focus();
      m.callMain(args);
    }, (err) => {
      oxil.state = 'failed';
      say(`${programName} could not load: ${err}`);
    });
  }
  again.addEventListener('click', run);

  // --- Packs -----------------------------------------------------------------------------
  // A file of a pack goes in under its own name, without its folders, as the DOS directory
  // search shows one folder. Names with control characters, absolute names and names that
  // climb out (..) are left out, as are a second file of the same name and anything past the
  // size bounds.
  function entryName(path) {
    if (/[\x00-\x1f\x7f]/.test(path)) return { error: 'a control character in the name' };
    const p = path.replace(/\\/g, '/');
    if (p.startsWith('/') || /^[A-Za-z]:/.test(p)) return { error: 'an absolute name' };
    const parts = p.split('/');
    if (parts.includes('..')) return { error: 'a name that leaves its folder' };
    const base = parts[parts.length - 1];
    if (base === '' || base === '.') return { folder: true };
    return { name: base };
  }

  function newPack() {
    return { files: new Map(), skipped: [], total: 0 };
  }

  // Checks an entry before it is read: true when it may go in (its name is then reserved).
  function admit(pack, path, size) {
    const e = entryName(path);
    if (e.folder) return null;
    const skip = (why) => { pack.skipped.push(`${JSON.stringify(path)}: ${why}`); return null; };
    if (e.error) return skip(e.error);
    if (pack.files.has(e.name)) return skip('a second file of that name');
    if (size > MAX_ENTRY_BYTES) return skip('larger than 16 MiB');
    if (pack.total + size > MAX_PACK_BYTES) return skip('the pack passes 64 MiB');
    pack.total += size;
    pack.files.set(e.name, null);
    return e.name;
  }

  function isZip(bytes) {
    return bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 3 && bytes[3] === 4;
  }

  function unzipInto(pack, bytes) {
    const names = new Map();
    const out = fflate.unzipSync(bytes, {
      filter: (f) => {
        const name = admit(pack, f.name, f.originalSize);
        if (name) names.set(f.name, name);
        return name !== null;
      },
    });
    for (const [path, data] of Object.entries(out)) {
      const name = names.get(path);
      if (name) pack.files.set(name, data);
    }
  }

  // Opens a pack from Files (picked or dropped): one ZIP is unpacked, anything else taken as
  // the files of a folder. `paths` gives each file's path inside a dropped folder.
  async function openFiles(list, label) {
    try {
      const pack = newPack();
      if (list.length === 1 && /\.zip$/i.test(list[0].file.name)) {
        if (list[0].file.size > MAX_PACK_BYTES) throw new Error('the ZIP is larger than 64 MiB');
        unzipInto(pack, new Uint8Array(await list[0].file.arrayBuffer()));
      } else {
        for (const { file, path } of list) {
          const name = admit(pack, path, file.size);
          if (name) pack.files.set(name, new Uint8Array(await file.arrayBuffer()));
        }
      }
      use(pack, label);
    } catch (err) {
      say(`Cannot open ${label}: ${err.message || err}`);
    }
  }

  function use(pack, label) {
    for (const [name, data] of pack.files) if (!data) pack.files.delete(name);
    files = pack.files;
    oxil.pack = label;
    oxil.files = [...files.keys()].sort();
    oxil.skipped = pack.skipped;
    const left = pack.skipped.length ? `; left out: ${pack.skipped.join(', ')}` : '';
    say(`${label}: ${files.size} files${left}`);
    run();
  }

  async function openAddress(name) {
    // Only a file in the page's own folder: a plain name, no path and no other site.
    if (!/^[^/\\:?#]+\.zip$/i.test(name)) {
      oxil.state = 'failed';
      say(`The pack must be a ZIP beside the page, not ${JSON.stringify(name)}.`);
      return;
    }
    try {
      const response = await fetch(name);
      if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
      const bytes = new Uint8Array(await response.arrayBuffer());
      if (bytes.length > MAX_PACK_BYTES) throw new Error('the ZIP is larger than 64 MiB');
      if (!isZip(bytes)) throw new Error('not a ZIP file');
      const pack = newPack();
      unzipInto(pack, bytes);
      use(pack, name);
    } catch (err) {
      oxil.state = 'failed';
      say(`Cannot open ${name}: ${err.message || err}`);
    }
  }

  // A dropped folder is read through its entries, at any depth.
  function readEntry(entry, path, out) {
    return new Promise((resolve) => {
      if (entry.isFile) {
        entry.file((file) => { out.push({ file, path: path + file.name }); resolve(); }, resolve);
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        const all = [];
        const more = () => reader.readEntries(async (batch) => {
          if (batch.length) { all.push(...batch); more(); return; }
          for (const e of all) await readEntry(e, `${path}${entry.name}/`, out);
          resolve();
        }, resolve);
        more();
      } else {
        resolve();
      }
    });
  }

  stage.addEventListener('dragover', (e) => {
    if (loader) return;
    e.preventDefault(); stage.classList.add('drop'); });
  stage.addEventListener('dragleave', () => stage.classList.remove('drop'));
  stage.addEventListener('drop', async (e) => {
    if (loader) return;
    e.preventDefault();
    stage.classList.remove('drop');
    const list = [];
    const entries = [...e.dataTransfer.items].map((i) => i.webkitGetAsEntry && i.webkitGetAsEntry());
    if (entries.length && entries.every((x) => x)) {
      for (const entry of entries) await readEntry(entry, '', list);
    } else {
      for (const file of e.dataTransfer.files) list.push({ file, path: file.name });
    }
    const label = list.length === 1 ? list[0].file.name : 'the dropped files';
    openFiles(list, label);
  });
  for (const id of ['pick-files', 'pick-folder']) {
    if (!$(id)) continue;
    $(id).addEventListener('change', (e) => {
      const list = [...e.target.files].map((file) => ({ file, path: file.webkitRelativePath || file.name }));
      if (list.length) openFiles(list, list.length === 1 ? list[0].file.name : 'the chosen files');
      e.target.value = '';
    });
  }

  fit();
  if (params.has('pack') && !loader) openAddress(params.get('pack'));
  else run();
})();
