// The VGA overview: a whole decoded picture as 320x200 pixels in mode 13h.
#include "vga_overview.h"

#include <cstdlib>

#include "as_drawn.h"
#include "decoder.h"
#include "platform/dos/conio.h"
#include "platform/pc/video.h"
#include "platform/machine/ports.h"

const unsigned char color_table[4][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
};

namespace {

constexpr int STRIP_LINES = 100;
constexpr int LAST_ENTRY = 255;

// DAC ports: 0x3C7 read index, 0x3C8 write index, 0x3C9 data (red, green, blue, advancing).
constexpr unsigned DAC_READ_INDEX = 0x3C7;
constexpr unsigned DAC_WRITE_INDEX = 0x3C8;
constexpr unsigned DAC_DATA = 0x3C9;

// The palette index of a shade cell: an existing entry for the key, a new mixed colour, or -1
// when all 239 entries are taken.
int shade_colour(unsigned char fg, unsigned char bg, unsigned char c) {
  for (int k = 17; k <= entry; ++k)
    if (record[k][0] == fg && record[k][1] == bg && record[k][2] == c) return k;
  if (entry >= LAST_ENTRY) return -1;
  ++entry;
  // The dark shade takes three quarters of the way from background to foreground, the medium
  // and the light shade both half; the quarter truncates toward zero.
  int weight = c == 0xB2 ? 3 : 2;
  for (int i = 0; i < 3; ++i) {
    int average = (Palette[3 * fg + i] - Palette[3 * bg + i]) / 4;
    Palette[3 * entry + i] = static_cast<unsigned char>(Palette[3 * bg + i] + weight * average);
  }
  record[entry][0] = fg;
  record[entry][1] = bg;
  record[entry][2] = c;
  set_palette(Palette, entry);
  return entry;
}

}  // namespace

void set_palette(const unsigned char* palette, int16_t /*num*/) {
  outportb(DAC_WRITE_INDEX, 0);
  for (int i = 0; i < 768; ++i) outportb(DAC_DATA, palette[i]);
}

void Set_320x200() {
  bios_set_mode(MODE_VGA13);
  if (entry > 16) {
    set_palette(Palette, entry);
  } else {
    outportb(DAC_READ_INDEX, 0);
    for (int i = 0; i < 768; ++i) Palette[i] = inportb(DAC_DATA);
  }
}

void Set_80x25() { bios_set_mode(MODE_TEXT80); }

void Draw_Char(int16_t x, int16_t y, unsigned char c, unsigned char a) {
  if (x < 0 || x >= 80 || y < 0 || y >= 4 * STRIP_LINES) return;
  int strip = y / STRIP_LINES, r = y % STRIP_LINES;
  int X = x + 80 * strip;
  int Y = mode == DISPLAY_320X200 ? 2 * r : r;
  unsigned char* scr = vga_memory;
  int offset = Y * VGA_WIDTH + X;
  unsigned char fg = color_table[0][a & 0x0F];
  unsigned char bg = color_table[0][a >> 4];  // the blink bit counts as a bright background
  unsigned char top, bottom;
  if (c == 0xDB) {
    top = bottom = fg;
  } else if (c == 0xDF) {
    top = fg;
    bottom = bg;
  } else if (c == 0xDC) {
    top = bg;
    bottom = fg;
  } else if (c >= 0xB0 && c <= 0xB2) {
    int k = shade_colour(fg, bg, c);
    top = bottom = static_cast<unsigned char>(k < 0 ? bg : k);
  } else if (c >= 0x30 && c <= 0x5D) {
    top = bottom = fg;
  } else if (c >= 0x5E && c <= 0x8A) {
    top = bg;
    bottom = fg;
  } else {
    top = bottom = bg;
  }
  scr[offset] = top;
  scr[offset + VGA_WIDTH] = bottom;
}

void Display_ANSI_320x200(const char* filename) {
  if (look.as_drawn) {
    Display_Drawn_320x200(filename);
    return;
  }
  ANSI Ansi;
  if (Read_ANSI_File(filename, &Ansi) == 1) return;
  Set_320x200();
  long coff = 0;
  for (int16_t cury = 0; cury < Ansi.lines; ++cury)
    for (int16_t curx = 0; curx < 80; ++curx, coff += 2)
      Draw_Char(curx, cury, Ansi.Ansi[coff], Ansi.Ansi[coff + 1]);
  getch();  // one code: the second code of an extended key stays for the caller
  Set_80x25();
  std::free(Ansi.Ansi);
}

void Display_Drawn_320x200(const char* filename) {
  AnsiPicture pic;
  if (Read_ANSI_Picture(filename, look_layout(), &pic) == 1) return;
  Set_320x200();
  // What fits: the first 80 columns of the first 400 rows; columns past a narrower picture's
  // edge are blank.
  const int lines = pic.lines < 4 * STRIP_LINES ? pic.lines : 4 * STRIP_LINES;
  const int columns = pic.width < 80 ? pic.width : 80;
  for (int16_t cury = 0; cury < lines; ++cury) {
    const unsigned char* row = pic.cells + static_cast<long>(cury) * pic.width * 2;
    for (int16_t curx = 0; curx < 80; ++curx)
      if (curx < columns)
        Draw_Char(curx, cury, row[curx * 2], row[curx * 2 + 1]);
      else
        Draw_Char(curx, cury, 0, 0);
  }
  getch();
  Set_80x25();
  std::free(pic.cells);
}
