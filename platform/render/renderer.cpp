// The VGA's pixel output: character generator, attribute controller and DAC.
#include "renderer.h"

#include "fonts.h"

namespace pc {

namespace {

constexpr int SCREEN_HEIGHT = 400;

// The line-graphics characters continue into the ninth dot column; all others leave it in the
// background colour.
bool extends_to_ninth_column(unsigned char ch) { return ch >= 0xC0 && ch <= 0xDF; }

// For each glyph row byte, nine masks (all ones where the dot is lit): the eight dots, then the
// ninth column as the eighth repeats it. Lets a cell row be drawn without branches.
struct DotMasks {
  uint32_t mask[256][9];
  DotMasks() {
    for (int bits = 0; bits < 256; ++bits) {
      for (int x = 0; x < 8; ++x) mask[bits][x] = (bits & (0x80 >> x)) ? 0xFFFFFFFFu : 0u;
      mask[bits][8] = mask[bits][7];
    }
  }
};
const DotMasks dot_masks;

// The ROM font of a row height.
const unsigned char* font_of_height(int cell_height) {
  switch (cell_height) {
    case 14: return &font_8x14[0][0];
    case 8: return &font_8x8[0][0];
    default: return &font_8x16[0][0];
  }
}

// Renders text rows [first_row, end_row) of `frame`; the other rows of `out` stay as they are.
void render_text(const Frame& frame, Image& out, int first_row, int end_row) {
  const int rows = frame.rows == 50 ? 50 : 25;
  const int cell_height = text_cell_height(frame);
  const int cell_width = frame.cell_width == 8 ? 8 : 9;
  const int width = 80 * cell_width;
  const unsigned char* font = font_of_height(cell_height);
  uint32_t colour[16];
  for (int i = 0; i < 16; ++i) colour[i] = dac_colour(frame.dac[frame.attr_palette[i]]);

  out.width = width;
  out.height = rows * cell_height;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);

  const bool cursor_on = frame.cursor_visible && frame.cursor_blink_visible &&
                         frame.cursor_col >= 0 && frame.cursor_col < 80 && frame.cursor_row >= 0 &&
                         frame.cursor_row < rows;
  // The BIOS's normal cursor: the two scan lines above the last of the cell (13-14 of 16,
  // 11-12 of 14, 6-7 of 8).
  const int cursor_first = cell_height - 3 + (cell_height == 8 ? 1 : 0);
  const int cursor_last = cursor_first + 1;

  if (first_row < 0) first_row = 0;
  if (end_row > rows) end_row = rows;
  for (int row = first_row; row < end_row; ++row) {
    for (int col = 0; col < 80; ++col) {
      const unsigned char ch = frame.text[row * 160 + col * 2];
      const unsigned char attr = frame.text[row * 160 + col * 2 + 1];
      const uint32_t bg = colour[text_background(frame, attr)];
      const uint32_t fg =
          (text_blinks(frame, attr) && !frame.blink_visible) ? bg : colour[attr & 15];
      const unsigned char* glyph = font + ch * cell_height;
      const bool ninth = extends_to_ninth_column(ch);
      const bool cursor_here = cursor_on && row == frame.cursor_row && col == frame.cursor_col;
      uint32_t* dot =
          &out.pixels[static_cast<size_t>(row) * cell_height * width + col * cell_width];
      for (int line = 0; line < cell_height; ++line, dot += width) {
        if (cursor_here && line >= cursor_first && line <= cursor_last) {
          const uint32_t c = colour[attr & 15];
          for (int x = 0; x < cell_width; ++x) dot[x] = c;
          continue;
        }
        const uint32_t* m = dot_masks.mask[glyph[line]];
        const uint32_t diff = fg ^ bg;
        for (int x = 0; x < 8; ++x) dot[x] = bg ^ (diff & m[x]);
        if (cell_width == 9) dot[8] = ninth ? bg ^ (diff & m[8]) : bg;
      }
    }
  }
}

void render_vga13(const Frame& frame, Image& out) {
  uint32_t colour[256];
  for (int i = 0; i < 256; ++i) colour[i] = dac_colour(frame.dac[i]);
  out.width = 640;
  out.height = SCREEN_HEIGHT;
  out.pixels.resize(static_cast<size_t>(640) * SCREEN_HEIGHT);
  for (int y = 0; y < 200; ++y) {
    const unsigned char* src = frame.pixels + y * 320;
    uint32_t* top = &out.pixels[static_cast<size_t>(y) * 2 * 640];
    uint32_t* bottom = top + 640;
    for (int x = 0; x < 320; ++x) {
      const uint32_t c = colour[src[x]];
      top[2 * x] = top[2 * x + 1] = bottom[2 * x] = bottom[2 * x + 1] = c;
    }
  }
}

}  // namespace

uint32_t dac_colour(const unsigned char rgb[3]) {
  auto eight = [](unsigned char v) -> uint32_t {
    v &= 63;
    return static_cast<uint32_t>((v << 2) | (v >> 4));
  };
  return 0xFF000000u | eight(rgb[0]) << 16 | eight(rgb[1]) << 8 | eight(rgb[2]);
}

void render_frame(const Frame& frame, Image& out) {
  if (frame.mode == MODE_VGA13)
    render_vga13(frame, out);
  else
    render_text(frame, out, 0, 50);
}

void render_text_rows(const Frame& frame, Image& out, int first_row, int end_row) {
  render_text(frame, out, first_row, end_row);
}

}  // namespace pc
