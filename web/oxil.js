// The pages' side of the programs: runs the viewer (index.html) or the loader (loader.html),
// a fresh emscripten instance for each start, on an art pack, puts its frames on the canvas, queues the keys typed or tapped, and opens the
// packs a user gives: a dropped folder or ZIP (several ZIPs: a shelf of packs), files picked,
// or ?pack=NAME.zip beside the page. A ZIP is unzipped in the browser's memory, by a worker
// (unzip-worker.js) within the archive rules' bounds, and its entries handed to the program as
// they are: the program makes them its volume by the same rules as the desktop's (names,
// aliases, order, bounds). Nothing is sent anywhere.
//
// Address parameters: pack=NAME.zip (a ZIP in the page's folder), keys=SCRIPT (a scripted run
// on the virtual clock, as the programs' --headless --keys; the tests use it), ice=1 and
// sauce=1 (the viewer's --ice and --sauce: art as drawn; the box "As drawn (iCE, SAUCE)" starts
// the viewer again with both, or with neither), and the viewer's start options as on its
// command line: display=, lines=, speed=, mask=, column= (?display=scroll&lines=50).
// window.oxil holds the page's state for the tests and the figures.
//
// The keyboard: the screen (the stage) takes the keys while it has the focus, and only those a
// PC keyboard sends and the programs read: characters, Enter, Esc, Tab, Backspace, the cursor
// and editing keys, F1-F10 (with Shift), Alt+digit. Ctrl, Meta and other Alt combinations,
// F11 and F12 stay the browser's. Shift+Tab leaves the screen for the page's controls (the
// programs never read it), and Ctrl+O opens a pack from anywhere on the page.
'use strict';
(() => {
  const MAX_QUEUED_KEYS = 32;

  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const stage = $('stage'), canvas = $('screen'), view = $('view'), again = $('again'), status = $('status');
  const square = $('square');
  const asDrawnBox = $('as-drawn');
  // The viewer's switches for art as drawn.
  const asDrawn = { ice: params.get('ice') === '1', sauce: params.get('sauce') === '1' };
  const ctx = canvas.getContext('2d', { alpha: false });
  // The view is drawn outside the page's paint cycle (desynchronized): a frame's part is drawn
  // in one call, and the browser then need not copy the whole view for each frame it shows,
  // which, with a blinking cursor, would cost the page more than all its other work.
  const viewCtx = view.getContext('2d', { alpha: false, desynchronized: true });
  const loader = document.body.dataset.program === 'loader';
  const programName = loader ? 'The loader' : 'The viewer';

  const oxil = (window.oxil = {
    state: 'loading',  // loading, running, ended, failed
    args: [],          // the arguments the program was started with
    status: null,      // the program's exit status
    frames: 0,         // frames drawn
    frameTimes: [],    // when the last frames were drawn (performance.now())
    parts: [],         // the parts of the last frames drawn: [x, y, width, height] in dots
    pack: 'the bundled pack',
    files: [],         // paths of the pack's entries handed to the program
    keyLog: [],        // the last keys handed to the program: { key, mods }
    scale: null,       // how the picture is drawn: { width, height, prescale: [x, y] or null }
    paint: null,       // draws the last frame again (the figures time it)
    startedAt: 0,      // when the program last started (performance.now())
  });

  let queue = [];
  let current = null;  // the running instance's Module
  // null: the bundled pack; else the pack's entries, [{ path, data }] (and `raw`, a ZIP
  // entry's path as the program gets it)
  let files = null;
  // null, or several packs: [{ folder, entries }], each entry as in `files`
  let shelf = null;

  // The status is one line on the page; the whole text is in its title.
  function say(text) {
    status.textContent = text;
    status.title = text;
  }

  // --- Drawing ---------------------------------------------------------------------------
  // The program's frames are put on the hidden canvas #screen at their own size; #view shows
  // them. The picture is 4:3 as a monitor showed it, or has square dots (as the frame asks,
  // else as the box says). Where a whole multiple (2x or more) of its scan lines fits with
  // every dot column kept, it has that height; elsewhere it fills the room it has, drawn by a
  // sharp scaler: scaled up by whole dots (nearest neighbour) to the smallest multiple at least
  // as large, then smoothly (bilinear) down to its size, so that every dot row keeps the same
  // height, give or take a blended edge, and none is lost or doubled. The page draws the first
  // step; the browser does the second as it shows the view, off the page's thread.
  const SHAPE_4_3 = 1, SHAPE_SQUARE = 2;
  let shape = 0;  // the monitor's shape the program set: 0 as the user chose
  let smallerThanFrame = false;  // the picture is smaller than the frame both ways

  function pictureSize(aw, ah, sw, sh, aspect) {
    for (let n = Math.floor(ah / sh); n >= 2; --n) {
      const th = n * sh, tw = Math.round(th * aspect);
      if (tw <= aw && tw >= sw) return { w: tw, h: th };
    }
    // Else as large as fits: the whole width, or the whole height.
    if (aw / aspect <= ah) return { w: Math.max(1, aw), h: Math.max(1, Math.round(aw / aspect)) };
    return { w: Math.max(1, Math.min(aw, Math.round(ah * aspect))), h: Math.max(1, ah) };
  }

  function fit() {
    const dpr = window.devicePixelRatio || 1;
    stage.classList.remove('fixed');
    stage.style.height = '';
    const aw = Math.floor(stage.clientWidth * dpr), ah = Math.floor(stage.clientHeight * dpr);
    const sw = canvas.width, sh = canvas.height;
    const squareDots = shape === SHAPE_SQUARE || (shape !== SHAPE_4_3 && square.checked);
    const { w, h } = pictureSize(aw, ah, sw, sh, squareDots ? sw / sh : 4 / 3);
    // Upright (a phone): the stage is as high as the picture, the keys right below it.
    const upright = window.innerHeight > window.innerWidth && !document.fullscreenElement;
    if (upright) {
      stage.classList.add('fixed');
      stage.style.height = `${h / dpr}px`;
    }
    // The picture scaled up by whole dots goes on the view; where that is not its size, the
    // browser scales it smoothly (bilinear) down to its size as it shows it. A picture smaller
    // than the frame both ways is drawn smoothly at its size here.
    const exact = w % sw === 0 && h % sh === 0;
    smallerThanFrame = !exact && w <= sw && h <= sh;
    const kx = exact ? w / sw : Math.max(1, Math.ceil(w / sw));
    const ky = exact ? h / sh : Math.max(1, Math.ceil(h / sh));
    const bw = exact || smallerThanFrame ? w : kx * sw, bh = exact || smallerThanFrame ? h : ky * sh;
    if (view.width !== bw || view.height !== bh) {
      view.width = bw;
      view.height = bh;
    }
    view.style.width = `${w / dpr}px`;
    view.style.height = `${h / dpr}px`;
    // At whole dots in the stage, so that the browser's scaling starts on a dot's edge.
    view.style.left = `${Math.floor((aw - w) / 2) / dpr}px`;
    view.style.top = `${upright ? 0 : Math.max(0, Math.floor((ah - h) / 2)) / dpr}px`;
    oxil.scale = { width: w, height: h, prescale: exact ? null : [kx, ky] };
    paint();
  }
  window.addEventListener('resize', fit);
  // The rows below the picture change their height too (a button shown, a row wrapped).
  if (window.ResizeObserver) {
    const rows = new ResizeObserver(() => fit());
    for (const id of ['keys', 'bar', 'about']) if ($(id)) rows.observe($(id));
  }
  square.addEventListener('change', () => { fit(); stage.focus(); });

  function paint() {
    viewCtx.imageSmoothingEnabled = smallerThanFrame;
    viewCtx.imageSmoothingQuality = 'low';  // bilinear
    viewCtx.drawImage(canvas, 0, 0, view.width, view.height);
  }

  // Draws the canvas's dots at x, y, w x h again on the view. The view is the canvas scaled up
  // by whole dots, so the part lands on exactly the view's dots a whole painting gives it;
  // a view drawn smoothly at a smaller size is painted whole, as its edges blend.
  function paintPart(x, y, w, h) {
    const kx = view.width / canvas.width, ky = view.height / canvas.height;
    if (smallerThanFrame || !Number.isInteger(kx) || !Number.isInteger(ky)) {
      paint();
      return;
    }
    viewCtx.imageSmoothingEnabled = false;
    viewCtx.drawImage(canvas, x, y, w, h, x * kx, y * ky, w * kx, h * ky);
  }

  oxil.paint = paint;

  // A frame of w x h dots: `bytes` are the RGBA dots of its part at x, y, rw x rh (the whole
  // frame, or the cells that changed since the last one). Only that part is put on the canvas
  // and drawn again on the view, so a blinking cursor costs a cell's drawing, not a screen's.
  function show(module, bytes, w, h, frameShape, x, y, rw, rh) {
    if (module !== current) return;
    const resized = canvas.width !== w || canvas.height !== h || shape !== (frameShape | 0);
    if (resized) {
      canvas.width = w;
      canvas.height = h;
      shape = frameShape | 0;
    }
    ctx.putImageData(new ImageData(new Uint8ClampedArray(bytes), rw, rh), x, y);
    if (resized) fit();
    else if (rw === w && rh === h) paint();
    else paintPart(x, y, rw, rh);
    oxil.frames++;
    oxil.frameTimes.push(performance.now());
    if (oxil.frameTimes.length > 1000) oxil.frameTimes.splice(0, 500);
    oxil.parts.push([x, y, rw, rh]);
    if (oxil.parts.length > 1000) oxil.parts.splice(0, 500);
  }

  // The whole page full screen (the keys and controls stay); F11 is the browser's own.
  const fullscreen = $('fullscreen');
  if (fullscreen) {
    fullscreen.addEventListener('click', () => {
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      else document.documentElement.requestFullscreen().catch((err) => say(`Full screen is not possible here: ${err.message || err}`));
    });
    document.addEventListener('fullscreenchange', () => {
      fullscreen.setAttribute('aria-pressed', document.fullscreenElement ? 'true' : 'false');
      fit();
    });
  }

  // --- Keys ------------------------------------------------------------------------------
  // Keys go to the program as the DOM names them, with Shift (1), Ctrl (2) and Alt (4); the
  // program turns them into BIOS key words as the window does.
  const MODIFIERS = ['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock', 'NumLock', 'ScrollLock', 'OS'];
  const PC_KEYS = new Set(['Enter', 'Escape', 'Tab', 'Backspace', 'ArrowUp', 'ArrowDown', 'ArrowLeft',
    'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End', 'Insert', 'Delete',
    'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10']);

  function queueKey(key, mods) {
    if (!current || oxil.state !== 'running') return;
    if (queue.length < MAX_QUEUED_KEYS) {
      queue.push({ key, mods });
      oxil.keyLog.push({ key, mods });
      if (oxil.keyLog.length > 100) oxil.keyLog.splice(0, 50);
    }
    if (current.oxilWake) current.oxilWake();
  }

  // What a key press is for: 'program' (with the key and modifiers it gives), 'open' (the
  // page's Ctrl+O), 'leave' (Shift+Tab) or 'browser'.
  function keyFor(e) {
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    const ctrl = e.ctrlKey && !altGraph, alt = e.altKey && !altGraph;
    if (ctrl && !alt && !e.shiftKey && !e.metaKey && /^o$/i.test(e.key) && $('pick-files')) return { use: 'open' };
    if (e.metaKey || e.isComposing || ctrl) return { use: 'browser' };
    if (e.key === 'Tab' && e.shiftKey && !alt) return { use: 'leave' };
    if (alt) {
      // Alt+digit by the key's place, whatever character the layout gives it with Alt.
      const digit = /^Digit([0-9])$/.exec(e.code || '');
      if (digit && !e.shiftKey) return { use: 'program', key: digit[1], mods: 4 };
      return { use: 'browser' };
    }
    if (PC_KEYS.has(e.key) || [...e.key].length === 1) return { use: 'program', key: e.key, mods: e.shiftKey ? 1 : 0 };
    return { use: 'browser' };
  }

  function unlockTune() { if (loader && window.oxilTune) window.oxilTune.unlock(); }

  document.addEventListener('keydown', (e) => {
    if (MODIFIERS.includes(e.key)) return;
    const k = keyFor(e);
    if (k.use === 'open') {
      e.preventDefault();
      $('pick-files').click();
      return;
    }
    if (document.activeElement !== stage) return;
    if (k.use === 'leave') {
      // To the page's controls: the first one of the bar.
      const first = document.querySelector('#bar input, #bar button:not([hidden])');
      if (first) {
        e.preventDefault();
        first.focus();
      }
      return;
    }
    if (k.use !== 'program' || oxil.state !== 'running') return;
    e.preventDefault();
    unlockTune();
    queueKey(k.key, k.mods);
  });
  for (const b of document.querySelectorAll('#keys button[data-key]')) {
    b.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      unlockTune();
      queueKey(b.dataset.key, 0);
    });
    // Enter or Space on a key that has the focus.
    b.addEventListener('click', (e) => {
      if (e.detail === 0) {
        unlockTune();
        queueKey(b.dataset.key, 0);
      }
    });
  }
  // The Type key focuses a text box, so that a phone raises its keyboard; what is typed there
  // goes to the program as keys.
  const typeBox = $('type'), typeKey = $('type-key');
  if (typeBox && typeKey) {
    typeKey.addEventListener('click', () => typeBox.focus());
    typeBox.addEventListener('input', (e) => {
      if (e.inputType === 'deleteContentBackward') queueKey('Backspace', 0);
      else if (e.data) for (const c of e.data) queueKey(c, 0);
      typeBox.value = '';
    });
    typeBox.addEventListener('keydown', (e) => {
      // Characters come through the input events; the named keys are taken here.
      if (PC_KEYS.has(e.key) && e.key !== 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey) {
        e.preventDefault();
        queueKey(e.key, e.shiftKey ? 1 : 0);
      }
    });
  }
  stage.addEventListener('pointerdown', () => stage.focus());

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
    say(`${programName} is running${files ? ` on ${oxil.pack} (${files.length} files)` : shelf ? ` on ${oxil.pack} (${shelf.length} packs)` : ''}.`);
    const args = files ? ['--entries', '/pack'] : shelf ? ['--folder', '/shelf', '--shelf'] : ['--folder', '/art'];
    if (params.has('keys')) args.push('--keys', params.get('keys'));
    if (!loader) {
      for (const name of ['display', 'lines', 'speed', 'mask', 'column'])
        if (params.has(name)) args.push(`--${name}`, params.get(name));
    }
    if (!loader && asDrawn.ice) args.push('--ice');
    if (!loader && asDrawn.sauce) args.push('--sauce');
    oxil.args = args;
    shape = 0;
    const given = files ? [['/pack', files]] : shelf ? shelf.map(({ folder, entries }) => [`/shelf/${folder}`, entries]) : [];
    const module = {
      print: (t) => console.log(t),
      printErr: (t) => { console.warn(t); module.oxilError = t; },
      oxilShow: (bytes, w, h, frameShape, x, y, rw, rh) => show(module, bytes, w, h, frameShape, x, y, rw, rh),
      oxilTakeKey: () => (module.oxilStop ? { stop: true } : module === current ? queue.shift() : null),
      oxilEnded: (code) => {
        if (module !== current) return;
        oxil.state = 'ended';
        oxil.status = code;
        again.hidden = false;
        const why = module.oxilError ? `: ${module.oxilError}` : '.';
        say(code === 2 ? `${programName} could not start${why}` : `${programName} has ended.`);
      },
      oxilPlayTune: (rate, mix) => { if (module === current && window.oxilTune) window.oxilTune.play(rate, mix); },
      oxilStopTune: () => { if (window.oxilTune) window.oxilTune.stop(); },
    };
    current = module;
    (loader ? createLoader : createViewer)(module).then(async (m) => {
      if (shelf) m.FS.mkdir('/shelf');
      for (const [folder, entries] of given) await writeEntries(m, folder, entries);
      if (m !== current) return;
      stage.focus();
      oxil.startedAt = performance.now();
      m.callMain(args);
    }, (err) => {
      oxil.state = 'failed';
      // From a file:// address the browser fetches none of the program's files.
      const hint = location.protocol === 'file:' ? ' (opened as a file: open oxil-viewer.html, the page as one file, or serve this folder)' : '';
      say(`${programName} could not load: ${err}${hint}`);
    });
  }
  again.addEventListener('click', run);

  // The entries go into `folder` under their numbers, their paths in a list, `paths`
  // (platform/dos/web_volume.cpp). The file system takes the buffers as they are (canOwn), and
  // the writing gives the page's thread back every few milliseconds.
  async function writeEntries(module, folder, entries) {
    const FS = module.FS;
    FS.mkdir(folder);
    const encoder = new TextEncoder();
    const names = entries.map(({ path, raw }) => raw || encoder.encode(path));
    const list = new Uint8Array(names.reduce((n, name) => n + name.length + 1, 0));
    names.reduce((at, name) => { list.set(name, at); return at + name.length + 1; }, 0);
    let slice = performance.now();
    for (let i = 0; i < entries.length; i++) {
      // An entry that could not be read has no file: the program finds it unreadable.
      if (entries[i].data) FS.writeFile(`${folder}/${i}`, entries[i].data, { canOwn: true });
      if (performance.now() - slice > 8) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        if (module !== current) return;
        slice = performance.now();
      }
    }
    FS.writeFile(`${folder}/paths`, list, { canOwn: true });
  }
  if (asDrawnBox) {
    asDrawnBox.checked = asDrawn.ice && asDrawn.sauce;
    asDrawnBox.addEventListener('change', () => {
      asDrawn.ice = asDrawn.sauce = asDrawnBox.checked;
      run();
    });
  }

  // --- Packs -----------------------------------------------------------------------------
  // A pack is the list of its entries, each with its path inside the pack (a ZIP's name, or
  // the path inside a dropped folder) and its bytes; folders themselves are no entries.
  function isZip(bytes) {
    return bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 3 && bytes[3] === 4;
  }

  // --- Unzipping, in a worker (unzip-worker.js) ----------------------------------------
  // The worker expands a ZIP piece by piece within the bounds of the program's archive rules
  // (archive-rules.js, made from its C++ header) and sends the entries back in batches, their
  // buffers moved, not copied. One worker a ZIP: a new pack ends the one still unzipping.
  // The page as one file carries the worker's script in #unzip-worker-source.
  let unzipping = null;  // { worker, reject } of the ZIP being unzipped
  // What an unzipping ended by a newer one rejects with: the newer pack is opened instead.
  const SUPERSEDED = new Error('another pack was opened');
  let inlineWorkerUrl = null;
  function newUnzipWorker() {
    const inline = document.getElementById('unzip-worker-source');
    if (!inline) return new Worker('unzip-worker.js');
    inlineWorkerUrl = inlineWorkerUrl || URL.createObjectURL(new Blob([inline.textContent], { type: 'text/javascript' }));
    return new Worker(inlineWorkerUrl);
  }
  // A ZIP's entries, [{ path, raw, data }]: `zip` is a Blob or an ArrayBuffer (moved).
  function unzip(zip) {
    if (unzipping) {
      unzipping.worker.terminate();
      unzipping.reject(SUPERSEDED);
    }
    const worker = newUnzipWorker();
    return new Promise((resolve, reject) => {
      const job = (unzipping = { worker, reject });
      const entries = [];
      const end = (then, value) => {
        worker.terminate();
        if (unzipping === job) unzipping = null;
        then(value);
      };
      worker.onmessage = (e) => {
        if (e.data.entries) entries.push(...e.data.entries);
        else if (e.data.done) end(resolve, entries);
        else end(reject, new Error(e.data.error));
      };
      worker.onerror = (e) => { e.preventDefault(); end(reject, new Error(e.message || 'the unzipping failed')); };
      worker.postMessage({ id: 1, zip, rules: self.oxilArchiveRules }, zip instanceof ArrayBuffer ? [zip] : []);
    });
  }

  // Opens a pack from Files (picked or dropped): one ZIP is unpacked, several ZIPs (or a folder
  // of them) become a shelf of packs, anything else is taken as the files of a folder. `path`
  // gives each file's path inside a dropped folder.
  const zipName = (file) => /\.zip$/i.test(file.name);
  async function openFiles(list, label) {
    try {
      if (list.length === 1 && zipName(list[0].file)) {
        use(await unzip(list[0].file), label);
      } else if (list.length > 1 && list.every(({ file }) => zipName(file))) {
        const shelf = [];
        for (const { file } of list) {
          try {
            shelf.push({ name: file.name, entries: await unzip(file) });
          } catch (err) {
            throw err === SUPERSEDED ? err : new Error(`${file.name}: ${err.message || err}`);
          }
        }
        useShelf(shelf, label);
      } else {
        const pack = [];
        for (const { file, path } of list) pack.push({ path, data: new Uint8Array(await file.arrayBuffer()) });
        use(pack, label);
      }
    } catch (err) {
      if (err !== SUPERSEDED) say(`Cannot open ${label}: ${err.message || err}`);
    }
  }

  function use(pack, label) {
    files = pack;
    shelf = null;
    oxil.pack = label;
    oxil.files = pack.map((e) => e.path).sort();
    say(`${label}: ${pack.length} files`);
    run();
  }

  // Several packs: each a folder of the shelf named after its ZIP (made unique).
  function useShelf(packs, label) {
    const taken = new Set();
    shelf = packs.map(({ name, entries }) => {
      let folder = name;
      for (let n = 2; taken.has(folder); n++) folder = `${name} (${n})`;
      taken.add(folder);
      return { folder, entries };
    });
    files = null;
    oxil.pack = label;
    oxil.files = shelf.flatMap(({ folder, entries }) => entries.map((e) => `${folder}/${e.path}`)).sort();
    say(`${label}: ${shelf.length} packs`);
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
      if (!isZip(bytes)) throw new Error('not a ZIP file');
      use(await unzip(bytes.buffer), name);
    } catch (err) {
      if (err === SUPERSEDED) return;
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

  // The site's service worker keeps its files for a visit without a network (sw.js); a page
  // opened as a file has none. The viewer's page (the app that is installed) registers it; the
  // loader's page is kept too once it is opened under it.
  if (!loader && 'serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
    navigator.serviceWorker.register('sw.js').catch((err) => console.warn(`No offline copy: ${err}`));
  }
  // The running program's file system, for the tests: what the page handed over.
  oxil.fileSystem = () => (current ? current.FS : null);

  fit();
  if (params.has('pack') && !loader) openAddress(params.get('pack'));
  else run();
})();
