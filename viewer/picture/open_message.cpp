// The message of a display whose art file cannot be opened.
#include "open_message.h"

#include "platform/dos/conio.h"
#include "platform/pc/video.h"

namespace {

// Bytes the console output would take as cursor movement instead of drawing them.
bool moves_cursor(unsigned char c) { return c == '\r' || c == '\n' || c == '\b' || c == '\a'; }

// Draws `c` as a glyph at the console cursor, advancing (and wrapping, scrolling) like text.
void put_glyph(unsigned char c) {
  int col = wherex(), row = wherey();
  bool scrolls = col == 80 && row == text_rows();
  putch(' ');  // moves the cursor on exactly as a drawn character does
  if (scrolls) --row;
  *text_cell(col, row) = c;
}

}  // namespace

void print_cannot_open(const char* filename) {
  cprintf("Cannot open ");
  for (const char* p = filename; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (moves_cursor(c))
      put_glyph(c);
    else
      putch(c);
  }
  cprintf(" for read");
}
