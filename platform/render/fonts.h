// The VGA's CP437 text fonts, 8 dots wide (the top bit of a row is the left dot). Generated at
// build time by tools/fontconv from the Ultimate Oldschool PC Font Pack (VileR, CC BY-SA 4.0):
// the IBM VGA 8x16 for 80 x 25 and the IBM BIOS 8x8, which the VGA BIOS also uses, for 80 x 50;
// and the IBM EGA 8x14, which a picture may ask for (25 rows of 350 lines).
#pragma once

namespace pc {

extern const unsigned char font_8x16[256][16];
extern const unsigned char font_8x14[256][14];
extern const unsigned char font_8x8[256][8];

}  // namespace pc
