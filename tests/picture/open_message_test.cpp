// The "Cannot open" message: at the console cursor, every name byte shown as its glyph.
#include "viewer/picture/open_message.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/conio.h"
#include "support.h"

using namespace picture_test;

namespace {

struct MessageCase {
  const char* name;
  std::string filename;
  int x, y;                  // the console cursor before
  std::string row_a, row_b;  // the text from (x, y) to the end of its row, and the next row
  int a_row, b_row;          // where those rows are afterwards (the screen may have scrolled)
  int end_x, end_y;          // the console cursor after
};

const MessageCase cases[] = {
    {"plain name", "NOPE.ANS", 5, 3, "Cannot open NOPE.ANS for read" + std::string(47, ' '),
     std::string(80, ' '), 3, 4, 34, 3},
    {"line-control and escape bytes are glyphs", "A\r\n\b\a\x1b[2J", 1, 1,
     "Cannot open A\r\n\b\a\x1b[2J for read" + std::string(50, ' '), std::string(80, ' '), 1, 2, 31,
     1},
    {"wraps at column 80", "AB.ANS", 70, 10, "Cannot open",
     " AB.ANS for read" + std::string(64, ' '), 10, 11, 17, 11},
    {"a glyph in the last cell scrolls the screen", "\r", 68, 25, "Cannot open \r",
     " for read" + std::string(71, ' '), 24, 25, 10, 25},
};

TEST(OpenMessageTest, MessageAtTheCursor) {
  for (const MessageCase& c : cases) {
    HeadlessPc pc;
    gotoxy(c.x, c.y);
    print_cannot_open(c.filename.c_str());
    EXPECT_EQ(screen_text(c.x, 80, c.a_row), c.row_a) << c.name;
    EXPECT_EQ(screen_text(1, 80, c.b_row), c.row_b) << c.name;
    EXPECT_EQ(wherex(), c.end_x) << c.name;
    EXPECT_EQ(wherey(), c.end_y) << c.name;
  }
}

}  // namespace
