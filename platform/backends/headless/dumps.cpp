// Readable dumps of a frame: text screen, glyphs, DAC, state, and the mode-13h picture.
#include <cstdio>

#include "platform/pc/cp437.h"
#include "headless_backend.h"

namespace pc {

// Reads frame.rows rows of 80 cells, each cell two bytes (character, then attribute), so a row
// spans 160 bytes of frame.text.
std::string dump_screen(const Frame& frame) {
  std::string out;
  char hex[8];
  for (int row = 0; row < frame.rows; ++row) {
    for (int col = 0; col < 80; ++col) {
      const unsigned char* c = frame.text + row * 160 + col * 2;
      // Only the first cell of a row has no leading space, so each line is 80 four-digit hex
      // groups separated by single spaces.
      std::snprintf(hex, sizeof hex, col ? " %02X%02X" : "%02X%02X", c[0], c[1]);
      out += hex;
    }
    out += '\n';
  }
  return out;
}

std::string dump_text(const Frame& frame) {
  std::string out;
  for (int row = 0; row < frame.rows; ++row) {
    // Only the character byte of each cell is converted; attributes are dropped.
    for (int col = 0; col < 80; ++col) out += cp437_utf8(frame.text[row * 160 + col * 2]);
    out += '\n';
  }
  return out;
}

std::string dump_dac(const Frame& frame) {
  std::string out;
  char line[32];
  for (int i = 0; i < 256; ++i) {
    std::snprintf(line, sizeof line, "%d %d %d\n", frame.dac[i][0], frame.dac[i][1],
                  frame.dac[i][2]);
    out += line;
  }
  return out;
}

std::string dump_state(const Frame& frame) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "mode %d\ncursor %d %d %s\nframes %lld\n", frame.mode,
                frame.cursor_col + 1, frame.cursor_row + 1,
                frame.cursor_visible ? "visible" : "hidden", static_cast<long long>(frame.number));
  std::string out = buf;
  // The colour and cell lines describe text modes only, so a mode-13h frame never prints them.
  if (frame.mode != MODE_VGA13) {
    if (!frame.blink_enabled) out += "colours ice\n";
    const int height = text_cell_height(frame);
    // The default height is 8 for 50 rows and 16 otherwise; for example, 25 rows with 8-dot cells
    // and height 16 prints "cells 8x16".
    if (frame.cell_width != 9 || height != (frame.rows == 50 ? 8 : 16)) {
      std::snprintf(buf, sizeof buf, "cells %dx%d\n", frame.cell_width == 8 ? 8 : 9, height);
      out += buf;
    }
  }
  if (frame.shape == SHAPE_4_3) out += "shape 4:3\n";
  if (frame.shape == SHAPE_SQUARE) out += "shape square\n";
  return out;
}

std::string vga_ppm(const Frame& frame) {
  std::string out = "P6\n320 200\n255\n";
  out.reserve(out.size() + 320 * 200 * 3);
  for (int i = 0; i < 320 * 200; ++i) {
    const unsigned char* c = frame.dac[frame.pixels[i]];
    // Components are scaled from 0-63 to 0-255 with rounding: 63 gives (16065+31)/63 = 255, and 32
    // gives (8160+31)/63 = 130.
    for (int k = 0; k < 3; ++k) out += static_cast<char>((c[k] * 255 + 31) / 63);
  }
  return out;
}

}  // namespace pc
