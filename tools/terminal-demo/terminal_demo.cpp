// terminal-demo: a small program on the emulated PC that shows what a backend must show, and
// the BIOS key word of every key typed.
//
//   f  fade the text colours out and in through the DAC     v  mode-13h picture (any key ends)
//   l  switch between 80x25 and 80x50                        q  quit, leaving two lines behind
//   x  quit, giving the screen back as it was                any other key: shown with its word
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/dos/conio.h"
#include "platform/pc/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/pc/video.h"
#include "platform/start/start.h"
#include "platform/machine/ports.h"

namespace {

// The names of the 16 text colours, indexed by colour number.
const char* const colour_names[16] = {"black",     "blue",          "green",       "cyan",
                                      "red",       "magenta",       "brown",       "light grey",
                                      "dark grey", "light blue",    "light green", "light cyan",
                                      "light red", "light magenta", "yellow",      "white"};

// Maps each key word to the first name found for it.
std::map<uint16_t, std::string> key_names;
// history[0] is the newest key and history[2] the oldest. Each shift drops the oldest.
std::string history[3];

// Tries every name under each prefix. When several names give the same word, the first one tried
// is kept, so names without a prefix win over Shift+, Ctrl+ and Alt+ ones.
void learn_key_names() {
  const char* const named[] = {"F1",   "F2",    "F3",   "F4",        "F5",   "F6",   "F7",
                               "F8",   "F9",    "F10",  "F11",       "F12",  "Up",   "Down",
                               "Left", "Right", "PgUp", "PgDn",      "Home", "End",  "Ins",
                               "Del",  "Enter", "Esc",  "Backspace", "Tab",  "Space"};
  const char* const prefixes[] = {"", "Shift+", "Ctrl+", "Alt+"};
  for (const char* prefix : prefixes) {
    for (const char* name : named) {
      std::string full = std::string(prefix) + name;
      uint16_t w = parse_key_name(full);
      // A word of 0 from parse_key_name is not stored.
      if (w && !key_names.count(w)) key_names[w] = full;
    }
    // Printable ASCII from 0x21 to 0x7E. The space key comes through "Space" in the list above.
    for (int c = 0x21; c < 0x7F; ++c) {
      std::string full = std::string(prefix) + static_cast<char>(c);
      uint16_t w = parse_key_name(full);
      if (w && !key_names.count(w)) key_names[w] = full;
    }
  }
}

// Gives the hex word, then its name if known. A word with high byte 0 and a character code of 0x80
// or more adds "character" instead, for example "0x00E9 character". Any other word gives the hex
// alone.
std::string describe(uint16_t w) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04X", w);
  auto it = key_names.find(w);
  if (it != key_names.end()) return std::string(hex) + " " + it->second;
  if ((w >> 8) == 0 && (w & 0xFF) >= 0x80) return std::string(hex) + " character";
  return hex;
}

// Writes characters and attributes straight into text memory without moving the cursor. It stops
// at the end of the text or past column 80.
void put(int x, int y, const char* text, int attr) {
  for (int i = 0; text[i] && x + i <= 80; ++i) {
    unsigned char* cell = text_memory + cell_offset(x + i, y);
    cell[0] = static_cast<unsigned char>(text[i]);
    cell[1] = static_cast<unsigned char>(attr);
  }
}

// Pads or cuts the text to `width`, so a shorter text blanks out the end of a longer earlier one.
void put_padded(int x, int y, const std::string& text, int width, int attr) {
  std::string s = text;
  s.resize(static_cast<size_t>(width), ' ');
  put(x, y, s.c_str(), attr);
}

// Uses the rows above the bottom line, taken from text_rows, so the position follows the 80x25 and
// 80x50 modes.
void draw_keys() {
  int rows = text_rows();
  put_padded(1, rows - 3, "Last key: " + history[0], 80, 0x0F);
  put_padded(1, rows - 2, "Before:   " + history[1] + "   " + history[2], 80, 0x07);
}

void draw_screen() {
  int rows = text_rows();
  clrscr();
  put_padded(1, 1, " terminal-demo: the emulated PC in this terminal", 80, 0x1F);
  put(4, 3, "0 1 2 3 4 5 6 7 8 9 A B C D E F", 0x0E);
  for (int r = 0; r < 16; ++r) {
    char label[3] = {"0123456789ABCDEF"[r], '_', 0};
    put(1, 4 + r, label, 0x0E);
    for (int c = 0; c < 16; ++c) {
      // Row stride is 160 bytes (80 cells of 2 bytes), and the glyphs are placed every other
      // column.
      unsigned char* cell = text_memory + (3 + r) * 160 + (3 + c * 2) * 2;
      // All 256 codes are shown, control codes included.
      cell[0] = static_cast<unsigned char>(r * 16 + c);
      cell[1] = 0x07;
    }
  }
  put(40, 3, "Colours", 0x0E);
  for (int i = 0; i < 16; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "%2d %s", i, colour_names[i]);
    put(40, 4 + i, "\xDB\xDB\xDB", i);
    // Colour 0 would be black on black, so its name uses 0x70, black on light grey.
    put(44, 4 + i, line, i == 0 ? 0x70 : i);
    // The background nibble holds only colours 0 to 7, because the attribute's top bit is blink.
    if (i < 8) put(62, 4 + i, "   ", i << 4);
  }
  put(62, 3, "Backgrounds", 0x0E);
  put(1, 21, "Blink:", 0x07);
  // 0x8E sets the blink bit on yellow-on-black text.
  put(8, 21, "blinking text", 0x8E);
  if (rows == 50) {
    put(1, 30, "This is the 80x50 mode: rows 26 to 50 are here too.", 0x0A);
  }
  put_padded(1, rows, "f fade  v picture  l 80x25/80x50  q quit keeping lines  x quit  Key:", 80,
             0x70);
  draw_keys();
  gotoxy(70, rows);
  _setcursortype(_NORMALCURSOR);
}

// Port 0x3DA bit 3 is set during vertical retrace. Waiting for it to clear and then to set again
// paces each call to the start of a new retrace.
void wait_retrace() {
  while (inportb(0x3DA) & 8) {
  }
  while (!(inportb(0x3DA) & 8)) {
  }
}

// Sets the DAC write index to 0. The 768 writes to 0x3C9 then fill all 256 entries, three values
// each.
void write_dac(const unsigned char (&values)[256][3]) {
  outportb(0x3C8, 0);
  for (const auto& entry : values)
    for (unsigned char v : entry) outportb(0x3C9, v);
}

// Each step scales the saved copy rather than the previous step, so no rounding builds up. For
// example, 63 at level 16 gives 31. Level 32 at the end restores the colours exactly, after 66
// steps in all.
void fade() {
  unsigned char start[256][3], now[256][3];
  std::memcpy(start, dac, sizeof start);
  for (int pass = 0; pass < 2; ++pass) {
    for (int step = 0; step <= 32; ++step) {
      int level = pass == 0 ? 32 - step : step;
      for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
          now[i][c] = static_cast<unsigned char>(start[i][c] * level / 32);
      write_dac(now);
      wait_retrace();
    }
  }
}

void picture() {
  // Mode 13h is 320×200 with one byte, a DAC index, per pixel.
  bios_set_mode(MODE_VGA13);
  // The 256 DAC colours as a 16x16 grid, with a white frame and a diagonal.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      vga_memory[y * 320 + x] = static_cast<unsigned char>((y * 2 / 25) * 16 + x / 20);
  // The top and bottom rows are drawn in colour 15, then the left and right columns.
  for (int x = 0; x < 320; ++x) vga_memory[x] = vga_memory[199 * 320 + x] = 15;
  for (int y = 0; y < 200; ++y) vga_memory[y * 320] = vga_memory[y * 320 + 319] = 15;
  // x = i*8/5 runs from 0 to 318 over the 200 rows, so the line crosses corner to corner.
  for (int i = 0; i < 200; ++i) vga_memory[i * 320 + i * 8 / 5] = 15;
  // Any key ends the picture and is recorded like a typed key.
  uint16_t w = static_cast<uint16_t>(bioskey(0));
  bios_set_mode(MODE_TEXT80);
  history[2] = history[1];
  history[1] = history[0];
  history[0] = describe(w);
}

}  // namespace

int main(int argc, char** argv) {
  pc::start(argc, argv,
            {"terminal-demo",
             "Shows text, all 256 glyphs, the 16 colours, a DAC fade, a mode-13h picture and\n"
             "the key word of every key typed. Keys: f fade, v picture, l 80x25/80x50,\n"
             "q quit leaving two lines, x quit."});
  learn_key_names();
  bios_set_mode(MODE_TEXT80);
  draw_screen();
  for (;;) {
    uint16_t w = static_cast<uint16_t>(bioskey(0));
    // Commands match on the low byte, the character code.
    switch (w & 0xFF) {
      // `continue` skips the history, so command keys are not shown.
      case 'f': fade(); continue;
      case 'v':
        picture();
        draw_screen();
        continue;
      case 'l':
        // Switches between 80x25 and 80x50.
        textmode(text_rows() == 25 ? C4350 : C80);
        draw_screen();
        continue;
      case 'q':
        // Keeps the screen on exit so the two lines below stay in the terminal.
        pc::keep_screen_on_exit(true);
        textattr(0x07);
        clrscr();
        put(1, 1, "terminal-demo has ended.", 0x0E);
        put(1, 2, "These two lines stay in the terminal.", 0x0B);
        pc_exit(0);
      case 'x': pc_exit(0);
      default: break;
    }
    history[2] = history[1];
    history[1] = history[0];
    history[0] = describe(w);
    draw_keys();
  }
}
