// The VGA's CP437 text fonts, 8 dots wide (the top bit of a row is the left dot). Generated at
// build time by tools/fontconv from console-data: default8x16 for 80 x 25, and for 80 x 50
// cp865-8x8 with the three glyphs where code page 865 differs from 437 taken from cp850-8x8.
#pragma once

namespace pc {

extern const unsigned char font_8x16[256][16];
extern const unsigned char font_8x8[256][8];

}  // namespace pc
