// F2 (scrollck) and F4 (modechg) on the menu screen as drawn: the values they write on row 4
// of the options panel, the page they bring back, and the option globals.
#include "viewer/base/display_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/conio.h"
#include "platform/pc/video.h"
#include "tests/support/test_support.h"
#include "viewer/assets/screens.h"
#include "viewer/base/screen_primitives.h"

namespace {

// The menu screen on the headless PC with the options at their start values, both pages
// ready as start-up leaves them.
class DisplayOptions : public HeadlessPc {
 protected:
  void SetUp() override {
    HeadlessPc::SetUp();
    reset();
  }
  static void reset() {
    reset_viewer_state();
    puttext(1, 1, 80, 25, MENU);
    std::memcpy(Windowcap1, WINDOW1, 160);
    std::memcpy(infocap1, INFO1, 160);
  }
  static std::string row_text(int from, int to, int y) {
    std::string s;
    for (int x = from; x <= to; ++x) s += static_cast<char>(text_memory[cell_offset(x, y)]);
    return s;
  }
  // Row 4 is MENU's row 4 except the two value fields, which hold `scroll` and `mode_text`
  // in white.
  static void expect_row4(const std::string& scroll, const std::string& mode_text,
                          const std::string& what) {
    for (int x = 1; x <= 80; ++x) {
      const unsigned char* cell = text_memory + cell_offset(x, 4);
      const unsigned char* drawn = MENU + cell_offset(x, 4);
      if (x >= 14 && x <= 16) {
        EXPECT_EQ(cell[0], scroll[static_cast<size_t>(x - 14)]) << what << ", column " << x;
        EXPECT_EQ(cell[1], 15) << what << ", column " << x;
      } else if (x >= 53 && x <= 59) {
        EXPECT_EQ(cell[0], mode_text[static_cast<size_t>(x - 53)]) << what << ", column " << x;
        EXPECT_EQ(cell[1], 15) << what << ", column " << x;
      } else {
        EXPECT_EQ(cell[0], drawn[0]) << what << ", column " << x;
        EXPECT_EQ(cell[1], drawn[1]) << what << ", column " << x;
      }
    }
  }
};

TEST_F(DisplayOptions, F4CyclesTheModesFromTheStart) {
  struct Step {
    const char* shown;
    int16_t mode;
    uint16_t lines;
  };
  const Step steps[] = {
      {"50 Line", 2, 49}, {"320x200", 3, 49}, {"320x400", 4, 49}, {"25 Line", 1, 24}};
  int n = 0;
  for (const Step& s : steps) {
    modechg();
    const std::string what = "F4 number " + std::to_string(++n);
    EXPECT_EQ(mode, s.mode) << what;
    EXPECT_EQ(LINES_FROM_TOP_OF_SCREEN, s.lines) << what;
    EXPECT_EQ(scrolloption, 0) << what;
    expect_row4("OFF", s.shown, what);
  }
}

TEST_F(DisplayOptions, F2TogglesTheScrollingView) {
  scrollck();
  EXPECT_EQ(scrolloption, 1);
  expect_row4("ON ", "25 Line", "F2 once");
  scrollck();
  EXPECT_EQ(scrolloption, 0);
  expect_row4("OFF", "25 Line", "F2 twice");
}

// Both keys pressed while page 1 shows: page 0 comes back as it was, then the value changes.
TEST_F(DisplayOptions, KeysOnPageOneBringPageZeroBack) {
  struct Case {
    const char* name;
    void (*handler)();
    const char* scroll;
    const char* mode_text;
  };
  const Case cases[] = {{"F2", scrollck, "ON ", "25 Line"}, {"F4", modechg, "OFF", "50 Line"}};
  for (const Case& c : cases) {
    reset();
    Window = 1;
    scrollWindow(1);
    ASSERT_EQ(std::memcmp(text_memory + 160, WINDOW1, 160), 0) << c.name;
    c.handler();
    EXPECT_EQ(Window, 0) << c.name;
    EXPECT_EQ(std::memcmp(text_memory + 160, MENU + 160, 160), 0) << c.name << ": row 2 of page 0";
    expect_row4(c.scroll, c.mode_text, c.name);
    // Page 1 was saved on the way out and comes back unchanged.
    EXPECT_EQ(std::memcmp(Windowcap1, WINDOW1, 160), 0) << c.name;
    EXPECT_EQ(std::memcmp(infocap1, INFO1, 160), 0) << c.name;
  }
}

TEST_F(DisplayOptions, VgaModesSwitchTheScrollingViewOff) {
  scrollck();  // on, in mode 1
  modechg();   // mode 2 keeps it
  EXPECT_EQ(scrolloption, 1);
  expect_row4("ON ", "50 Line", "into mode 2");
  modechg();  // mode 3 switches it off
  EXPECT_EQ(scrolloption, 0);
  expect_row4("OFF", "320x200", "into mode 3");
  scrollck();  // F2 in mode 3 switches it on again
  EXPECT_EQ(scrolloption, 1);
  expect_row4("ON ", "320x200", "F2 in mode 3");
  modechg();  // and mode 4 off again
  EXPECT_EQ(scrolloption, 0);
  EXPECT_EQ(LINES_FROM_TOP_OF_SCREEN, 49);
  expect_row4("OFF", "320x400", "into mode 4");
}

}  // namespace
