// A second real terminal for the tests: xterm.js (headless) fed by a pseudo-terminal (node-pty)
// that runs a program. What the program writes goes into xterm.js, what xterm.js answers (the
// device attributes) goes back, and keys are typed as the terminal would send them.
'use strict';

const fs = require('fs');
const path = require('path');
const { createRequire } = require('module');

// The packages are installed by scripts/install-npm into the build directory.
const modules = process.env.XTERM_NODE_MODULES;
if (!modules || !fs.existsSync(path.join(modules, 'node-pty')))
  throw new Error(`the npm packages are not installed in ${modules}: run scripts/install-npm BUILD`);
const requireModule = createRequire(path.join(modules, 'index.js'));
const { Terminal } = requireModule('@xterm/headless');
const pty = requireModule('node-pty');

// The bytes an xterm sends for the keys the tests type.
const KEY_BYTES = {
  Up: '\x1b[A',
  Down: '\x1b[B',
  Right: '\x1b[C',
  Left: '\x1b[D',
  PgUp: '\x1b[5~',
  PgDn: '\x1b[6~',
  F1: '\x1bOP',
  F2: '\x1bOQ',
  Enter: '\r',
  Esc: '\x1b',
  Space: ' ',
};

function keyBytes(name) {
  if (KEY_BYTES[name] !== undefined) return KEY_BYTES[name];
  if (/^[a-z0-9]$/.test(name)) return name;
  throw new Error(`no terminal bytes for the key ${name}`);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// How a session says that its program has ended, and with which status: a window title, which
// changes nothing on the screen and arrives after everything the program wrote.
const ENDED_TITLE = /^ended with status (\d+)$/;

class XtermSession {
  // Starts `program` in a pseudo-terminal of cols x rows shown by xterm.js, from a shell
  // that first prints the lines `before` on the normal screen. After the program, the shell
  // says its status (a title) and keeps the pseudo-terminal open until the session is closed:
  // node-pty drops what it has not read yet soon after the process in it ends, and on a loaded
  // machine that can be the program's last frames and the sequences that give the screen back.
  constructor(program, before, { cols, rows, cwd, env }) {
    this.cols = cols;
    this.rows = rows;
    this.term = new Terminal({ cols, rows, scrollback: 200, allowProposedApi: true });
    this.writing = 0; // chunks handed to xterm.js that it has not parsed yet
    this.exit = null; // { exitCode } once the program has ended
    this.shellExit = null; // the shell ended (it never should before close())
    const shell = `printf '%s\\n' "$@"; "$0"; status=$?; ` +
                  `printf '\\033]0;ended with status %d\\007' "$status"; exec sleep 3600`;
    this.pty = pty.spawn('/bin/sh', ['-c', shell, program, ...before], {
      name: 'xterm-256color',
      cols,
      rows,
      cwd,
      env,
    });
    this.onSettled = null; // called whenever xterm.js has parsed all there is to a whole frame
    this.pty.onData((data) => {
      ++this.writing;
      this.term.write(data, () => {
        --this.writing;
        if (this.onSettled && this.settled()) this.onSettled();
      });
    });
    // Answers to the program's questions (device attributes) go back to it.
    this.term.onData((data) => {
      if (!this.shellExit) this.pty.write(data);
    });
    this.term.onTitleChange((title) => {
      const m = ENDED_TITLE.exec(title);
      if (m) this.exit = { exitCode: Number(m[1]) };
    });
    this.pty.onExit((e) => {
      this.shellExit = e;
    });
  }

  type(keyName) {
    this.pty.write(keyBytes(keyName));
  }

  buffer() {
    return this.term.buffer.active;
  }

  // The cursor as the terminal has it: its cell on the screen and whether it shows.
  cursor() {
    const b = this.buffer();
    const core = this.term._core;
    if (!core || !core.coreService || typeof core.coreService.isCursorHidden !== 'boolean')
      throw new Error('this xterm.js does not tell whether the cursor is hidden');
    return { x: b.cursorX, y: b.cursorY, visible: !core.coreService.isCursorHidden };
  }

  // A cell of the screen (row 0 at the top of the visible screen) or, with `absolute`, of the
  // buffer counted from its first line of scrollback.
  cell(x, y, absolute = false) {
    const b = this.buffer();
    const line = b.getLine(absolute ? y : b.baseY + y);
    const c = line && line.getCell(x);
    if (!c) return { glyph: ' ', fg: 'default', bg: 'default', blink: false, width: 1 };
    const colour = (rgb, palette, value) =>
      rgb ? 'rgb:' + value.toString(16).padStart(6, '0') : palette ? 'p:' + value : 'default';
    return {
      glyph: c.getChars() || ' ',
      width: c.getWidth(),
      fg: colour(c.isFgRGB(), c.isFgPalette(), c.getFgColor()),
      bg: colour(c.isBgRGB(), c.isBgPalette(), c.getBgColor()),
      blink: c.isBlink() !== 0,
    };
  }

  // The screen is settled when xterm.js has parsed everything the program sent and no
  // synchronized update is open (a frame is only whole at its end).
  settled() {
    return this.writing === 0 && !this.term.modes.synchronizedOutputMode;
  }

  // Waits until `check()` returns null (the screen is as wanted), at most `timeoutMs`: checks
  // every whole frame as xterm.js takes it in, and every 25 ms besides. `check` returns a
  // description of what still differs, which is the error on a timeout; an exception it throws
  // ends the wait at once.
  waitFor(what, check, timeoutMs) {
    return new Promise((resolve, reject) => {
      let why = 'never settled';
      let timer = null;
      const finish = (error) => {
        clearInterval(timer);
        this.onSettled = null;
        if (error) reject(error);
        else resolve();
      };
      const look = () => {
        try {
          if (this.settled()) {
            why = check();
            if (why === null) return finish(null);
          }
          if (Date.now() > end)
            finish(new Error(`${what}: not shown within ${timeoutMs / 1000} s:\n${why}`));
        } catch (e) {
          finish(e);
        }
      };
      const end = Date.now() + timeoutMs;
      timer = setInterval(look, 25);
      this.onSettled = look;
      look();
    });
  }

  async waitForExit(timeoutMs) {
    const end = Date.now() + timeoutMs;
    while (!this.exit || !this.settled()) {
      if (Date.now() > end) {
        throw new Error(
          `the program did not end within ${timeoutMs / 1000} s (the shell: ` +
            `${this.shellExit ? 'ended' : 'waiting'}, ${this.writing} chunks unparsed, ` +
            `synchronized update ${this.term.modes.synchronizedOutputMode ? 'open' : 'closed'})`
        );
      }
      await sleep(25);
    }
    return this.exit;
  }

  close() {
    if (!this.shellExit) {
      try {
        this.pty.kill('SIGKILL');
      } catch (e) {
        // already gone
      }
    }
    this.term.dispose();
  }
}

module.exports = { XtermSession };
