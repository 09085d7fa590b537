// The ANSI decoder: plays an art file into a picture buffer of 400 text rows.
//
// The decoder works on bytes in memory, whole or in pieces; Read_ANSI_File is the thin layer on
// top that opens the file, prints the message when it cannot, and hands out the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "escape_grammar.h"

constexpr int ANSI_ROWS = 400;
constexpr int ANSI_ROW_BYTES = 160;                     // 80 cells of character, attribute
constexpr long ANSI_SIZE = ANSI_ROWS * ANSI_ROW_BYTES;  // 64,000 bytes: the decoder's `size`

// A decoded picture. Cell (x, y), counted from 1, is at cell_offset(x, y) of `Ansi`.
struct ANSI {
  int16_t lines;        // rows in use: the highest cursor row reached, 0 to 400
  unsigned char* Ansi;  // 64,000 bytes from std::malloc; the caller frees it with std::free
};

// One decoding in progress: the picture it writes and where the reading stands between two
// pieces of the file.
struct AnsiDecoding {
  enum Step { FIRST_BYTE, NEXT_BYTE, ESCAPE, AFTER_CR, ENDED };
  unsigned char* picture = nullptr;
  AnsiCursor cur;
  AnsiPen pen;
  EscapeSequence seq;
  EscapeCollector collector;
  int lines = 0;
  Step step = FIRST_BYTE;
};

// Starts decoding into `picture` (ANSI_SIZE bytes), which is cleared to zero first.
void start_decoding(AnsiDecoding& d, unsigned char* picture);
// Decodes the next `size` bytes of the file. True once the decoding has ended (row 400
// reached, or the end mark 0x1A read) and wants no more bytes.
bool decode_bytes(AnsiDecoding& d, const unsigned char* bytes, size_t size);
// The file has ended; returns the rows in use, 0 to 400.
int16_t finish_decoding(AnsiDecoding& d);
// A whole file held in memory, decoded into `picture`; returns the rows in use.
int16_t decode_ansi(const unsigned char* bytes, size_t size, unsigned char* picture);

// Decodes `filename` (a DOS name in the current directory) into a new buffer.
// 0: decoded, `pic` set, the buffer belongs to the caller. 1: the file cannot be opened
// ("Cannot open %s for read" has been printed) or the buffer cannot be had; `pic` untouched.
int16_t Read_ANSI_File(const char* filename, ANSI* pic);
