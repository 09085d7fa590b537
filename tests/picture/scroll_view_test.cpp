// The scrolling view: the window, the status row and the four scroll keys with their redraws.
#include "viewer/picture/scroll_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/conio.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "support.h"
#include "viewer/base/display_options.h"

using namespace picture_test;

namespace {

const uint16_t UP = key_word(Key::Up), DOWN = key_word(Key::Down);
const uint16_t PGUP = key_word(Key::PgUp), PGDN = key_word(Key::PgDn);
const uint16_t ESCAPE = key_word(Key::Esc);

const std::string STATUS =
    " Oxil ANSi VIEWER      <ESC> To quit    use Pgup or Pgdn   \x19 or \x18 to scroll";

// Rows "001" to "nnn"; every row but the last ends with CR LF, so the picture has n rows.
std::string numbered_picture(int rows) {
  std::string out;
  char line[16];
  for (int i = 1; i <= rows; ++i) {
    std::snprintf(line, sizeof line, i < rows ? "%03d\r\n" : "%03d", i);
    out += line;
  }
  return out;
}

// What the screen showed when the view asked for the next key.
struct Seen {
  int top;       // picture row on screen row 1
  bool redrawn;  // the window was copied since the previous key
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Seen& s) {
  return o << "{top " << s.top << (s.redrawn ? ", redrawn}" : ", kept}");
}

struct KeyCase {
  const char* name;
  std::string picture;
  int window;  // LINES_FROM_TOP_OF_SCREEN
  std::vector<uint16_t> keys;
  std::vector<Seen> after;  // after each key
};

const std::vector<KeyCase> key_cases = {
    {"24 rows: the scroll keys do nothing",
     numbered_picture(24),
     24,
     {DOWN, PGDN, UP, PGUP},
     {{1, false}, {1, false}, {1, false}, {1, false}}},
    {"24 lines with CR LF make 25 rows: Down moves once",
     std::string(numbered_picture(24)) + "\r\n",
     24,
     {DOWN, DOWN, UP, UP},
     {{2, true}, {2, false}, {1, true}, {1, false}}},
    {"100 rows: pages down and up",
     numbered_picture(100),
     24,
     {PGDN, PGDN, PGDN, PGDN, DOWN, PGUP, PGUP, PGUP, PGUP, PGUP, UP},
     {{25, true},
      {49, true},
      {73, true},
      {77, true},
      {77, false},
      {53, true},
      {29, true},
      {5, true},
      {1, true},
      {1, true},
      {1, false}}},
    {"50-row window, 30 rows: keys accepted, window cannot move",
     numbered_picture(30),
     49,
     {DOWN, PGDN, UP, PGUP},
     {{1, false}, {1, true}, {1, false}, {1, true}}},
    {"other keys are ignored",
     numbered_picture(100),
     24,
     {key_word(Key::Enter), key_word(Key::Space), char_key_word('a'), key_word(Key::Home),
      key_word(Key::F1), key_word(Key::Left), DOWN},
     {{1, false}, {1, false}, {1, false}, {1, false}, {1, false}, {1, false}, {2, true}}},
};

class ScrollViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_viewer_state();
    scrolloption = 1;
  }
  ScratchDir dir;
};

TEST_F(ScrollViewTest, ScrollKeysMoveAndRedrawByTheirRules) {
  for (const KeyCase& c : key_cases) {
    std::vector<pc::KeyScriptItem> script;
    for (uint16_t k : c.keys) script.push_back(press(k));
    script.push_back(press(ESCAPE));
    HeadlessPc pc(script);
    LINES_FROM_TOP_OF_SCREEN = static_cast<uint16_t>(c.window);
    if (c.window == 49) textmode(C4350);
    dir.write("ROWS.ANS", c.picture);

    // Before each key: note the window, then mark its last cell, which a redraw overwrites
    // (the picture never sets the blink bit, so the mark cannot come from it).
    std::vector<Seen> seen;
    pc.backend().on_key_wanted = [&] {
      unsigned char* mark = text_memory + (c.window - 1) * 160 + 79 * 2;
      bool redrawn = !(mark[0] == 0xFE && mark[1] == 0xFE);
      seen.push_back({std::atoi(screen_text(1, 3, 1).c_str()), redrawn});
      mark[0] = mark[1] = 0xFE;
    };
    EXPECT_EQ(openansi("ROWS.ANS"), 0) << c.name;
    EXPECT_TRUE(pc.backend().script_used_up()) << c.name;
    ASSERT_EQ(seen.size(), c.keys.size() + 1) << c.name;
    EXPECT_EQ(seen[0].top, 1) << c.name;
    std::vector<Seen> after(seen.begin() + 1, seen.end());
    EXPECT_EQ(after, c.after) << c.name;
  }
}

TEST_F(ScrollViewTest, StatusRowAndHiddenCursor) {
  HeadlessPc pc({press(ESCAPE)});
  for (int x = 76; x <= 80; ++x) *text_cell(x, 25) = 'q';
  dir.write("ROWS.ANS", numbered_picture(30));
  EXPECT_EQ(openansi("ROWS.ANS"), 0);
  EXPECT_EQ(screen_text(1, 75, 25), STATUS);
  EXPECT_EQ(screen_text(76, 80, 25), "qqqqq");
  for (int x = 1; x <= 80; ++x) EXPECT_EQ(screen_attr(x, 25), 0x1F) << "column " << x;
  EXPECT_EQ(screen_text(1, 3, 24), "024");
  EXPECT_FALSE(cursor_visible());
}

// Scrolling switched on again in a VGA mode: the 80x25 screen with a 49-row window; the rows
// below the visible page land in text memory and are not seen.
TEST_F(ScrollViewTest, FortyNineRowWindowOnTheTwentyFiveRowScreen) {
  HeadlessPc pc({press(PGDN), press(ESCAPE)});
  mode = 3;
  LINES_FROM_TOP_OF_SCREEN = 49;
  dir.write("ROWS.ANS", numbered_picture(60));
  EXPECT_EQ(openansi("ROWS.ANS"), 0);
  EXPECT_EQ(video_mode(), MODE_TEXT80);
  EXPECT_EQ(screen_text(1, 3, 1), "012");  // a page of 49 rows, limited to 60 - 49
  EXPECT_EQ(screen_text(1, 3, 49), "060");
  EXPECT_EQ(screen_text(1, 75, 50), STATUS);
}

TEST_F(ScrollViewTest, EmptyNameAndMissingFileShowNothing) {
  HeadlessPc pc({press(ESCAPE)});
  std::vector<unsigned char> before(text_memory, text_memory + 4000);
  EXPECT_EQ(openansi(""), 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), text_memory));
  gotoxy(1, 5);
  EXPECT_EQ(openansi("NOPE.ANS"), 0);
  EXPECT_EQ(screen_text(1, 29, 5), "Cannot open NOPE.ANS for read");
  EXPECT_EQ(screen_text(1, 75, 25), std::string(75, ' '));
  EXPECT_FALSE(pc.backend().script_used_up()) << "no key may be taken";
}

TEST_F(ScrollViewTest, RealLookingPictureGolden) {
  HeadlessPc pc({press(DOWN), press(DOWN), press(DOWN), press(ESCAPE)});
  clrscr();
  dir.write("HARBOUR.ANS", fixture("harbour.ans"));
  EXPECT_EQ(openansi("HARBOUR.ANS"), 0);
  expect_golden("scroll_view_harbour.txt", text_dump(text_memory, 25));
}

}  // namespace
