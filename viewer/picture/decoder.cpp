// The ANSI decoder: plays an art file into a picture buffer of 400 text rows, or of the width
// and length of a picture shown as drawn.
#include "decoder.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "open_message.h"
#include "platform/dos/dosfiles.h"

namespace {

constexpr int ESC = 0x1B;
constexpr int CR = 0x0D;
constexpr int END_OF_TEXT = 0x1A;  // in front of a SAUCE record

// Cell (x, y) of the picture; the cursor is bounded to columns 1..width and rows 1..rows - 1
// whenever a cell is written, so this stays inside the buffer.
unsigned char* cell(const AnsiDecoding& d, int x, int y) {
  return d.picture + (y - 1) * d.stride + (x - 1) * 2L;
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

// A complete escape sequence acts on the picture.
void run_sequence(AnsiDecoding& d) {
  AnsiCursor& cur = d.cur;
  const EscapeSequence& seq = d.seq;
  const AnsiLayout& layout = d.layout;
  if (move_cursor(seq, cur, layout.rows, layout.width)) return;
  switch (seq.letter) {
    case 'B':
      cur.y += escape_count(seq);
      if (cur.y > layout.down_limit) cur.y = layout.down_limit;
      bound_cursor(cur, layout.rows, layout.width);
      break;
    case 'J':
      if (seq.curval > 0 && seq.values[0] == 2) {
        fill_blank(d.picture, picture_size(layout) / 2, d.pen.current_attribute);
        cur.x = cur.y = 1;
      }
      break;
    case 'K':
      fill_blank(cell(d, cur.x, cur.y), layout.width + 1 - cur.x, d.pen.current_attribute);
      break;
    case 'm': apply_attributes(seq, d.pen); break;
    default: break;  // no command
  }
}

// After each character, line end or sequence: the rows in use, and the end at row 400. The
// next byte is read as a new item, and an end mark there ends the decoding.
void item_done(AnsiDecoding& d) {
  if (d.cur.y > d.lines) d.lines = d.cur.y;
  d.step = d.cur.y >= d.layout.rows ? AnsiDecoding::ENDED : AnsiDecoding::NEXT_BYTE;
}

// The bytes that are not drawn as characters when they start an item.
constexpr std::array<bool, 256> NOT_DRAWN = [] {
  std::array<bool, 256> t{};
  t[ESC] = t[CR] = t[END_OF_TEXT] = true;
  return t;
}();

// Draws bytes[i] and the characters after it up to the next byte that is not drawn, the end of
// the bytes or the last row; returns the index after the last one drawn. A run of text is most
// of any picture, so it is drawn in one tight loop rather than one item at a time.
size_t draw_run(AnsiDecoding& d, const unsigned char* bytes, size_t i, size_t size) {
  const unsigned char attribute = d.pen.current_attribute;
  const int width = d.layout.width, rows = d.layout.rows;
  int x = d.cur.x, y = d.cur.y;
  unsigned char* c = cell(d, x, y);
  // The first byte is drawn whatever it is (a file may start with the end mark).
  do {
    c[0] = bytes[i++];
    c[1] = attribute;
    c += 2;
    if (++x > width) {
      x = 1;
      if (++y >= rows) break;
    }
  } while (i < size && !NOT_DRAWN[bytes[i]]);
  d.cur.x = x;
  d.cur.y = y;
  item_done(d);
  return i;
}

}  // namespace

AnsiLayout long_layout(int width, bool blink_attribute) {
  AnsiLayout layout;
  layout.width = width < 1 ? 1 : width > WIDE_COLUMNS ? WIDE_COLUMNS : width;
  layout.rows = LONG_ROWS;
  layout.down_limit = LONG_ROWS - 1;
  layout.blink_attribute = blink_attribute;
  return layout;
}

void start_decoding(AnsiDecoding& d, unsigned char* picture) {
  std::memset(picture, 0, ANSI_SIZE);
  start_decoding(d, picture, AnsiLayout{});
}

void start_decoding(AnsiDecoding& d, unsigned char* picture, const AnsiLayout& layout) {
  d = AnsiDecoding{};
  d.picture = picture;
  d.layout = layout;
  AnsiLayout& l = d.layout;
  if (l.width < 1) l.width = 1;
  if (l.width > WIDE_COLUMNS) l.width = WIDE_COLUMNS;
  if (l.rows < 2) l.rows = 2;
  if (l.rows > LONG_ROWS) l.rows = LONG_ROWS;
  if (l.down_limit < 1) l.down_limit = 1;
  if (l.down_limit > l.rows) l.down_limit = l.rows;
  d.stride = l.width * 2L;
  d.pen.blink_attribute = l.blink_attribute;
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
  return static_cast<int16_t>(d.lines > d.layout.rows ? d.layout.rows : d.lines);
}

int16_t decode_ansi(const unsigned char* bytes, size_t size, unsigned char* picture) {
  AnsiDecoding d;
  start_decoding(d, picture);
  decode_bytes(d, bytes, size);
  return finish_decoding(d);
}

// --- The file layer ------------------------------------------------------------------------

namespace {

// Plays the open file into a started decoding and closes it. The file is read in pieces as far
// as the decoding wants it (a read error ends it as the end of the file does), so that a long
// file never has to fit in memory.
int16_t decode_file(FILE* fp, AnsiDecoding& d) {
  unsigned char piece[4096];
  for (;;) {
    size_t n = std::fread(piece, 1, sizeof piece, fp);
    if (n == 0 || decode_bytes(d, piece, n)) break;
  }
  std::fclose(fp);
  return finish_decoding(d);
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
  AnsiDecoding d;
  start_decoding(d, picture);
  pic->lines = decode_file(fp, d);
  pic->Ansi = picture;
  return 0;
}

int16_t Read_ANSI_Picture(const char* filename, const AnsiLayout& layout, AnsiPicture* pic) {
  FILE* fp = dos_fopen(filename, "rb");
  if (!fp) {
    print_cannot_open(filename);
    return 1;
  }
  AnsiDecoding d;
  // The layout as the decoding sanitises it sizes the buffer; a zeroed allocation takes memory
  // only for the rows written.
  start_decoding(d, nullptr, layout);
  auto* picture =
      static_cast<unsigned char*>(std::calloc(static_cast<size_t>(picture_size(d.layout)), 1));
  if (!picture) {
    std::fclose(fp);
    return 1;
  }
  d.picture = picture;
  pic->lines = decode_file(fp, d);
  pic->width = d.layout.width;
  pic->rows = d.layout.rows;
  pic->cells = picture;
  return 0;
}
