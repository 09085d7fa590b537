// Turns a frame of the emulated VGA into the dots a VGA monitor showed: 80 x 25 text as
// 720 x 400 dots (9 x 16 cells), 80 x 50 as 720 x 400 (9 x 8 cells), mode 13h as 320 x 200
// with every pixel doubled in both directions (640 x 400). Text in 8-dot cells is 640 dots
// wide, and a row is as high as the font loaded (25 rows of the EGA's 8x14 are 350 lines).
// Pure: no window needed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine/backend.h"

namespace pc {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // row after row, 0xAARRGGBB (SDL_PIXELFORMAT_ARGB8888)
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The 8-bit colour of a 6-bit DAC entry, opaque: 0 -> 0x00, 42 -> 0xAA, 63 -> 0xFF.
uint32_t dac_colour(const unsigned char rgb[3]);

// Renders `frame` into `out` (resized as needed). Text colours go through attr_palette and the
// DAC, mode-13h pixels through the DAC. Attribute bit 7 is blink: such a character shows in
// its background colour (bits 4-6) while frame.blink_visible is false; with blinking off
// (frame.blink_enabled false) it is the background's bright bit instead. The cursor is an
// underline on scan lines 13-14 of a 16-line cell (11-12 of 14, 6-7 of 8) in the cell's
// foreground colour, shown when cursor_visible and cursor_blink_visible.
void render_frame(const Frame& frame, Image& out);

// Renders only the text rows [first_row, end_row) of `frame` into `out`, which must hold a
// picture render_frame made of a text frame of the same mode, rows and cell size: the other
// rows stay as they are. A backend that redraws only what changed uses it for the rows whose
// cells, blink phase or cursor changed; the result is dot for dot what render_frame gives.
void render_text_rows(const Frame& frame, Image& out, int first_row, int end_row);

}  // namespace pc
