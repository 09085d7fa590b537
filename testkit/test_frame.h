// A frame of the emulated card that a test owns: text, pixels, DAC and cursor, with the
// power-on DAC and attribute mapping.
#pragma once

#include <cstring>

#include "platform/machine/backend.h"
#include "platform/pc/video.h"

namespace termtest {

struct TestFrame {
  unsigned char text[8000];
  unsigned char pixels[320 * 200] = {};
  unsigned char dac[256][3];
  unsigned char attr[16];
  int mode = 3, rows = 25;
  int cursor_col = 0, cursor_row = 0;
  bool cursor_visible = false;
  bool blink = true;          // the blink phase: blinking characters and the cursor shown
  bool blink_enabled = true;  // false: attribute bit 7 is a bright background (iCE colours)

  TestFrame() {
    for (int i = 0; i < 8000; i += 2) text[i] = ' ', text[i + 1] = 0x07;
    std::memcpy(dac, text_default_dac(), sizeof dac);
    std::memcpy(attr, attr_palette, sizeof attr);
  }
  void set_mode(int m) {
    mode = m;
    rows = m == MODE_TEXT80X50 ? 50 : 25;
    std::memcpy(dac, m == MODE_VGA13 ? vga13_default_dac() : text_default_dac(), sizeof dac);
  }
  unsigned char* cell(int x, int y) { return text + y * 160 + x * 2; }  // from 0
  void put(int x, int y, unsigned char ch, unsigned char a) {
    cell(x, y)[0] = ch;
    cell(x, y)[1] = a;
  }
  pc::Frame frame() const {
    pc::Frame f;
    f.mode = mode;
    f.rows = rows;
    f.text = text;
    f.pixels = pixels;
    f.dac = dac;
    f.attr_palette = attr;
    f.cursor_col = cursor_col;
    f.cursor_row = cursor_row;
    f.cursor_visible = cursor_visible;
    f.blink_visible = f.cursor_blink_visible = blink;
    f.blink_enabled = blink_enabled;
    return f;
  }
};

}  // namespace termtest
