// The shell's prompt and echo on an 80-column text screen.
#include "dos_prompt.h"

#include <cstring>

namespace pc {

namespace {

constexpr int COLUMNS = 80;
constexpr unsigned char PLAIN = 0x07;  // the shell's light grey on black
constexpr int PROMPT_LENGTH = sizeof DOS_PROMPT - 1;

void new_line(ShellScreen& s) {
  s.col = 0;
  if (++s.row < s.rows) return;
  // Past the last line: everything moves up a line, and the last one is cleared.
  s.row = s.rows - 1;
  std::memmove(s.text, s.text + COLUMNS * 2, static_cast<size_t>(s.rows - 1) * COLUMNS * 2);
  unsigned char* last = s.text + static_cast<size_t>(s.rows - 1) * COLUMNS * 2;
  for (int c = 0; c < COLUMNS; ++c) {
    last[2 * c] = ' ';
    last[2 * c + 1] = PLAIN;
  }
}

void put(ShellScreen& s, unsigned char ch) {
  unsigned char* cell = s.text + (static_cast<size_t>(s.row) * COLUMNS + s.col) * 2;
  cell[0] = ch;
  cell[1] = PLAIN;
  if (++s.col == COLUMNS) new_line(s);
}

void clamp(ShellScreen& s) {
  if (s.rows != 25 && s.rows != 50) s.rows = 25;
  if (s.row < 0) s.row = 0;
  if (s.row >= s.rows) s.row = s.rows - 1;
  if (s.col < 0) s.col = 0;
  if (s.col >= COLUMNS) s.col = COLUMNS - 1;
}

}  // namespace

void shell_prompt(ShellScreen& s) {
  clamp(s);
  if (s.col != 0) new_line(s);
  for (int i = 0; i < PROMPT_LENGTH; ++i) put(s, static_cast<unsigned char>(DOS_PROMPT[i]));
}

void shell_echo(ShellScreen& s, uint16_t word) {
  clamp(s);
  unsigned char ch = static_cast<unsigned char>(word);
  if (ch == 0 || ch == 0xE0) return;  // a function or cursor key
  switch (ch) {
    case '\r':
      new_line(s);
      shell_prompt(s);
      return;
    case 0x1B:
      put(s, '\\');
      if (s.col != 0) new_line(s);
      return;
    case '\b':
      if (s.col > PROMPT_LENGTH) {
        --s.col;
        unsigned char* cell = s.text + (static_cast<size_t>(s.row) * COLUMNS + s.col) * 2;
        cell[0] = ' ';
        cell[1] = PLAIN;
      }
      return;
    case '\t':
      do put(s, ' ');
      while (s.col % 8 != 0);
      return;
    default:
      if (ch < 0x20) {
        put(s, '^');
        put(s, static_cast<unsigned char>(ch + '@'));
      } else {
        put(s, ch);
      }
  }
}

}  // namespace pc
