// The VGA overview: a whole decoded picture as 320x200 pixels in mode 13h, two pixels a cell,
// in up to four strips of 100 lines, with the shade characters drawn as mixed colours.
#pragma once

#include <cstdint>

#include "viewer/base/viewer_state.h"  // Palette, record, entry
// Text colour n is drawn with palette index color_table[0][n]; only the first row is used.
extern const unsigned char color_table[4][16];

// Decodes `filename`, draws it, waits for one key code and returns to 80x25 text. Draws
// nothing and keeps the mode when the file cannot be decoded.
void Display_ANSI_320x200(const char* filename);
// The same for a picture shown as drawn (--ice, --sauce; `look`): decoded with SGR 5 as bit 7
// (a bright background here), and at its record's width, of which the overview shows what fits:
// the first 80 columns of the first 400 rows.
void Display_Drawn_320x200(const char* filename);
// The two pixels of cell `x` (0-79) of picture line `y` (0-399).
void Draw_Char(int16_t x, int16_t y, unsigned char c, unsigned char a);
// Mode 13h with the shade colours made so far (or, before any, reads the table into Palette).
void Set_320x200();
// 80x25 colour text.
void Set_80x25();
// Writes all 256 entries of `palette` to the colour table; `num` does not limit anything.
void set_palette(const unsigned char* palette, int16_t num);
