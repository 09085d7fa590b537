// The scrolling view: a decoded picture in a window of the text screen above a status row,
// moved with Up, Down, Page Up and Page Down until Escape (and, for a picture that follows its
// SAUCE record, wider and longer, with Left, Right, Home and End too). `openansi` is the entry
// through which the viewer shows one art file in whichever display the options choose.
#pragma once

#include <cstdint>

#include "decoder.h"

// Shows `filename` (empty: nothing to show). 0, or 3 when the name is empty and the paced
// replay was due (the caller must then not wait for a key).
int16_t openansi(const char* filename);
// Copies LINES_FROM_TOP_OF_SCREEN rows of the picture, from byte `offset` (taken as unsigned)
// on, to the top of the text screen.
void Redraw_ANSI(const unsigned char* ANSI, int16_t offset);
// The white-on-blue status row below the window.
void Display_Status_Bar();

// A picture that follows its SAUCE record (--sauce): copies the window of LINES_FROM_TOP_OF_SCREEN
// rows and 80 columns whose top left is picture row `top` and column `left` (from 0) to the top
// of the text screen; cells past the picture's edges are blank (character 0 on black).
void Redraw_Wide_ANSI(const AnsiPicture& pic, int top, int left);
// Its status row: the status words, the window's position "C<column> R<row>" ending in column
// 79, and, when `note` is not empty, the note in place of the scroll keys' words.
void Display_Position_Bar(int column, int row, const char* note);
