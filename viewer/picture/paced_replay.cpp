// The paced replay: an art file played byte by byte straight onto the text screen.
#include "paced_replay.h"

#include "escape_grammar.h"
#include "open_message.h"
#include "platform/dos/conio.h"
#include "platform/dos/dosfiles.h"
#include "platform/pc/video.h"
#include "viewer/assets/screens.h"
#include "viewer/base/screen_primitives.h"
#include "viewer/base/viewer_state.h"

namespace {

constexpr int ESC = 0x1B;
constexpr int CR = 0x0D;
constexpr int END_OF_TEXT = 0x1A;
constexpr int CLEARED_BYTES = 32000;  // ESC[2J clears this much of text memory

// The rows of text memory: a bottom row below them could not be written.
constexpr int TEXT_MEMORY_ROWS = TEXT_MEMORY_SIZE / 160;

// Rows 2..R move up one row; row R becomes blank (character 0 on black).
void scroll_one_row(int bottom) {
  movetext(1, 2, 80, bottom, 1, 1);
  puttext(1, bottom, 80, bottom, CRAP);
}

}  // namespace

int16_t Show_ANSI_File(const char* filename, ANSI* /*pic*/) {
  AnsiCursor cur;
  AnsiPen pen;
  pen.blink_attribute = look.as_drawn;  // --ice, --sauce: SGR 5 gives attribute bit 7
  EscapeSequence seq;
  int bottom = LINES_FROM_TOP_OF_SCREEN + 1;  // R: 25, or 50 in the 80x50 mode
  if (bottom > TEXT_MEMORY_ROWS) bottom = TEXT_MEMORY_ROWS;

  if (mode == DISPLAY_50_LINES) {
    puttext(1, 25, 80, 50, CRAP);
    setcursor();
  }

  FILE* fp = dos_fopen(filename, "rb");
  if (!fp) {
    print_cannot_open(filename);
    return 1;
  }

  int ch = std::fgetc(fp);
  while (ch != EOF) {
    if (ch == ESC) {
      read_escape_sequence(fp, seq);
      if (!move_cursor(seq, cur, bottom)) {
        switch (seq.letter) {
          case 'B':
            cur.y += escape_count(seq);
            if (cur.y > bottom) {
              // One row, however far the cursor went, and without a retrace wait.
              cur.y = bottom;
              scroll_one_row(bottom);
            }
            bound_cursor(cur, bottom);
            break;
          case 'J':
            if (seq.curval > 0 && seq.values[0] == 2) {
              for (int i = 0; i < CLEARED_BYTES; i += 2) {
                text_memory[i] = 0x20;
                text_memory[i + 1] = pen.current_attribute;
              }
              cur.x = cur.y = 1;
            }
            break;
          case 'K':
            for (int x = cur.x; x <= 80; ++x) {
              unsigned char* c = text_cell(x, cur.y);
              c[0] = 0x20;
              c[1] = pen.current_attribute;
            }
            break;
          case 'm': apply_attributes(seq, pen); break;
          default: break;  // no command, or cut off by the end of the file
        }
      }
    } else if (ch == CR) {
      std::fgetc(fp);  // the LF, whatever it is
      if (++cur.y > bottom) {
        cur.y = bottom;
        if (smoothoption) retrace();
        scroll_one_row(bottom);
      }
      cur.x = 1;
    } else {
      if (DELAY > 0) delay(static_cast<unsigned>(DELAY));
      unsigned char* c = text_cell(cur.x, cur.y);
      c[0] = static_cast<unsigned char>(ch);
      c[1] = pen.current_attribute;
      if (++cur.x > 80) {
        cur.x = 1;
        // The scroll comes as soon as the bottom row's last column is written.
        if (++cur.y > bottom) {
          cur.y = bottom;
          if (smoothoption) retrace();
          scroll_one_row(bottom);
        }
      }
    }
    ch = std::fgetc(fp);
    if (ch == END_OF_TEXT) break;
  }
  std::fclose(fp);
  return 0;
}
