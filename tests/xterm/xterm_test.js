// The viewer and the loader in xterm.js, a second real terminal beside tmux: every steady screen
// they show there is the headless dump of the same keys, cell for cell (the character through
// CP437, and the foreground and background through the live DAC as the terminal backend sends
// them at the colour depth), with the 80x25 screen centred in a larger terminal and the margin
// around it blank; and after the end, the terminal's normal screen holds what it held before
// and, for the loader, the lines it leaves there.
//
// Run: node xterm_test.js --size 80x25 [--colour truecolor,256,16] [--build BUILD]
// with XTERM_NODE_MODULES naming the node_modules that scripts/install-npm made.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');

const { XtermSession } = require('./xterm_terminal');
const pcs = require('./pc_screen');

// ---- Configuration -----------------------------------------------------------------------------

function option(name, fallback) {
  const i = process.argv.indexOf('--' + name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const ROOT = path.resolve(__dirname, '..', '..');
const BUILD = path.resolve(ROOT, option('build', 'build'));
const [COLS, ROWS] = option('size', '80x25').split('x').map(Number);
const DEPTHS = option('colour', 'truecolor,256,16').split(',');
const VIEWER = path.join(BUILD, 'viewer', 'viewer');
const LOADER = path.join(BUILD, 'loader', 'loader');
const ART = path.join(ROOT, 'examples', 'art');
const CP437 = pcs.loadCp437(path.join(ROOT, 'tests', 'data', 'cp437-unicode.txt'));
// A loaded machine can be slow; the waits end as soon as the screen is right.
const WAIT_MS = 30000;

// The same environment for the headless runs and the terminal: the colour depth by
// VIEWER_COLOR, no display (so that nothing opens a window), and an SDL audio driver that does
// not exist: a headless run opens no sound system, and a terminal run without one lists the same
// devices (only the silent output and "No sound"), and plays nothing.
const environment = (depth) => ({
  PATH: process.env.PATH || '/usr/bin:/bin',
  HOME: process.env.HOME || '/tmp',
  LANG: 'C.UTF-8',
  TERM: 'xterm-256color',
  VIEWER_COLOR: depth,
  SDL_AUDIODRIVER: 'none',
});

// Where the 80x25 screen sits in the terminal.
const LEFT = Math.floor((COLS - 80) / 2);
const TOP = Math.floor((ROWS - 25) / 2);

// ---- Comparing ---------------------------------------------------------------------------------

const show = (s) => JSON.stringify(s);

// What differs between a terminal cell and the cell wanted; null when nothing does. With
// `blackIsDefault`, a black background may also be the terminal's default one.
function cellDiff(got, want, blackIsDefault) {
  if (got.glyph !== want.glyph) return `glyph ${show(got.glyph)}, wanted ${show(want.glyph)}`;
  if (got.width !== 1) return `glyph ${show(got.glyph)} is ${got.width} cells wide`;
  if (want.fg !== null && got.fg !== want.fg) return `foreground ${got.fg}, wanted ${want.fg}`;
  if (want.bg !== null && got.bg !== want.bg &&
      !(blackIsDefault && pcs.BLACKS.has(want.bg) && got.bg === 'default'))
    return `background ${got.bg}, wanted ${want.bg}`;
  if (want.blink !== null && got.blink !== want.blink)
    return `blink ${got.blink}, wanted ${want.blink}`;
  return null;
}

function rowText(session, y, absolute = false) {
  let s = '';
  for (let x = 0; x < session.cols; ++x) s += session.cell(x, y, absolute).glyph;
  return s.replace(/ +$/, '');
}

// Collects the differences of a screen, a few described in full, and the rows they are on.
class Differences {
  constructor() {
    this.count = 0;
    this.lines = [];
    this.rows = new Set();
  }
  add(x, y, why) {
    if (++this.count <= 12) this.lines.push(`  row ${y + 1} column ${x + 1}: ${why}`);
    this.rows.add(y);
  }
  report(session, wantedRows, absolute = false) {
    if (this.count === 0) return null;
    const rows = [...this.rows].slice(0, 4);
    const text = rows.map(
      (y) => `  row ${y + 1} shows  ${show(rowText(session, y, absolute))}\n` +
             `  row ${y + 1} wanted ${show(wantedRows(y))}`);
    return `${this.count} cells differ:\n${this.lines.join('\n')}\n${text.join('\n')}`;
  }
}

const rowGlyphs = (cells) => cells.map((c) => c.glyph).join('').replace(/ +$/, '');

// What differs between a row of the terminal (y) and one of the program's screen; [] when
// nothing does.
function rowDiff(session, y, cells) {
  const out = [];
  for (let x = 0; x < 80; ++x) {
    const why = cellDiff(session.cell(LEFT + x, y), cells[x], false);
    if (why) out.push([LEFT + x, why]);
  }
  return out;
}

// Compares the running program's screen with a dump: the 80x25 cells at their place, a blank
// margin (default or black background) around them, and the cursor. Rows of the program's
// screen in `skipRows` are left out.
function screenDiff(session, dump, skipRows = new Set()) {
  if (session.buffer().type !== 'alternate') return 'the terminal is not on its alternate screen';
  const want = pcs.expectedCells(dump, CP437);
  const d = new Differences();
  for (let y = 0; y < session.rows; ++y) {
    const row = y - TOP;
    const inside = row >= 0 && row < 25;
    if (inside && !skipRows.has(row))
      for (const [x, why] of rowDiff(session, y, want[row])) d.add(x, y, why);
    for (let x = 0; x < session.cols; ++x) {
      const got = session.cell(x, y);
      if (inside && x >= LEFT && x < LEFT + 80) continue;
      if (got.glyph !== ' ' || !pcs.BLACKS.has(got.bg))
        d.add(x, y, `margin cell ${show(got.glyph)} on ${got.bg}, wanted a blank on black or default`);
    }
  }
  const cursor = session.cursor();
  if (cursor.visible !== dump.cursor.visible) {
    d.add(cursor.x, cursor.y, `cursor ${cursor.visible ? 'shown' : 'hidden'}, wanted ` +
                              (dump.cursor.visible ? 'shown' : 'hidden'));
  } else if (cursor.visible &&
             (cursor.x !== LEFT + dump.cursor.col || cursor.y !== TOP + dump.cursor.row)) {
    d.add(cursor.x, cursor.y,
          `cursor here, wanted at row ${TOP + dump.cursor.row + 1} column ${LEFT + dump.cursor.col + 1}`);
  }
  return d.report(session, (y) => (y >= TOP && y < TOP + 25 ? rowGlyphs(want[y - TOP]) : ''));
}

// The terminal's normal screen after the end, from the first line of its scrollback: the lines
// that were there before the program, then the rows the program leaves (the characters, the
// foreground of each character, light grey on black as the terminal's default, and the
// background, where black may also be the terminal's default), then nothing; and, with `withCursor`, the cursor where the program left it, shown.
function normalScreenDiff(session, before, kept, withCursor = true) {
  const b = session.buffer();
  if (b.type !== 'normal') return 'the terminal is still on its alternate screen';
  const plain = (text) =>
    [...text.padEnd(session.cols)].map((glyph) => ({
      glyph, fg: glyph === ' ' ? null : 'default', bg: 'default', blink: null }));
  const wanted = before.map(plain);
  const keptCells = kept ? pcs.keptCells(kept, CP437) : [];
  for (const row of keptCells) wanted.push([...row, ...plain(' '.repeat(session.cols - 80))]);
  const d = new Differences();
  const lines = Math.max(b.length, wanted.length);
  for (let y = 0; y < lines; ++y)
    for (let x = 0; x < session.cols; ++x) {
      const want = y < wanted.length ? wanted[y][x] : plain(' ')[0];
      const why = cellDiff(session.cell(x, y, true), want, true);
      if (why) d.add(x, y, why);
    }
  if (withCursor) {
    const cursor = session.cursor();
    const wantY = before.length + (kept ? kept.cursor.row : 0);
    const wantX = kept ? kept.cursor.col : 0;
    if (!cursor.visible) d.add(cursor.x, b.baseY + cursor.y, 'the cursor is hidden');
    if (b.baseY + cursor.y !== wantY || cursor.x !== wantX)
      d.add(cursor.x, b.baseY + cursor.y,
            `cursor here, wanted at row ${wantY + 1} column ${wantX + 1}`);
  }
  return d.report(session, (y) => (y < wanted.length ? rowGlyphs(wanted[y]) : ''), true);
}

// ---- The key prompt after a replay -------------------------------------------------------------

// The prompt sweeps a band of nine colours over "Push a key to continue" (dark grey), 30 frames
// a round, a frame every 25 ms or so, and never stops while it waits; in frame n the band covers
// cells n-8 .. n. The headless dump is taken before its first frame, with the row still blank.
// A terminal shows whichever frame came last, so its row is checked apart from the rest of the
// screen, which must be the dump's: every whole frame the terminal shows (outside a
// synchronized update) must have the row of the dump or of one of the 30 frames, taken whole
// (the text and the place of the band those of one frame), and the check ends once the terminal
// has shown each of the 30 frames, exactly right.
const PROMPT_TEXT = 'Push a key to continue';
const PROMPT_LEFT = 26; // column 27
const PROMPT_BAND = [0x04, 0x06, 0x0c, 0x0e, 0x0f, 0x0e, 0x0c, 0x06, 0x04];
const PROMPT_BASE = 0x08;
const PROMPT_FRAMES_SEEN = 30;

function promptFrame(n) {
  return [...PROMPT_TEXT].map((ch, i) => {
    const k = i + 1 - (n - 8);
    return [ch.charCodeAt(0), k >= 0 && k < PROMPT_BAND.length ? PROMPT_BAND[k] : PROMPT_BASE];
  });
}

// The prompt's row of `dump` in each of the 30 frames, as terminal cells.
function promptChoices(dump, row) {
  const choices = [];
  for (let n = 1; n <= 30; ++n) {
    const rows = dump.rows.map((r) => r.slice());
    rows[row].splice(PROMPT_LEFT, PROMPT_TEXT.length, ...promptFrame(n));
    choices.push(pcs.expectedCells({ ...dump, rows }, CP437)[row]);
  }
  return choices;
}

// A check for waitFor at the key prompt (see above). A row that is neither blank nor a frame
// fails at once.
function promptCheck(session, dump, row) {
  const frames = promptChoices(dump, row);
  const blank = pcs.expectedCells(dump, CP437)[row];
  const seen = new Set();
  return () => {
    const rest = screenDiff(session, dump, new Set([row]));
    if (rest !== null) return rest;
    const frame = frames.findIndex((cells) => rowDiff(session, TOP + row, cells).length === 0);
    if (frame >= 0) seen.add(frame + 1);
    else if (rowDiff(session, TOP + row, blank).length !== 0) {
      const d = new Differences();
      for (const [x, why] of rowDiff(session, TOP + row, frames[0])) d.add(x, TOP + row, why);
      throw new Error('the key prompt shows no frame of its sweep; against frame 1:\n' +
                      d.report(session, () => rowGlyphs(frames[0])));
    }
    if (seen.size >= PROMPT_FRAMES_SEEN) return null;
    return `the key prompt has shown the frames ${show([...seen])} so far`;
  };
}

// The prompt's row, found in a headless run a while after the replay has ended; its row there
// must be one of the frames, which checks the frames against the program itself.
async function promptRow(program, script, cwd, env) {
  const later = await pcs.headlessDump(program, script + ',wait:40', cwd, env);
  const row = later.rows.findIndex(
    (r) => r.slice(PROMPT_LEFT, PROMPT_LEFT + PROMPT_TEXT.length).map(([c]) => String.fromCharCode(c)).join('') ===
           PROMPT_TEXT);
  assert.ok(row >= 0, 'the headless run shows no key prompt after the replay');
  const frames = Array.from({ length: 30 }, (_, i) => JSON.stringify(promptFrame(i + 1)));
  const shown = JSON.stringify(later.rows[row].slice(PROMPT_LEFT, PROMPT_LEFT + PROMPT_TEXT.length));
  assert.ok(frames.includes(shown), `the headless prompt row is no frame of the sweep: ${shown}`);
  return row;
}

// ---- Sessions ----------------------------------------------------------------------------------

// A session: the program started from a shell line in the terminal, then steps of keys; after
// each key the terminal must come to the headless dump of all keys so far. A step with
// `prompt` ends at the key prompt of a replay; a step with `end` ends the program.
async function runSession(t, { program, cwd, env, steps, keepsScreen }) {
  const name = path.basename(program);
  const before = [`$ ${name}`];
  const session = new XtermSession(program, before, { cols: COLS, rows: ROWS, cwd, env });
  const script = [];
  let failed = false;
  try {
    for (const step of steps) {
      if (failed) {
        t.test(step.name, { skip: 'an earlier step failed' }, () => {});
        continue;
      }
      await t.test(step.name, { timeout: 4 * WAIT_MS }, async () => {
        try {
          const keys = step.keys.length ? step.keys : [null];
          for (let i = 0; i < keys.length; ++i) {
            if (keys[i]) {
              script.push(keys[i]);
              session.type(keys[i]);
            }
            const what = `${step.name}, after the keys ${show(script.join(','))}`;
            const dump = await pcs.headlessDump(program, script.join(','), cwd, env);
            const last = i === keys.length - 1;
            if (last && step.end) {
              const exit = await session.waitForExit(WAIT_MS);
              assert.strictEqual(exit.exitCode, dump.status, `${name}'s exit status`);
              const kept = keepsScreen ? dump : null;
              const check = () => normalScreenDiff(session, before, kept, true);
              await session.waitFor(what, check, WAIT_MS);
            } else if (last && step.prompt) {
              const row = await promptRow(program, script.join(','), cwd, env);
              await session.waitFor(what, promptCheck(session, dump, row), WAIT_MS);
            } else {
              await session.waitFor(what, () => screenDiff(session, dump), WAIT_MS);
            }
          }
        } catch (e) {
          failed = true;
          throw e;
        }
      });
    }
  } finally {
    session.close();
  }
}

const viewer = (env) => async (t) => {
  await runSession(t, {
    program: VIEWER,
    cwd: ART,
    env,
    keepsScreen: false,
    steps: [
      { name: 'the risen menu', keys: [] },
      // Down the list past its last visible row (it scrolls), back up to DIVE.ANS, and the
      // SAUCE column switched to the comments.
      { name: 'the menu after moves',
        keys: ['Down', 'Down', 'Down', 'Down', 'Down', 'Down', 'Down', 'Up', 'Up', 'Right'] },
      { name: 'help', keys: ['F1'] },
      { name: 'the menu after help', keys: ['Space'] },
      // DIVE.ANS, 180 rows, in the scrolling view, a window and a row down.
      { name: 'the scrolling view', keys: ['F2', 'Enter', 'PgDn', 'Down'] },
      { name: 'the menu after the scrolling view', keys: ['Esc', 'F2'] },
      { name: 'the end of a replay', keys: ['Up', 'Enter'], prompt: true },
      { name: 'the menu after the replay', keys: ['Space'] },
      // The exit panel after the fades: its colours are those the fade left in the DAC.
      { name: 'the exit panel', keys: ['Esc'] },
      // The viewer leaves nothing behind: the normal screen is the one from before.
      { name: 'the normal screen after the end', keys: ['Enter'], end: true },
    ],
  });
};

const loader = (env) => async (t) => {
  await runSession(t, {
    program: LOADER,
    cwd: ART,
    env,
    keepsScreen: true,
    steps: [
      { name: 'the device menu', keys: [] },
      { name: 'the picture', keys: ['a'] },
      { name: 'the credit lines after the end', keys: ['Space'], end: true },
    ],
  });
};

const loaderWithoutTune = (env) => async (t) => {
  const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'xterm-no-tune-'));
  try {
    await runSession(t, {
      program: LOADER,
      cwd: empty,
      env,
      keepsScreen: true,
      steps: [
        { name: 'the device menu', keys: [] },
        // The empty line is part of what stays: the cursor ends below it.
        { name: 'the menu, the letter and an empty line after the end', keys: ['a'], end: true },
      ],
    });
  } finally {
    fs.rmSync(empty, { recursive: true, force: true });
  }
};

// The colour depths side by side, each in a terminal of its own: most of the time goes to
// waiting for the programs' animations, which run in real time.
test(`xterm.js at ${COLS}x${ROWS}`, { concurrency: true }, async (t) => {
  await Promise.all(
    DEPTHS.map((depth) =>
      t.test(`${depth} colours`, async (dt) => {
        const env = environment(depth);
        await dt.test('viewer', viewer(env));
        await dt.test('loader', loader(env));
        await dt.test('loader without its tune', loaderWithoutTune(env));
      })
    )
  );
});
