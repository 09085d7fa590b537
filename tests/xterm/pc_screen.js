// What a screen of the emulated PC must look like in a terminal: the headless dump of a program
// (text cells, the live DAC, the state) turned into terminal cells, each with its glyph and its
// foreground and background as the terminal backend sends them at a colour depth.
'use strict';

const fs = require('fs');
const { execFile } = require('child_process');

// The attribute controller's text palette: text colour n is DAC entry TEXT_PALETTE[n].
const TEXT_PALETTE = [0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63];
const FULL_BLOCK = '\u2588';

// CP437 byte -> the character a VGA shows, from the table the C++ tests use too.
function loadCp437(path) {
  const table = new Array(256).fill(null);
  for (const line of fs.readFileSync(path, 'utf8').split('\n')) {
    const m = /^([0-9A-F]{2}) U\+([0-9A-F]{4,6})/.exec(line);
    if (m) table[parseInt(m[1], 16)] = String.fromCodePoint(parseInt(m[2], 16));
  }
  if (table.some((c) => c === null)) throw new Error(`${path}: not all 256 bytes are listed`);
  return table;
}

// A terminal never shows a control character: the blanks (0x00, 0xFF) are spaces.
function glyphOf(cp437, byte) {
  const ch = cp437[byte];
  const cp = ch.codePointAt(0);
  return cp < 0x20 || cp === 0xa0 ? ' ' : ch;
}

// ---- Colours: the DAC colour as the terminal backend sends it at each depth ------------------

// 6-bit DAC component to 8 bits: 0 -> 0, 21 -> 85, 42 -> 170, 63 -> 255.
const widen = (v) => ((v & 0x3f) << 2) | ((v & 0x3f) >> 4);

// Squared distance weighted as the eye sees it (green most, blue least).
const distance = (a, b) =>
  3 * (a[0] - b[0]) ** 2 + 4 * (a[1] - b[1]) ** 2 + 2 * (a[2] - b[2]) ** 2;

const CUBE = [0, 95, 135, 175, 215, 255];

function palette256Rgb(index) {
  if (index >= 232) {
    const v = 8 + 10 * (index - 232);
    return [v, v, v];
  }
  const i = index - 16;
  return [CUBE[Math.floor(i / 36)], CUBE[Math.floor(i / 6) % 6], CUBE[i % 6]];
}

function nearestCube(v) {
  let best = 0;
  for (let i = 1; i < 6; ++i) if ((v - CUBE[i]) ** 2 < (v - CUBE[best]) ** 2) best = i;
  return best;
}

// Index 16-255 of the xterm palette: the 6x6x6 cube or the grey ramp, whichever is nearer.
function nearest256(rgb) {
  let best = 16 + 36 * nearestCube(rgb[0]) + 6 * nearestCube(rgb[1]) + nearestCube(rgb[2]);
  let bestDistance = distance(rgb, palette256Rgb(best));
  for (let i = 232; i < 256; ++i) {
    const d = distance(rgb, palette256Rgb(i));
    if (d < bestDistance) (best = i), (bestDistance = d);
  }
  return best;
}

function vgaTextRgb(n) {
  const level = (bit) => ((n >> bit) & 1) * 170 + ((n >> 3) & 1) * 85;
  const c = [level(2), level(1), level(0)];
  if (n === 6) c[1] = 85; // brown
  return c;
}

// ANSI colour 0-15 nearest to the colour among the VGA text colours (ANSI swaps red and blue).
function nearestAnsi16(rgb) {
  let best = 0;
  let bestDistance = distance(rgb, vgaTextRgb(0));
  for (let n = 1; n < 16; ++n) {
    const d = distance(rgb, vgaTextRgb(n));
    if (d < bestDistance) (best = n), (bestDistance = d);
  }
  return (best & 8) | ((best & 1) << 2) | (best & 2) | ((best & 4) >> 2);
}

// A terminal colour as a string that xterm.js cells are compared with: "rgb:RRGGBB" (24-bit),
// "p:N" (a palette index: 0-15 for SGR 30-37/90-97, 16-255 for 38;5;N) or "default".
function termColour(rgb, depth) {
  if (depth === 'truecolor')
    return 'rgb:' + rgb.map((v) => v.toString(16).padStart(2, '0')).join('');
  if (depth === '256') return 'p:' + nearest256(rgb);
  return 'p:' + nearestAnsi16(rgb);
}

// Every way a terminal may show black where the program leaves the background to the border
// or gives it back: the terminal's default, or black at any depth.
const BLACKS = new Set(['default', 'rgb:000000', 'p:0', 'p:16']);

// ---- Dumps -------------------------------------------------------------------------------------

// Runs a program headless with a key script in `cwd`, and resolves to its dump of the screen,
// the DAC and the state, with the colour depth that env.VIEWER_COLOR names.
function headlessDump(program, script, cwd, env) {
  const args = ['--headless', '--keys', script, '--dump', 'screen,dac,state'];
  return new Promise((resolve, reject) => {
    execFile(program, args, { cwd, env, timeout: 60000, maxBuffer: 1 << 22 }, (error, stdout, stderr) => {
      const status = error ? error.code : 0;
      if (typeof status !== 'number') return reject(error);
      const dump = { rows: [], dac: [], cursor: null, status, script, depth: env.VIEWER_COLOR };
      for (const line of stdout.split('\n')) {
        let m;
        if (/^([0-9A-F]{4} ){79}[0-9A-F]{4}$/.test(line)) {
          dump.rows.push(line.split(' ').map((w) => [parseInt(w.slice(0, 2), 16), parseInt(w.slice(2), 16)]));
        } else if ((m = /^(\d+) (\d+) (\d+)$/.exec(line))) {
          dump.dac.push([+m[1], +m[2], +m[3]]);
        } else if ((m = /^cursor (\d+) (\d+) (visible|hidden)$/.exec(line))) {
          dump.cursor = { col: +m[1] - 1, row: +m[2] - 1, visible: m[3] === 'visible' };
        }
      }
      if (dump.rows.length !== 25 || dump.dac.length !== 256 || !dump.cursor)
        reject(new Error(`${program} --keys '${script}': no full dump (status ${status}): ${stderr}`));
      else resolve(dump);
    });
  });
}

// The dump's cells as the terminal must show them at the dump's colour depth. A space shows only its background and a
// full block only its foreground, so the other colour of those cells is not part of the picture
// (fg or bg null).
function expectedCells(dump, cp437) {
  const colours = TEXT_PALETTE.map((entry) => termColour(dump.dac[entry].map(widen), dump.depth));
  return dump.rows.map((row) =>
    row.map(([ch, attr]) => {
      const glyph = glyphOf(cp437, ch);
      return {
        glyph,
        fg: glyph === ' ' ? null : colours[attr & 0x0f],
        bg: glyph === FULL_BLOCK ? null : colours[(attr >> 4) & 0x07],
        blink: glyph === ' ' ? null : (attr & 0x80) !== 0,
      };
    })
  );
}

// The cells a program leaves on the normal screen after its end: as expectedCells, but light
// grey on black is the terminal's own foreground (the DOS console's plain text, readable on a
// light terminal too), as black backgrounds are its own background.
function keptCells(dump, cp437) {
  const isLightGrey = (rgb) => rgb[0] === 42 && rgb[1] === 42 && rgb[2] === 42;
  const isBlack = (rgb) => rgb[0] === 0 && rgb[1] === 0 && rgb[2] === 0;
  const cells = expectedCells(dump, cp437);
  return cells.map((row, y) =>
    row.map((cell, x) => {
      const attr = dump.rows[y][x][1];
      const fg = dump.dac[TEXT_PALETTE[attr & 0x0f]];
      const bg = dump.dac[TEXT_PALETTE[(attr >> 4) & 0x07]];
      return cell.fg !== null && isLightGrey(fg) && isBlack(bg) ? { ...cell, fg: 'default' } : cell;
    })
  );
}

module.exports = { loadCp437, headlessDump, expectedCells, keptCells, BLACKS };
