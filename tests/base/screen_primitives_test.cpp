/*
 * Tests the screen primitives on the headless PC. putmsg and putmsg2 write characters with an
 * attribute straight into text memory, leave the cursor alone, and drop writes that fall outside
 * it. retrace waits for the start of the next frame, and setcursor hides the cursor through the
 * CRTC. scrollWindow swaps rows 2 and 4 between page 0 and the Windowcap1 and infocap1 buffers of
 * page 1.
 */
#include "viewer/base/screen_primitives.h"

#include <cstring>

#include "platform/dos/conio.h"
#include "platform/pc/video.h"
#include "tests/support/test_support.h"
#include "platform/machine/ports.h"

namespace {

using ScreenPrimitives = HeadlessPc;

// Byte 0 of the returned cell is the character and byte 1 its attribute.
const unsigned char* cell(int x, int y) { return text_memory + cell_offset(x, y); }

TEST_F(ScreenPrimitives, PutmsgWritesCellsWithoutMovingTheCursor) {
  gotoxy(5, 5);
  putmsg(1, 4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGH",
         7);
  putmsg(69, 4, "            ", 15);
  for (int x = 1; x <= 80; ++x) {
    EXPECT_EQ(cell(x, 4)[1], x >= 69 ? 15 : 7) << "column " << x;
    if (x >= 69) {
      EXPECT_EQ(cell(x, 4)[0], ' ') << "column " << x;
    }
  }
  // Column 68 is the sixth character of the second digit run (columns 63 to 72), so it holds '5'.
  EXPECT_EQ(cell(68, 4)[0], '5');
  EXPECT_EQ(cell(1, 5)[0], ' ');  // nothing spilled into row 5
  EXPECT_EQ(wherex(), 5);
  EXPECT_EQ(wherey(), 5);

  putmsg(10, 10, "", 0x4F);  // an empty message writes nothing
  // The cell keeps the attribute 0x07 it already had.
  EXPECT_EQ(cell(10, 10)[1], 0x07);

  putmsg2(3, 7, 0, 15);
  EXPECT_EQ(cell(3, 7)[0], 0);
  EXPECT_EQ(cell(3, 7)[1], 15);
}

TEST_F(ScreenPrimitives, WritesNeverLeaveTextMemory) {
  // Row 205, column 64 is offset (204*80+63)*2 = 32766, so only the '0' fits.
  putmsg(64, 205, "0123456789", 0x1F);  // the last cell of the 32 KiB, then the end
  EXPECT_EQ(text_memory[TEXT_MEMORY_SIZE - 2], '0');
  putmsg(1, 300, "x", 7);
  putmsg2(-5, -5, 'x', 7);
  putmsg(0, 0, "x", 7);
  // Coordinates below 1 do not wrap onto the first cell.
  EXPECT_EQ(cell(1, 1)[0], ' ');
}

TEST_F(ScreenPrimitives, RetraceReturnsAtTheStartOfTheNextRetrace) {
  pc::wait_until(pc::frame_start(7) + 3000000);
  retrace();
  EXPECT_EQ(pc::now(), pc::frame_start(8));
  retrace();  // called during a retrace: the following one, a frame later
  EXPECT_EQ(pc::now(), pc::frame_start(9));
}

TEST_F(ScreenPrimitives, SetcursorHidesTheCursorThroughTheCrtc) {
  EXPECT_TRUE(cursor_visible());
  setcursor();
  EXPECT_FALSE(cursor_visible());
  outportb(0x3D4, 0x0A);
  // Bit 5 of the cursor start register (index 0x0A) turns the cursor off.
  EXPECT_EQ(inportb(0x3D5), 0x20);
}

TEST_F(ScreenPrimitives, ScrollWindowFlipsRowsTwoAndFourBetweenThePages) {
  unsigned char page1_row2[160], page1_row4[160];
  for (int i = 0; i < 80; ++i) {
    page1_row2[i * 2] = 'w', page1_row2[i * 2 + 1] = 0x0F;
    page1_row4[i * 2] = 'i', page1_row4[i * 2 + 1] = 0x0F;
  }
  std::memcpy(Windowcap1, page1_row2, 160);
  std::memcpy(infocap1, page1_row4, 160);
  putmsg(1, 2, "F1=Help", 15);
  putmsg(14, 4, "ON ", 15);  // a value written on page 0 before the switch
  unsigned char before[4000];
  gettext(1, 1, 80, 25, before);

  scrollWindow(1);
  EXPECT_EQ(0, std::memcmp(cell(1, 2), page1_row2, 160));  // first switch: the rows unchanged
  EXPECT_EQ(0, std::memcmp(cell(1, 4), page1_row4, 160));
  putmsg(13, 4, "DISABLED", 15);  // a value written on page 1

  // Page 0 returns byte for byte, and row 4 of page 1 is saved with its edit.
  scrollWindow(0);
  unsigned char after[4000];
  gettext(1, 1, 80, 25, after);
  EXPECT_EQ(0, std::memcmp(before, after, sizeof before));
  // Offset 24 is column 13, 12 cells of 2 bytes in.
  EXPECT_EQ(std::memcmp(infocap1 + 24,
                        "D\x0F"
                        "I\x0F"
                        "S\x0F",
                        6),
            0);

  scrollWindow(1);
  EXPECT_EQ(cell(13, 4)[0], 'D');
  EXPECT_EQ(cell(14, 3)[0], ' ');  // rows 1, 3 and 5 onward are not touched
}

}  // namespace
