// The ANSI decoder: plays an art file into a picture buffer of 400 text rows.
#pragma once

#include <cstdint>

constexpr int ANSI_ROWS = 400;
constexpr int ANSI_ROW_BYTES = 160;                     // 80 cells of character, attribute
constexpr long ANSI_SIZE = ANSI_ROWS * ANSI_ROW_BYTES;  // 64,000 bytes: the decoder's `size`

// A decoded picture. Cell (x, y), counted from 1, is at (y - 1) * 160 + (x - 1) * 2 of `Ansi`.
struct ANSI {
  int16_t lines;        // rows in use: the highest cursor row reached, 0 to 400
  unsigned char* Ansi;  // 64,000 bytes from std::malloc; the caller frees it with std::free
};

// Decodes `filename` (a DOS name in the current directory) into a new buffer.
// 0: decoded, `pic` set, the buffer belongs to the caller. 1: the file cannot be opened
// ("Cannot open %s for read" has been printed) or the buffer cannot be had; `pic` untouched.
int16_t Read_ANSI_File(const char* filename, ANSI* pic);
