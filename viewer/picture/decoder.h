// The ANSI decoder: plays an art file into a picture buffer of 400 text rows of 80 columns, or,
// for a picture shown as drawn (--ice, --sauce), of the width and length its SAUCE record gives.
//
// The decoder works on bytes in memory, whole or in pieces; Read_ANSI_File and
// Read_ANSI_Picture are the thin layers on top that open the file, print the message when it
// cannot, and hand out the buffer.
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

// A picture as drawn may be up to 255 columns wide (SAUCE's TInfo1 is a 16-bit number, but no
// text screen or editor went past this) and 10,000 rows long: every picture of a modern pack
// fits, and the buffer stays bounded at 255 x 10,000 cells (5.1 MB, from a zeroed allocation
// of which only the rows written take memory).
constexpr int WIDE_COLUMNS = 255;
constexpr int LONG_ROWS = 10000;

// How a file is played into a picture.
struct AnsiLayout {
  int width = 80;                // columns, 1 to WIDE_COLUMNS: a line wraps after the last
  int rows = ANSI_ROWS;          // rows of the buffer, 2 to LONG_ROWS: the last ends the reading
  int down_limit = 200;          // the row at which B stops
  bool blink_attribute = false;  // SGR 5 and 25 set and clear bit 7 (AnsiPen)
};
// The layout of a long picture of `width` columns (clamped to 1..WIDE_COLUMNS): LONG_ROWS rows,
// B stopping on the last row it may write.
AnsiLayout long_layout(int width, bool blink_attribute);
// Bytes of a picture buffer of `layout`: rows x width cells of two bytes.
inline long picture_size(const AnsiLayout& layout) {
  return static_cast<long>(layout.rows) * layout.width * 2;
}

// A picture as drawn. Cell (x, y), counted from 1, is at ((y - 1) * width + x - 1) * 2.
struct AnsiPicture {
  int width = 0;                   // columns
  int rows = 0;                    // rows the buffer holds
  int lines = 0;                   // rows in use: the highest cursor row reached
  unsigned char* cells = nullptr;  // picture_size bytes from std::calloc; freed with std::free
};

// One decoding in progress: the picture it writes and where the reading stands between two
// pieces of the file.
struct AnsiDecoding {
  enum Step { FIRST_BYTE, NEXT_BYTE, ESCAPE, AFTER_CR, ENDED };
  unsigned char* picture = nullptr;
  AnsiLayout layout;
  long stride = ANSI_ROW_BYTES;  // bytes a row: width x 2
  AnsiCursor cur;
  AnsiPen pen;
  EscapeSequence seq;
  EscapeCollector collector;
  int lines = 0;
  Step step = FIRST_BYTE;
};

// Starts decoding into `picture` (ANSI_SIZE bytes), which is cleared to zero first.
void start_decoding(AnsiDecoding& d, unsigned char* picture);
// Starts decoding into `picture` with `layout` (sanitised: width 1..WIDE_COLUMNS, rows
// 2..LONG_ROWS, down_limit 1..rows). The picture must hold picture_size(layout) zero bytes.
void start_decoding(AnsiDecoding& d, unsigned char* picture, const AnsiLayout& layout);
// Decodes the next `size` bytes of the file. True once the decoding has ended (row 400
// reached, or the end mark 0x1A read) and wants no more bytes.
bool decode_bytes(AnsiDecoding& d, const unsigned char* bytes, size_t size);
// The file has ended; returns the rows in use, 0 to the layout's rows (400).
int16_t finish_decoding(AnsiDecoding& d);
// A whole file held in memory, decoded into `picture`; returns the rows in use.
int16_t decode_ansi(const unsigned char* bytes, size_t size, unsigned char* picture);

// Decodes `filename` (a DOS name in the current directory) into a new buffer.
// 0: decoded, `pic` set, the buffer belongs to the caller. 1: the file cannot be opened
// ("Cannot open %s for read" has been printed) or the buffer cannot be had; `pic` untouched.
int16_t Read_ANSI_File(const char* filename, ANSI* pic);
// The same with `layout`, into a new zeroed buffer of picture_size(layout) bytes.
int16_t Read_ANSI_Picture(const char* filename, const AnsiLayout& layout, AnsiPicture* pic);
