#include "platform/dos/conio.h"

#include <cstring>

#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "tests/support/test_support.h"

namespace {

using Conio = HeadlessPc;

unsigned char ch_at(int x, int y) { return text_memory[cell_offset(x, y)]; }
unsigned char attr_at(int x, int y) { return text_memory[cell_offset(x, y) + 1]; }

// An image of w x h cells whose characters count up from 'A'.
std::vector<unsigned char> image(int w, int h, unsigned char attr) {
  std::vector<unsigned char> img(static_cast<size_t>(w) * h * 2);
  for (int i = 0; i < w * h; ++i) {
    img[i * 2] = static_cast<unsigned char>('A' + i % 26);
    img[i * 2 + 1] = attr;
  }
  return img;
}

TEST_F(Conio, PuttextAndGettextCountFromOneWithBothCornersIncluded) {
  auto img = image(3, 2, 0x1E);
  puttext(2, 3, 4, 4, img.data());
  EXPECT_EQ(ch_at(2, 3), 'A');
  EXPECT_EQ(ch_at(4, 3), 'C');
  EXPECT_EQ(ch_at(2, 4), 'D');
  EXPECT_EQ(attr_at(4, 4), 0x1E);
  EXPECT_EQ(ch_at(5, 3), ' ');
  EXPECT_EQ(ch_at(1, 3), ' ');

  std::vector<unsigned char> back(12);
  gettext(2, 3, 4, 4, back.data());
  EXPECT_EQ(back, img);
}

TEST_F(Conio, CellsOutsideTheScreenAreNotDrawn) {
  struct Case {
    const char* name;
    int left, top, right, bottom;
    int inside_x, inside_y;  // a cell of the rectangle on screen
    int image_index;         // which image cell it must show
  } cases[] = {
      {"past the right edge", 78, 1, 82, 1, 80, 1, 2},
      {"past the bottom", 1, 24, 1, 27, 1, 25, 1},
      {"left of column 1", -1, 5, 2, 5, 1, 5, 2},
      {"wholly below", 1, 26, 80, 38, 0, 0, -1},
  };
  for (const auto& c : cases) {
    clrscr();
    int w = c.right - c.left + 1, h = c.bottom - c.top + 1;
    auto img = image(w, h, 0x4F);
    unsigned char guard[TEXT_MEMORY_SIZE];
    puttext(c.left, c.top, c.right, c.bottom, img.data());
    if (c.image_index >= 0) {
      EXPECT_EQ(ch_at(c.inside_x, c.inside_y), 'A' + c.image_index) << c.name;
    }
    // Nothing landed outside the visible page.
    std::memcpy(guard, text_memory, sizeof guard);
    for (int i = 4000; i < TEXT_MEMORY_SIZE; i += 2)
      ASSERT_EQ(guard[i], 0x20) << c.name << " offset " << i;
    // Nothing wrapped into the next or previous row.
    if (c.right > 80) {
      EXPECT_EQ(ch_at(1, c.top + 1), ' ') << c.name;
    }
  }
}

TEST_F(Conio, MovetextCopiesOverlappingRectanglesCorrectly) {
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) text_memory[cell_offset(x, y)] = static_cast<unsigned char>(y);
  // Up by one row, as the paced replay scrolls: each row takes the one below it.
  movetext(1, 2, 80, 25, 1, 1);
  for (int y = 1; y <= 24; ++y) EXPECT_EQ(ch_at(40, y), y + 1) << "row " << y;
  EXPECT_EQ(ch_at(40, 25), 25);
  // Down by one row: the other direction of overlap.
  movetext(1, 1, 80, 24, 1, 2);
  for (int y = 2; y <= 25; ++y) EXPECT_EQ(ch_at(40, y), y) << "row " << y;
  // Right by three columns within one row.
  for (int x = 1; x <= 80; ++x) *text_cell(x, 1) = static_cast<unsigned char>(x);
  movetext(1, 1, 10, 1, 4, 1);
  for (int x = 4; x <= 13; ++x) EXPECT_EQ(ch_at(x, 1), x - 3) << "column " << x;
}

TEST_F(Conio, ConsoleOutputWrapsScrollsAndDrawsControlBytesAsGlyphs) {
  textattr(0x1F);
  gotoxy(79, 25);
  cputs("xyz");
  // x and y fill the last two cells; z wraps, which scrolls the screen up a row.
  EXPECT_EQ(ch_at(79, 24), 'x');
  EXPECT_EQ(ch_at(80, 24), 'y');
  EXPECT_EQ(ch_at(1, 25), 'z');
  EXPECT_EQ(attr_at(1, 25), 0x1F);
  EXPECT_EQ(attr_at(2, 25), 0x1F);  // the new row is blank in the current attribute
  EXPECT_EQ(wherex(), 2);
  EXPECT_EQ(wherey(), 25);

  // A file name with an escape byte is shown as the glyph, never interpreted.
  clrscr();
  cprintf("Cannot open %s for read", "\x1b[2Jx");
  EXPECT_EQ(ch_at(13, 1), 0x1B);
  EXPECT_EQ(ch_at(14, 1), '[');
  EXPECT_EQ(wherex(), 27);

  clrscr();
  con_writeln("one");
  con_writeln("two");
  EXPECT_EQ(ch_at(1, 2), 't');
  EXPECT_EQ(wherey(), 3);
  EXPECT_EQ(wherex(), 1);
}

TEST_F(Conio, ClrscrTextmodeAndCursorType) {
  textcolor(14);
  textbackground(1);
  clrscr();
  EXPECT_EQ(attr_at(80, 25), 0x1E);
  EXPECT_EQ(ch_at(80, 25), ' ');

  textmode(C4350);
  EXPECT_EQ(text_rows(), 50);
  gotoxy(1, 50);
  EXPECT_EQ(wherey(), 50);
  _setcursortype(_NOCURSOR);
  EXPECT_FALSE(cursor_visible());
  textmode(C80);
  EXPECT_TRUE(cursor_visible());
  EXPECT_EQ(text_rows(), 25);
  _setcursortype(_NOCURSOR);
  _setcursortype(_NORMALCURSOR);
  EXPECT_TRUE(cursor_visible());
}

TEST_F(Conio, GetchGivesExtendedKeysAsZeroThenScanCode) {
  keyboard_push(0x3B00);  // F1
  keyboard_push(0x1E61);  // a
  EXPECT_TRUE(kbhit());
  EXPECT_EQ(getch(), 0);
  EXPECT_TRUE(kbhit());  // the scan code is still to come
  EXPECT_EQ(getch(), 0x3B);
  EXPECT_EQ(bioskey(1), 0x1E61);  // peek leaves it
  EXPECT_EQ(bioskey(0), 0x1E61);
}

}  // namespace
