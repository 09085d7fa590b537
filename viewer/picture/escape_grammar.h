// The ANSI escape grammar shared by the decoder (into a picture) and the paced replay (onto the
// screen): parameter collection, the number conversion, the colour attributes, the cursor
// commands that act alike on both, and the one rule that keeps a cursor inside its surface.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int ESCAPE_PARAMETERS = 10;  // `values`
constexpr int PARAMETER_TEXT = 20;     // `string`: 19 characters and the NUL

// One escape sequence as read from the file.
struct EscapeSequence {
  int16_t values[ESCAPE_PARAMETERS] = {};  // kept from sequence to sequence, never cleared
  int16_t curval = 0;                      // parameters stored in `values`
  int letter = 0;                          // the letter that ended it; 0 when the file ended
};

// The cursor of one decoding or replay, columns and rows counted from 1.
struct AnsiCursor {
  int x = 1, y = 1;
  int saved_x = 1, saved_y = 1;
};

// The drawing state that `m` changes.
struct AnsiPen {
  unsigned char current_attribute = 0x0F;  // bright white on black
  unsigned char BoldFlag = 0;
  // Pictures shown as drawn (--ice, --sauce): 5 sets attribute bit 7 (blink, or with blinking
  // off a bright background), 25 clears it, and 40-47 keep it. Otherwise 5 and 25 are ignored
  // and 40-47 clear bit 7.
  bool blink_attribute = false;
};

// The DOS library's atoi: optional white space, an optional sign, decimal digits up to the
// first other character (0 when there are none), the value cut to 16 bits.
int16_t ansi_atoi(const char* text);

// The rest of a sequence whose ESC has just been read: the next byte is dropped unseen
// (normally '['), then parameters are collected up to a letter. ';' ends a parameter; every
// other byte joins its text. Text past 19 characters and parameters past the tenth are read and
// dropped. A sequence cut off by the end of the file does nothing (its letter stays 0).
//
// The collector takes the bytes one at a time, so that a sequence may arrive in pieces.
struct EscapeCollector {
  char string[PARAMETER_TEXT];  // the text of the parameter being read
  int spos = 0;
  bool bracket_dropped = false;
};
// Starts a sequence: no parameters, no letter yet.
void begin_escape(EscapeCollector& col, EscapeSequence& seq);
// Takes the next byte; true when it ended the sequence (seq.letter is set).
bool collect_escape(EscapeCollector& col, EscapeSequence& seq, unsigned char c);
// The same for a stream: reads up to the letter or the end of the file.
void read_escape_sequence(FILE* fp, EscapeSequence& seq);

// *count* of A, B, C, D: the first parameter, or 1 when there is none.
inline int escape_count(const EscapeSequence& seq) { return seq.curval ? seq.values[0] : 1; }

// `m`: applies each parameter in turn to the pen.
void apply_attributes(const EscapeSequence& seq, AnsiPen& pen);

// The bounding rule, the same for the picture and the screen: a column outside 1..last_column
// (80, or the width of a picture as drawn) is taken to the nearer edge, and so is a row outside
// 1..last_row. The decoder's last row is 400 (or the bound of a long picture), the row that
// ends its reading; the replay's is the bottom screen row.
inline void bound_cursor(AnsiCursor& cur, int last_row, int last_column = 80) {
  if (cur.x < 1) cur.x = 1;
  if (cur.x > last_column) cur.x = last_column;
  if (cur.y < 1) cur.y = 1;
  if (cur.y > last_row) cur.y = last_row;
}

// A, C, D, H, f, s and u, which move the cursor the same way on both surfaces; the result is
// bounded to `last_row` and `last_column`. Returns false for any other letter.
bool move_cursor(const EscapeSequence& seq, AnsiCursor& cur, int last_row, int last_column = 80);
