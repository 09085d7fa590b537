// The ANSI decoder: plays an art file into a picture buffer of 400 text rows.
#include "decoder.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "open_message.h"
#include "platform/dos/dosfiles.h"
#include "platform/pc/video.h"

namespace {

constexpr int ESC = 0x1B;
constexpr int CR = 0x0D;
constexpr int END_OF_TEXT = 0x1A;  // in front of a SAUCE record

// Cell (x, y) of the picture; the cursor is bounded to columns 1-80 and rows 1-399 whenever
// a cell is written, so this stays inside the 64,000 bytes.
unsigned char* cell(unsigned char* picture, int x, int y) { return picture + cell_offset(x, y); }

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

// A complete escape sequence acts on the picture.
void run_sequence(AnsiDecoding& d) {
  AnsiCursor& cur = d.cur;
  const EscapeSequence& seq = d.seq;
  if (move_cursor(seq, cur, ANSI_ROWS)) return;
  switch (seq.letter) {
    case 'B':
      cur.y += escape_count(seq);
      if (cur.y > 200) cur.y = 200;
      bound_cursor(cur, ANSI_ROWS);
      break;
    case 'J':
      if (seq.curval > 0 && seq.values[0] == 2) {
        fill_blank(d.picture, ANSI_SIZE / 2, d.pen.current_attribute);
        cur.x = cur.y = 1;
      }
      break;
    case 'K': fill_blank(cell(d.picture, cur.x, cur.y), 81 - cur.x, d.pen.current_attribute); break;
    case 'm': apply_attributes(seq, d.pen); break;
    default: break;  // no command
  }
}

// After each character, line end or sequence: the rows in use, and the end at row 400. The
// next byte is read as a new item, and an end mark there ends the decoding.
void item_done(AnsiDecoding& d) {
  if (d.cur.y > d.lines) d.lines = d.cur.y;
  d.step = d.cur.y >= ANSI_ROWS ? AnsiDecoding::ENDED : AnsiDecoding::NEXT_BYTE;
}

// The bytes that are not drawn as characters when they start an item.
constexpr std::array<bool, 256> NOT_DRAWN = [] {
  std::array<bool, 256> t{};
  t[ESC] = t[CR] = t[END_OF_TEXT] = true;
  return t;
}();

// Draws bytes[i] and the characters after it up to the next byte that is not drawn, the end of
// the bytes or row 400; returns the index after the last one drawn. A run of text is most of
// any picture, so it is drawn in one tight loop rather than one item at a time.
size_t draw_run(AnsiDecoding& d, const unsigned char* bytes, size_t i, size_t size) {
  unsigned char* picture = d.picture;
  const unsigned char attribute = d.pen.current_attribute;
  int x = d.cur.x, y = d.cur.y;
  // The first byte is drawn whatever it is (a file may start with the end mark).
  do {
    unsigned char* c = picture + cell_offset(x, y);
    c[0] = bytes[i++];
    c[1] = attribute;
    if (++x > 80) {
      x = 1;
      if (++y >= ANSI_ROWS) break;
    }
  } while (i < size && !NOT_DRAWN[bytes[i]]);
  d.cur.x = x;
  d.cur.y = y;
  item_done(d);
  return i;
}

}  // namespace

void start_decoding(AnsiDecoding& d, unsigned char* picture) {
  d = AnsiDecoding{};
  d.picture = picture;
  std::memset(picture, 0, ANSI_SIZE);
}

bool decode_bytes(AnsiDecoding& d, const unsigned char* bytes, size_t size) {
  size_t i = 0;
  while (i < size && d.step != AnsiDecoding::ENDED) {
    const unsigned char ch = bytes[i++];
    switch (d.step) {
      case AnsiDecoding::NEXT_BYTE:
        if (ch == END_OF_TEXT) {
          d.step = AnsiDecoding::ENDED;
          break;
        }
        [[fallthrough]];
      case AnsiDecoding::FIRST_BYTE:  // the first byte is read as a character even when 0x1A
        if (ch == ESC) {
          begin_escape(d.collector, d.seq);
          d.step = AnsiDecoding::ESCAPE;
        } else if (ch == CR) {
          d.step = AnsiDecoding::AFTER_CR;
        } else {
          i = draw_run(d, bytes, i - 1, size);
        }
        break;
      case AnsiDecoding::ESCAPE:
        if (collect_escape(d.collector, d.seq, ch)) {
          run_sequence(d);
          item_done(d);
        }
        break;
      case AnsiDecoding::AFTER_CR:  // the LF, whatever it is
        ++d.cur.y;
        d.cur.x = 1;
        item_done(d);
        break;
      case AnsiDecoding::ENDED: break;
    }
  }
  return d.step == AnsiDecoding::ENDED;
}

int16_t finish_decoding(AnsiDecoding& d) {
  // A line end cut off before its LF still ends the line; a sequence cut off does nothing.
  if (d.step == AnsiDecoding::AFTER_CR) {
    ++d.cur.y;
    d.cur.x = 1;
    item_done(d);
  }
  d.step = AnsiDecoding::ENDED;
  return static_cast<int16_t>(d.lines > ANSI_ROWS ? ANSI_ROWS : d.lines);
}

int16_t decode_ansi(const unsigned char* bytes, size_t size, unsigned char* picture) {
  AnsiDecoding d;
  start_decoding(d, picture);
  decode_bytes(d, bytes, size);
  return finish_decoding(d);
}

// --- The file layer ------------------------------------------------------------------------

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
  // The file is read in pieces as far as the decoding wants it (a read error ends it as the
  // end of the file does), so that a long file never has to fit in memory.
  AnsiDecoding d;
  start_decoding(d, picture);
  unsigned char piece[4096];
  for (;;) {
    size_t n = std::fread(piece, 1, sizeof piece, fp);
    if (n == 0 || decode_bytes(d, piece, n)) break;
  }
  std::fclose(fp);
  pic->lines = finish_decoding(d);
  pic->Ansi = picture;
  return 0;
}
