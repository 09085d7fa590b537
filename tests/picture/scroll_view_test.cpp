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
#include "viewer/catalogue/metadata.h"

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

// --- Wide and long pictures (--sauce) ------------------------------------------------------

// A generated picture: `rows` rows of `width` columns. Cell (x, y), from 0, shows the row
// number (y + 1, four digits) in columns 0-3 and then the letter 'A' + x % 26, in a colour of its
// row. Rows of exactly `width` characters end by the wrap at the record's width; narrower ones
// (`line_ends`) by CR LF. A SAUCE record gives the width and the height.
struct Generated {
  int width, rows;
  bool line_ends;

  static unsigned char attr_of(int y) { return static_cast<unsigned char>(1 + y % 15); }
  // The cell as the picture holds it; past its edges a blank (character 0 on black).
  std::pair<unsigned char, unsigned char> cell(int x, int y) const {
    const int drawn = line_ends ? width - 1 : width;
    if (x < 0 || y < 0 || x >= drawn || y >= rows) return {0, 0};
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", y + 1);
    return {static_cast<unsigned char>(x < 4 ? digits[x] : 'A' + x % 26), attr_of(y)};
  }
  std::string bytes() const {
    std::string out;
    const int drawn = line_ends ? width - 1 : width;
    for (int y = 0; y < rows; ++y) {
      const unsigned char a = attr_of(y);
      out += "\x1b[0;";
      if (a & 8) out += "1;";
      out += '3';
      out += "04261537"[a & 7];
      out += 'm';
      for (int x = 0; x < drawn; ++x) out += static_cast<char>(cell(x, y).first);
      if (line_ends && y + 1 < rows) out += "\r\n";
    }
    out += '\x1a';
    std::string record = "SAUCE00";
    record.resize(94, ' ');
    record += '\x01';  // character
    record += '\x01';  // ANSi
    record += static_cast<char>(width & 0xFF);
    record += static_cast<char>(width >> 8);
    record += static_cast<char>(rows & 0xFF);
    record += static_cast<char>(rows >> 8);
    record.resize(106, '\0');
    record += "IBM VGA";
    record.resize(128, '\0');
    return out + record;
  }
};

// Whether the window shows the picture from (left, top) on, cell for cell; "" or the first
// cell that differs.
std::string window_shows(const std::function<std::pair<unsigned char, unsigned char>(int, int)>& at,
                         int left, int top) {
  for (int r = 0; r < 24; ++r)
    for (int c = 0; c < 80; ++c) {
      auto want = at(left + c, top + r);
      if (screen_char(c + 1, r + 1) != want.first || screen_attr(c + 1, r + 1) != want.second)
        return "screen column " + std::to_string(c + 1) + ", row " + std::to_string(r + 1);
    }
  return "";
}

struct Walk {
  const char* name;
  Generated picture;
  bool sauce;
  std::vector<uint16_t> keys;
  std::vector<std::pair<int, int>> windows;  // (left, top) from 0 after each key
};

TEST_F(ScrollViewTest, WideAndLongPicturesWalkCellForCell) {
  const uint16_t LEFT = key_word(Key::Left), RIGHT = key_word(Key::Right);
  const uint16_t HOME = key_word(Key::Home), END = key_word(Key::End);
  const Generated wide{160, 60, false}, long_one{80, 1000, true};
  const Walk walks[] = {
      // 160 columns, wrapping there: 61 rows (the last row's wrap starts one more).
      {"160 columns with --sauce",
       wide,
       true,
       {RIGHT, RIGHT, RIGHT, LEFT, PGDN, PGDN, END, UP, LEFT, LEFT, HOME},
       {{40, 0},
        {80, 0},
        {80, 0},
        {40, 0},
        {40, 24},
        {40, 37},
        {40, 37},
        {40, 36},
        {0, 36},
        {0, 36},
        {0, 0}}},
      {"1,000 rows with --sauce",
       long_one,
       true,
       {PGDN, END, DOWN, PGUP, RIGHT, HOME, DOWN, UP},
       {{0, 24}, {0, 976}, {0, 976}, {0, 952}, {0, 952}, {0, 0}, {0, 1}, {0, 0}}},
  };
  for (const Walk& w : walks) {
    std::vector<pc::KeyScriptItem> script;
    for (uint16_t k : w.keys) script.push_back(press(k));
    script.push_back(press(ESCAPE));
    HeadlessPc pc(script);
    dir.write("BIG.ANS", w.picture.bytes());
    sauceoption = w.sauce ? 1 : 0;
    getsauce("BIG.ANS", &sauce);
    ASSERT_TRUE(sauce.found) << w.name;
    std::vector<std::string> seen;  // the window's fault or "", and the status row, at each key
    std::vector<std::string> status;
    pc.backend().on_key_wanted = [&] {
      const int k = static_cast<int>(seen.size()) - 1;  // the key just handled, -1 before any
      const auto [left, top] = k < 0 ? std::pair<int, int>{0, 0} : w.windows[k];
      seen.push_back(window_shows([&](int x, int y) { return w.picture.cell(x, y); }, left, top));
      status.push_back(screen_text(1, 80, 25));
    };
    EXPECT_EQ(openansi("BIG.ANS"), 0) << w.name;
    ASSERT_EQ(seen.size(), w.keys.size() + 1) << w.name;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i], "") << w.name << ", after key " << i;
      const auto [left, top] = i == 0 ? std::pair<int, int>{0, 0} : w.windows[i - 1];
      std::string position = "C";
      position += std::to_string(left + 1);
      position += " R";
      position += std::to_string(top + 1);
      EXPECT_EQ(status[i].substr(79 - position.size()), position + " ") << w.name;
      EXPECT_EQ(status[i].substr(0, 68),
                " Oxil ANSi VIEWER  <ESC> To quit  use Pgup or Pgdn  \x19 or \x18 to scroll")
          << w.name;
    }
    sauce = SauceHints{};
  }
}

// Without --sauce the same files show as always: wrapped at 80 columns and cut at row 400,
// Left, Right, Home and End ignored, the status row as it was.
TEST_F(ScrollViewTest, WideAndLongPicturesWithoutSauceShowAsAlways) {
  const Generated wide{160, 60, false}, long_one{80, 1000, true};
  const struct {
    const char* name;
    Generated picture;
    std::vector<uint16_t> keys;
    int top_after;  // picture row of the 80-column decoding on screen row 1, from 0
  } cases[] = {
      {"160 columns", wide, {key_word(Key::Right), key_word(Key::End), PGDN}, 24},
      {"1,000 rows", long_one, {key_word(Key::End), PGDN, PGDN, key_word(Key::Home)}, 48},
      {"1,000 rows to the cut", long_one, std::vector<uint16_t>(20, PGDN), 376},
  };
  for (const auto& c : cases) {
    std::vector<pc::KeyScriptItem> script;
    for (uint16_t k : c.keys) script.push_back(press(k));
    script.push_back(press(ESCAPE));
    HeadlessPc pc(script);
    dir.write("BIG.ANS", c.picture.bytes());
    const Generated& g = c.picture;
    // The 80-column decoding: a row of 160 characters is two rows of 80; row 400 ends the
    // reading unwritten.
    auto classic = [&](int x, int y) {
      if (g.width <= 80) return y < 399 ? g.cell(x, y) : std::pair<unsigned char, unsigned char>{};
      return g.cell(x + 80 * (y % 2), y / 2);
    };
    std::string last;
    pc.backend().on_key_wanted = [&] { last = window_shows(classic, 0, c.top_after); };
    EXPECT_EQ(openansi("BIG.ANS"), 0) << c.name;
    EXPECT_EQ(last, "") << c.name;
    EXPECT_EQ(screen_text(1, 75, 25), STATUS) << c.name;
  }
}

// A record's font the viewer lacks: IBM VGA stands in, and the status row says so until the
// first key.
TEST_F(ScrollViewTest, AFontTheViewerLacksIsNamedInTheStatusRowUntilAKey) {
  HeadlessPc pc({press(key_word(Key::Space)), press(ESCAPE)});
  std::string bytes = Generated{80, 30, true}.bytes();
  bytes.replace(bytes.size() - 22, 13, "Amiga Topaz 1");
  dir.write("TOPAZ.ANS", bytes);
  sauceoption = 1;
  getsauce("TOPAZ.ANS", &sauce);
  std::vector<std::string> rows;
  pc.backend().on_key_wanted = [&] { rows.push_back(screen_text(1, 80, 25)); };
  EXPECT_EQ(openansi("TOPAZ.ANS"), 0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], " Oxil ANSi VIEWER  <ESC> To quit  \"Amiga Topaz 1\" \x1A IBM VGA" +
                         std::string(15, ' ') + "C1 R1 ");
  EXPECT_EQ(rows[1].substr(34, 34), "use Pgup or Pgdn  \x19 or \x18 to scroll");
  EXPECT_EQ(character_height(), 16);
  sauce = SauceHints{};
}

}  // namespace
