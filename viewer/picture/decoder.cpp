// The ANSI decoder: plays an art file into a picture buffer of 400 text rows.
#include "decoder.h"

#include <cstdlib>
#include <cstring>

#include "escape_grammar.h"
#include "open_message.h"
#include "platform/dosfiles.h"

namespace {

constexpr int ESC = 0x1B;
constexpr int CR = 0x0D;
constexpr int END_OF_TEXT = 0x1A;  // in front of a SAUCE record

// Cell (x, y) of the picture; the cursor is bounded to columns 1-80 and rows 1-399 whenever
// a cell is written, so this stays inside the 64,000 bytes.
unsigned char* cell(unsigned char* picture, int x, int y) {
  return picture + (y - 1) * ANSI_ROW_BYTES + (x - 1) * 2;
}

// `cells` cells from `from` on become a space on `attribute`: one row is built, then copied.
void fill_blank(unsigned char* from, long cells, unsigned char attribute) {
  unsigned char row[ANSI_ROW_BYTES];
  for (int i = 0; i < ANSI_ROW_BYTES; i += 2) {
    row[i] = 0x20;
    row[i + 1] = attribute;
  }
  for (long done = 0; done < cells; done += ANSI_ROW_BYTES / 2) {
    long n = cells - done < ANSI_ROW_BYTES / 2 ? cells - done : ANSI_ROW_BYTES / 2;
    std::memcpy(from + done * 2, row, static_cast<size_t>(n) * 2);
  }
}

}  // namespace

int16_t Read_ANSI_File(const char* filename, ANSI* pic) {
  FILE* fp = dos_fopen(filename, "rb");
  if (!fp) {
    print_cannot_open(filename);
    return 1;
  }
  auto* picture = static_cast<unsigned char*>(std::malloc(ANSI_SIZE));
  if (!picture) {
    std::fclose(fp);
    return 1;
  }
  std::memset(picture, 0, ANSI_SIZE);

  AnsiCursor cur;
  AnsiPen pen;
  EscapeSequence seq;
  int lines = 0;

  // The end of the file is the stream's EOF (which also ends the reading on a read error);
  // the byte 0xFF is an ordinary character.
  int ch = std::fgetc(fp);
  while (ch != EOF) {
    if (ch == ESC) {
      read_escape_sequence(fp, seq);
      if (!move_cursor(seq, cur, ANSI_ROWS)) {
        switch (seq.letter) {
          case 'B':
            cur.y += escape_count(seq);
            if (cur.y > 200) cur.y = 200;
            bound_cursor(cur, ANSI_ROWS);
            break;
          case 'J':
            if (seq.curval > 0 && seq.values[0] == 2) {
              fill_blank(picture, ANSI_SIZE / 2, pen.current_attribute);
              cur.x = cur.y = 1;
            }
            break;
          case 'K':
            fill_blank(cell(picture, cur.x, cur.y), 81 - cur.x, pen.current_attribute);
            break;
          case 'm': apply_attributes(seq, pen); break;
          default: break;  // no command, or cut off by the end of the file
        }
      }
    } else if (ch == CR) {
      std::fgetc(fp);  // the LF, whatever it is
      ++cur.y;
      cur.x = 1;
    } else {
      unsigned char* c = cell(picture, cur.x, cur.y);
      c[0] = static_cast<unsigned char>(ch);
      c[1] = pen.current_attribute;
      if (++cur.x > 80) {
        cur.x = 1;
        ++cur.y;
      }
    }
    if (cur.y > lines) lines = cur.y;
    if (cur.y >= ANSI_ROWS) break;
    ch = std::fgetc(fp);
    if (ch == END_OF_TEXT) break;
  }
  std::fclose(fp);

  pic->lines = static_cast<int16_t>(lines > ANSI_ROWS ? ANSI_ROWS : lines);
  pic->Ansi = picture;
  return 0;
}
