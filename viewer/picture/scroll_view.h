// The scrolling view: a decoded picture in a window of the text screen above a status row,
// moved with Up, Down, Page Up and Page Down until Escape. `openansi` is the entry through
// which the viewer shows one art file in whichever display the options choose.
#pragma once

#include <cstdint>

// Shows `filename` (empty: nothing to show). 0, or 3 when the name is empty and the paced
// replay was due (the caller must then not wait for a key).
int16_t openansi(const char* filename);
// Copies LINES_FROM_TOP_OF_SCREEN rows of the picture, from byte `offset` (taken as unsigned)
// on, to the top of the text screen.
void Redraw_ANSI(const unsigned char* ANSI, int16_t offset);
// The white-on-blue status row below the window.
void Display_Status_Bar();
