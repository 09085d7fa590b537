// The compiled screen images: the cells that the program writes or relies on, the colour rules
// of the exit panels and the key prompt, and the menu screen as the viewer draws it at start.
#include "viewer/assets/screens.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/conio.h"
#include "platform/pc/cp437.h"
#include "platform/pc/video.h"
#include "tests/support/test_support.h"
#include "viewer/base/viewer_state.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/catalogue/list_panel.h"
#include "viewer/base/display_options.h"
#include "viewer/frontend/menu.h"
#include "viewer/frontend/options_panel.h"
#include "viewer/base/screen_primitives.h"
#include "viewer/shelf/shelf_screen.h"
#include "platform/machine/ports.h"

namespace {

// One image of `width` cells a row; cells counted from 1.
struct Image {
  // Cells are stored as character then attribute, two bytes each, row after row, `width` cells to
  // a row.
  const unsigned char* bytes;
  int width;
  // Columns and rows count from 1: cell (x, y) is byte ((y - 1) * width + x - 1) * 2, so (1, 2) in
  // an 80-wide image is byte 160. The index is not checked, so callers keep x within 1..width and
  // y within the image's rows.
  unsigned char ch(int x, int y) const { return bytes[((y - 1) * width + x - 1) * 2]; }
  unsigned char attr(int x, int y) const { return bytes[((y - 1) * width + x - 1) * 2 + 1]; }
  // Both ends are included: text(3, 6, y) gives four characters.
  std::string text(int from, int to, int y) const {
    std::string s;
    for (int x = from; x <= to; ++x) s += static_cast<char>(ch(x, y));
    return s;
  }
};

// Rows are counted within each image, not on the screen: VIEW's row 1 is drawn on screen row 13,
// since the menu's rows 13 to 25 hold VIEW.
const Image menu{MENU, 80}, view{VIEW, 80}, viewhelp{VIEWHELP, 80}, view2{VIEW2, 80},
    exit_panel{EXIT, 80}, window1{WINDOW1, 80}, info1{INFO1, 80};

// A cell counts as empty when its glyph is 0, a space or 0xFF, all of which draw nothing.
bool blank(unsigned char ch) { return ch == 0 || ch == ' ' || ch == 0xFF; }
// In code page 437, 0xB0 to 0xB2 are the light, medium and dark shades and 0xDB the full block.
bool shade_char(unsigned char ch) { return (ch >= 0xB0 && ch <= 0xB2) || ch == 0xDB; }

// Brightness order of the shading: white, then light grey, then dark grey.
int shade_rank(unsigned char attr) { return attr == 15 ? 0 : attr == 7 ? 1 : attr == 8 ? 2 : -1; }

// A label shaded from white to dark grey: starts white, ends dark grey, never brightens.
void expect_shaded(const Image& img, int x, int y, const std::string& text,
                   const std::string& what) {
  // The letters are checked before their colours, so a misplaced label reports its text first.
  EXPECT_EQ(img.text(x, x + static_cast<int>(text.size()) - 1, y), text) << what;
  // `last` starts at 0, the white rank, so an attribute outside 15, 7 and 8 (rank -1) always
  // fails. Ranks 0, 1, 1, 2 pass; 0, 2, 1 fails at the third letter.
  int last = 0;
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    int rank = shade_rank(img.attr(x + i, y));
    EXPECT_GE(rank, last) << what << ", letter " << i + 1;
    last = rank;
  }
  // Never brightening alone would let a label in one colour pass; pinning both ends demands a real
  // fade from white to dark grey.
  EXPECT_EQ(img.attr(x, y), 15) << what << " starts white";
  EXPECT_EQ(img.attr(x + static_cast<int>(text.size()) - 1, y), 8) << what << " ends dark grey";
}

// Unlike expect_shaded, every cell of the text must carry the same attribute.
void expect_text(const Image& img, int x, int y, const std::string& text, unsigned char attr,
                 const std::string& what) {
  EXPECT_EQ(img.text(x, x + static_cast<int>(text.size()) - 1, y), text) << what;
  for (int i = 0; i < static_cast<int>(text.size()); ++i)
    EXPECT_EQ(img.attr(x + i, y), attr) << what << ", cell " << i + 1;
}

// Letters of a title spaced out by middle dots (0xFA): returns the letters, in order, and
// checks that each letter has `attr` and that letters of one word are one dot apart.
std::string spaced_title(const Image& img, int y, unsigned char attr) {
  // Anything that is not an upper-case letter is skipped, so "A·N·S·I  V·I·E·W·E·R" returns
  // "ANSIVIEWER".
  std::string letters;
  for (int x = 1; x <= 80; ++x) {
    unsigned char c = img.ch(x, y);
    if (c < 'A' || c > 'Z') continue;
    EXPECT_EQ(img.attr(x, y), attr) << "title letter in column " << x;
    // The dot is required only where another letter stands two columns back; letters of different
    // words, further apart, are not checked. The first letter is exempt, as there is nothing
    // before it.
    if (!letters.empty() && img.ch(x - 2, y) >= 'A' && img.ch(x - 2, y) <= 'Z') {
      EXPECT_EQ(img.ch(x - 1, y), 0xFA)
          << "between the letters in columns " << x - 2 << " and " << x;
    }
    letters += static_cast<char>(c);
  }
  return letters;
}

// ---- the options rows ------------------------------------------------------------------------

struct Legend {
  // The column where the key text such as "F1=" starts; label_x is where its shaded label starts.
  int key_x;
  const char* key;
  int label_x;
  const char* label;
};

// Row 2 of the menu holds the key legends, row 4 the current settings.
TEST(MenuScreen, OptionKeysAndLabelsOfPageZero) {
  const Legend row2[] = {{4, "F1=", 9, "Help"},
                         {18, "F2=", 23, "Scroll lock"},
                         {38, "F3=", 43, "Speed"},
                         {53, "F4=", 58, "Mode"},
                         {68, "F5=", 73, "Mask"}};
  for (const Legend& l : row2) {
    expect_text(menu, l.key_x, 2, l.key, 15, l.key);
    expect_shaded(menu, l.label_x, 2, l.label, l.label);
  }
  struct Field {
    int label_x;
    const char* label;
    int value_x;
    const char* value;
  };
  // The value fields at start, blanks included: each field's full width.
  const Field row4[] = {{1, "Scroll lock", 14, "OFF"},
                        {20, "Speed", 27, "NO DELAY "},
                        {39, "Display Mode", 53, "25 Line"},
                        {63, "Mask", 69, "     Default"}};
  for (const Field& f : row4) {
    // The colon follows the label directly: "Speed" at column 20 puts the colon at 25, and its
    // value starts at 27.
    const int colon = f.label_x + static_cast<int>(std::strlen(f.label));
    EXPECT_EQ(menu.text(f.label_x, colon - 1, 4), f.label);
    EXPECT_EQ(menu.ch(colon, 4), ':') << f.label;
    EXPECT_EQ(menu.attr(colon, 4), 7) << f.label << " colon";
    // Values include their padding, so the full field is checked: "NO DELAY " is nine cells and "
    // Default" is twelve, right-aligned.
    expect_text(menu, f.value_x, 4, f.value, 15, f.label);
  }
}

// WINDOW1 and INFO1 are single rows, checked at their own row 1; WINDOW1's edge cells must equal
// those of the menu's row 2, so the frame looks the same on either page.
TEST(MenuScreen, SecondPageRows) {
  const Legend row2[] = {{4, "F6=", 9, "Smooth lock"},
                         {25, "F7=", 30, "SAUCE toggle"},
                         {46, "F8=", 51, "SAUCE Extended Processing"}};
  for (const Legend& l : row2) {
    expect_text(window1, l.key_x, 1, l.key, 15, l.key);
    expect_shaded(window1, l.label_x, 1, l.label, l.label);
  }
  for (int x : {1, 80}) {
    EXPECT_EQ(window1.ch(x, 1), menu.ch(x, 2)) << "edge in column " << x;
    EXPECT_EQ(window1.attr(x, 1), menu.attr(x, 2)) << "edge in column " << x;
    EXPECT_TRUE(shade_char(window1.ch(x, 1))) << "edge in column " << x;
  }
  const std::pair<int, const char*> row4[] = {{1, "Smoothness:"},
                                              {13, "ENABLED "},
                                              {25, "SAUCE Record:"},
                                              {39, "ENABLED "},
                                              {50, "SAUCE Extended Read  :"},
                                              {73, "DISABLED"}};
  // Each entry is a column and the white text that starts there.
  for (const auto& [x, text] : row4) expect_text(info1, x, 1, text, 15, text);
  for (int x = 1; x <= 80; ++x)
    EXPECT_EQ(info1.attr(x, 1), 15) << "INFO1 is white throughout, column " << x;
}

// ---- frame and panel geometry -------------------------------------------------------------

TEST(MenuScreen, FrameRowsAreHalfBlocksWithShadedEdges) {
  // A frame row: cells listed in `joints` must be light-grey shades; every other cell is a
  // dark-grey half block.
  struct Frame {
    int row;
    std::set<int> joints;  // columns holding shade characters
  };
  // Rows 5 and 12 also have a joint at column 40, where the divider between the two panels meets
  // the frame.
  const Frame frames[] = {{1, {1, 80}}, {3, {1, 80}}, {5, {1, 40, 80}}, {12, {1, 40, 80}}};
  for (const Frame& f : frames)
    for (int x = 1; x <= 80; ++x) {
      const std::string where = "row " + std::to_string(f.row) + ", column " + std::to_string(x);
      if (f.joints.count(x)) {
        EXPECT_TRUE(shade_char(menu.ch(x, f.row))) << where;
        EXPECT_EQ(menu.attr(x, f.row), 7) << where;
      } else {
        // 0xDC and 0xDF are the lower and upper half blocks in code page 437.
        EXPECT_TRUE(menu.ch(x, f.row) == 0xDC || menu.ch(x, f.row) == 0xDF) << where;
        EXPECT_EQ(menu.attr(x, f.row), 8) << where;
      }
    }
}

TEST(MenuScreen, PanelRowsHaveEdgesDividerAndBlankInteriors) {
  // Rows 6 to 11 lie between the frame rows 5 and 12; columns 1, 40 and 80 are the edges and the
  // divider.
  for (int y = 6; y <= 11; ++y)
    for (int x = 1; x <= 80; ++x) {
      const std::string where = "row " + std::to_string(y) + ", column " + std::to_string(x);
      if (x == 1 || x == 40 || x == 80) {
        EXPECT_TRUE(shade_char(menu.ch(x, y))) << where;
        EXPECT_EQ(menu.attr(x, y), 7) << where;
      } else {
        EXPECT_TRUE(blank(menu.ch(x, y))) << where;
        // Bits 4 to 6 of an attribute are the background colour.
        EXPECT_EQ(menu.attr(x, y) & 0x70, 0) << where << " has a black background";
      }
    }
  for (int x : {1, 80}) EXPECT_TRUE(shade_char(menu.ch(x, 2))) << "row 2, column " << x;
}

// The shelf is drawn in the menu's style: half-block frame rows with their edges in light grey,
// list rows with shaded edges around a blank interior the list is written into, and none of
// the colours of the exit fade (a pack's exit slides its screen away over the shelf, and the
// shelf must not change colour while the fade's palette is still set).
TEST(ShelfScreen, FrameAroundTheListInTheMenusStyle) {
  // SHELF_TOP and SHELF_ROWS place the list rows; the frame rows are checked just above and just
  // below them.
  const Image shelf{SHELF, 80};
  for (int row : {1, 3, SHELF_TOP - 1, SHELF_TOP + SHELF_ROWS})
    for (int x = 1; x <= 80; ++x) {
      const std::string where = "row " + std::to_string(row) + ", column " + std::to_string(x);
      if (x == 1 || x == 80) {
        // Frame edges here must be the full block itself, while list-row edges may be any shade
        // character.
        EXPECT_EQ(shelf.ch(x, row), 0xDB) << where;
        EXPECT_EQ(shelf.attr(x, row), 7) << where;
      } else {
        EXPECT_TRUE(shelf.ch(x, row) == 0xDC || shelf.ch(x, row) == 0xDF) << where;
        EXPECT_EQ(shelf.attr(x, row), 8) << where;
      }
    }
  for (int y = SHELF_TOP; y < SHELF_TOP + SHELF_ROWS; ++y)
    for (int x = 1; x <= 80; ++x) {
      const std::string where = "row " + std::to_string(y) + ", column " + std::to_string(x);
      if (x == 1 || x == 80) {
        EXPECT_TRUE(shade_char(shelf.ch(x, y))) << where;
      } else {
        EXPECT_TRUE(blank(shelf.ch(x, y))) << where;
        EXPECT_EQ(shelf.attr(x, y), 7) << where;
      }
    }
  expect_text(shelf, 3, 4, "Pack", 15, "column head");
  expect_text(shelf, 46, 4, "FILE_ID.DIZ", 15, "column head");
  // Unlike the menu check, this one tests the foreground of blank cells too, across all 25 rows.
  const std::set<int> faded = {1, 3, 4, 5};
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x)
      EXPECT_FALSE(faded.count(shelf.attr(x, y) & 0x0F) || faded.count(shelf.attr(x, y) >> 4 & 7))
          << "row " << y << ", column " << x;
}

// The exit fade changes colours 1, 3, 4 and 5: the upper half must use none of them, or it
// would fade with the panel.
TEST(MenuScreen, UpperHalfUsesNoColourOfTheExitFade) {
  const std::set<int> faded = {1, 3, 4, 5};
  for (int y = 1; y <= 12; ++y)
    for (int x = 1; x <= 80; ++x) {
      const unsigned char a = menu.attr(x, y);
      // The background is checked on every cell, as it shows even under a blank.
      EXPECT_FALSE(faded.count((a >> 4) & 7)) << "background, row " << y << ", column " << x;
      // A blank cell's foreground colour draws nothing, so only visible glyphs have their
      // foreground checked.
      if (!blank(menu.ch(x, y))) {
        EXPECT_FALSE(faded.count(a & 15)) << "row " << y << ", column " << x;
      }
    }
}

TEST(MenuScreen, LowerHalfIsTheLogoPanel) {
  // 12 * 160 skips the first 12 rows of 80 two-byte cells; the 13 rows after that must match
  // VIEW's first 13 rows byte for byte.
  EXPECT_EQ(std::memcmp(MENU + 12 * 160, VIEW, 13 * 160), 0);
}

// ---- the lower-half panels ------------------------------------------------------------------

TEST(Panels, FirstRowsOfViewAndHelpAreWhiteBlanks) {
  for (const auto& [name, img] : {std::pair{"VIEW", view}, std::pair{"VIEWHELP", viewhelp}})
    for (int x = 1; x <= 80; ++x) {
      EXPECT_TRUE(blank(img.ch(x, 1))) << name << ", column " << x;
      EXPECT_EQ(img.attr(x, 1), 15) << name << ", column " << x;
    }
}

TEST(Panels, StoredBytesAfterTheDrawnCellsAreBlankCells) {
  // sizeof gives each array's whole stored length in bytes, which can exceed the 13 rows that are
  // drawn.
  const std::pair<const unsigned char*, size_t> padded[] = {{VIEW, sizeof VIEW},
                                                            {VIEWHELP, sizeof VIEWHELP}};
  for (const auto& [bytes, size] : padded)
    for (size_t i = 2080; i < size; i += 2) {
      EXPECT_EQ(bytes[i], ' ') << "byte " << i << " of " << size;
      EXPECT_EQ(bytes[i + 1] & 0x70, 0) << "byte " << i + 1 << " of " << size;
    }
}

TEST(Panels, LogoUsesTheColoursOfTheFade) {
  // Counts the non-blank logo cells of each attribute.
  std::map<unsigned char, int> used;
  for (int y = 2; y <= 12; ++y)
    for (int x = 1; x <= 80; ++x)
      if (!blank(view.ch(x, y))) ++used[view.attr(x, y)];
  for (const auto& [attr, count] : used)
    EXPECT_TRUE(attr == 0x04 || attr == 0x0F || attr == 0x08 || attr == 0x4C || attr == 0x48)
        << "logo attribute " << int(attr) << " (" << count << " cells)";
  // operator[] yields 0 for an attribute never seen, so each of the five colours must appear at
  // least once.
  for (unsigned char attr : {0x04, 0x0F, 0x08, 0x4C, 0x48}) EXPECT_GT(used[attr], 0) << int(attr);
}

TEST(Panels, ViewTitleRow) {
  EXPECT_EQ(spaced_title(view, 13, 15), "ANSIVIEWER");
  int line = 0;
  for (int x = 1; x <= 80; ++x)
    if (view.ch(x, 13) == 0xC4) {
      EXPECT_EQ(view.attr(x, 13), 8) << "line in column " << x;
      ++line;
    }
  EXPECT_GE(line, 40) << "the title stands on a line";
}

// VIEW2: VIEW's characters (all but one cell), recoloured so that only colours the exit
// fade redefines remain.
TEST(Panels, View2IsViewRecolouredForTheFade) {
  // Maps each VIEW attribute to the attributes VIEW2 may give it instead: white 0x0F may become
  // 0x03 or 0x05. Any attribute not listed must stay as it is.
  const std::map<unsigned char, std::set<unsigned char>> allowed = {
      {0x0F, {0x03, 0x05}}, {0x08, {0x01}}, {0x4C, {0x43, 0x46}}, {0x48, {0x41}}, {0x04, {0x04}}};
  int changed_chars = 0;
  for (int y = 1; y <= 13; ++y)
    for (int x = 1; x <= 80; ++x) {
      const std::string where = "row " + std::to_string(y) + ", column " + std::to_string(x);
      if (view.ch(x, y) != view2.ch(x, y)) ++changed_chars;
      const unsigned char a = view.attr(x, y), b = view2.attr(x, y);
      auto rule = allowed.find(a);
      if (rule != allowed.end())
        EXPECT_TRUE(rule->second.count(b)) << where << ": " << int(a) << " became " << int(b);
      else
        EXPECT_EQ(a, b) << where;
      if (!blank(view2.ch(x, y))) {
        // In VIEW2 a visible glyph's foreground must be 1, 3, 4 or 5, and its background 0 (black)
        // or one of the same.
        EXPECT_TRUE(std::set<int>({1, 3, 4, 5}).count(b & 15)) << where;
        EXPECT_TRUE(std::set<int>({0, 1, 3, 4, 5}).count((b >> 4) & 7)) << where;
      }
    }
  // Exactly one cell's character may differ between VIEW and VIEW2.
  EXPECT_EQ(changed_chars, 1);
}

struct HelpRow {
  int row;
  const char* left_key;
  const char* left_text;
  const char* right_key;
  const char* right_text;
  // A marked row puts the 0xE9 marker in column 50 and starts its text at 52 instead of 50.
  bool marked;  // the right key does nothing: a marker stands before its text
};

TEST(Panels, HelpPanelTexts) {
  EXPECT_EQ(spaced_title(viewhelp, 2, 15), "HELPSCREEN");
  for (int x = 1; x <= 80; ++x) {
    EXPECT_EQ(viewhelp.ch(x, 3), 0xC4) << "row 3, column " << x;
    EXPECT_EQ(viewhelp.attr(x, 3), 8) << "row 3, column " << x;
    // The underlines sit under the headings: "Basic features" is 14 letters from column 10, ending
    // at 23, and "Advanced Features" is 17 from 56, ending at 72.
    const bool underlined = (x >= 10 && x <= 23) || (x >= 56 && x <= 72);
    EXPECT_EQ(viewhelp.ch(x, 6) == 0xC4, underlined) << "row 6, column " << x;
    if (underlined) {
      EXPECT_EQ(viewhelp.attr(x, 6), 8) << "row 6, column " << x;
    }
  }
  expect_text(viewhelp, 10, 5, "Basic features", 15, "left heading");
  expect_text(viewhelp, 56, 5, "Advanced Features", 15, "right heading");

  const HelpRow rows[] = {
      {8, "F1", "Help (You're looking at it)", "F6", "Smooth scroll option on/off", false},
      {9, "F2", "Scroll lock (view with control)", "F7", "File description on/off (SAUCE)", false},
      {10, "F3", "Speed (the speed displayed)", "F8", "Music selection menu", true},
      {11, "F4", "Mode (graphics viewing mode)", "F9", "Color selection menu", true},
      {12, "F5", "File mask (type files listed)", "F10", "Save graphic mode picture", true}};
  for (const HelpRow& r : rows) {
    expect_text(viewhelp, 2, r.row, r.left_key, 15, r.left_key);
    expect_text(viewhelp, 46, r.row, r.right_key, 15, r.right_key);
    expect_shaded(viewhelp, 6, r.row, r.left_text, r.left_text);
    if (r.marked) {
      EXPECT_EQ(viewhelp.ch(50, r.row), 0xE9) << r.right_key;
      EXPECT_EQ(viewhelp.attr(50, r.row), 14) << r.right_key;
      expect_shaded(viewhelp, 52, r.row, r.right_text, r.right_text);
    } else {
      expect_shaded(viewhelp, 50, r.row, r.right_text, r.right_text);
    }
  }
  // Row 13 explains the marker: the marker at column 25, then its meaning.
  EXPECT_EQ(viewhelp.ch(25, 13), 0xE9);
  EXPECT_EQ(viewhelp.attr(25, 13), 14);
  EXPECT_EQ(viewhelp.text(26, 54, 13), " = Option not implemented yet");
  int markers = 0;
  for (int y = 1; y <= 13; ++y)
    for (int x = 1; x <= 80; ++x) markers += viewhelp.ch(x, y) == 0xE9;
  // Four markers: the three marked rows plus the one in the legend on row 13.
  EXPECT_EQ(markers, 4);
}

TEST(Panels, ExitPanelShowsOnlyThroughColoursOneAndFive) {
  // Letters in attribute 5, so the title vanishes along with the rest when colour 5 is black.
  EXPECT_EQ(spaced_title(exit_panel, 2, 5), "EXITSCREEN");
  const std::set<int> credit_rows = {5, 7, 9, 10, 12};
  for (int y = 1; y <= 13; ++y) {
    // First and last non-blank columns of the row; 0 means none, since columns start at 1.
    int first = 0, last = 0;
    for (int x = 1; x <= 80; ++x) {
      const std::string where = "row " + std::to_string(y) + ", column " + std::to_string(x);
      const unsigned char a = exit_panel.attr(x, y);
      // Every cell, blank or not, uses 0x01 or 0x05: blue on black or magenta on black, so nothing
      // else can show when those colours go dark.
      EXPECT_TRUE(a == 0x01 || a == 0x05) << where;
      if (y == 3) {
        EXPECT_EQ(exit_panel.ch(x, y), 0xC4) << where;
        EXPECT_EQ(a, 0x01) << where;
      }
      if (!blank(exit_panel.ch(x, y))) {
        if (!first) first = x;
        last = x;
      }
    }
    // The title row and the line row are checked above and are not credit rows.
    if (y == 2 || y == 3) continue;
    if (credit_rows.count(y)) {
      ASSERT_NE(first, 0) << "credit line on row " << y;
      // The left margin (first - 1) and right margin (80 - last) may differ by one: text from 30
      // to 50 leaves 29 and 30.
      EXPECT_LE(std::abs((first - 1) - (80 - last)), 1) << "row " << y << " is centred";
    } else {
      EXPECT_EQ(first, 0) << "row " << y << " is blank";
    }
  }
}

// Through the DAC: while entries 1 and 5 are black, every pixel of the drawn panel is black.
TEST_F(HeadlessPc, ExitPanelIsInvisibleWhileColoursOneAndFiveAreBlack) {
  // Draws the exit panel into screen rows 13 to 25.
  puttext(1, 13, 80, 25, EXIT);
  // attr_palette maps an attribute colour to its DAC entry; writing the entry to port 0x3C8
  // selects it, and three writes to 0x3C9 set its red, green and blue.
  for (int entry : {attr_palette[1], attr_palette[5]}) {
    outportb(0x3C8, static_cast<unsigned char>(entry));
    for (int i = 0; i < 3; ++i) outportb(0x3C9, 0);
  }
  for (int y = 13; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      // Reads back each drawn cell from emulated text memory and follows both its foreground and
      // its background through attr_palette into the DAC.
      const unsigned char a = text_memory[cell_offset(x, y) + 1];
      for (int colour : {a & 15, (a >> 4) & 7})
        for (int c = 0; c < 3; ++c)
          EXPECT_EQ(dac[attr_palette[colour]][c], 0) << "row " << y << ", column " << x;
    }
}

// ---- the key prompt -------------------------------------------------------------------------

TEST(KeyPrompt, FramesShareTheirTextAndSweepTheBand) {
  // Nine attributes bright in the middle and symmetric, swept across the dark-grey text one cell
  // per frame.
  const std::array<unsigned char, 9> band = {4, 6, 12, 14, 15, 14, 12, 6, 4};
  // ANIM holds 30 frames of one 22-cell row each.
  const unsigned char* const* frames = ANIM;
  const Image first{ANIM[0], 22};
  const std::string text = first.text(1, 22, 1);
  // The first four letters are only checked to be letters; the rest of the prompt is fixed.
  EXPECT_EQ(text.substr(4), " a key to continue");
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(text[i]))) << text;
  for (int n = 1; n <= 30; ++n) {
    const Image frame{frames[n - 1], 22};
    EXPECT_EQ(frame.text(1, 22, 1), text) << "frame " << n;
    for (int c = 1; c <= 22; ++c) {
      // Frame n colours cells n-8 to n. In frame 1, cell 1 gets k = 8, the band's last colour, 4;
      // in frame 30, cell 22 gets k = 0, also 4. Cells outside the band are dark grey, 8.
      const int k = c - (n - 8);  // index into the band, which covers cells n-8 .. n
      const unsigned char want = k >= 0 && k < 9 ? band[static_cast<size_t>(k)] : 8;
      EXPECT_EQ(frame.attr(c, 1), want) << "frame " << n << ", cell " << c;
    }
  }
}

TEST(KeyPrompt, BandEntersAndLeaves) {
  struct Case {
    const unsigned char* frame;
    int cell;
    unsigned char attr;
    int coloured;  // cells not dark grey
  };
  // ANIM[4] is frame 5: cell 1 gets k = 1 - (5 - 8) = 4, white 15, and the band covers cells 1 to
  // 5. ANIM[25] is frame 26: cells 18 to 26, cut at 22, so five are coloured again.
  const Case cases[] = {
      {ANIM[0], 1, 4, 1}, {ANIM[4], 1, 15, 5}, {ANIM[25], 22, 15, 5}, {ANIM[29], 22, 4, 1}};
  for (const Case& c : cases) {
    const Image frame{c.frame, 22};
    // The case's position in the array, used to label failures.
    const int n = static_cast<int>(&c - cases);
    EXPECT_EQ(frame.attr(c.cell, 1), c.attr) << "case " << n;
    int coloured = 0;
    for (int x = 1; x <= 22; ++x) coloured += frame.attr(x, 1) != 8;
    EXPECT_EQ(coloured, c.coloured) << "case " << n;
  }
}

// ---- the menu screen as drawn at start --------------------------------------------------------

// One line per row: the 80 glyphs, then the attributes (the foreground colour as a hex digit
// on black; other attributes as letters, listed under the rows).
std::string text_dump(const unsigned char* text, int rows) {
  // Attributes of 16 and above get letters in the order first met; letters.size() % 26 gives a
  // 27th such attribute 'A' again, and only the legend tells the two apart.
  std::map<unsigned char, char> letters;
  std::string out, legend;
  for (int y = 0; y < rows; ++y) {
    std::string glyphs, attrs;
    for (int x = 0; x < 80; ++x) {
      glyphs += cp437_utf8(text[y * 160 + x * 2]);
      const unsigned char a = text[y * 160 + x * 2 + 1];
      // Below 16 the background is black and the blink bit is clear, so one hex digit is the whole
      // attribute.
      if (a < 16) {
        attrs += "0123456789abcdef"[a];
        continue;
      }
      if (!letters.count(a)) {
        const char letter = static_cast<char>('A' + letters.size() % 26);
        letters[a] = letter;
        char line[32];
        std::snprintf(line, sizeof line, "%c = %02X\n", letter, a);
        legend += line;
      }
      attrs += letters[a];
    }
    char num[8];
    // Row numbers count from 1, padded to two columns.
    std::snprintf(num, sizeof num, "%2d ", y + 1);
    out += num + glyphs + " | " + attrs + "\n";
  }
  return out + legend;
}

// Without a golden file, or with UPDATE_GOLDEN=1, the dump is written and the test passes without
// comparing, so a first run always passes.
void expect_golden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(PROJECT_ROOT) + "/tests/assets/golden/" + name;
  std::ifstream in(path, std::ios::binary);
  const char* update = std::getenv("UPDATE_GOLDEN");
  if (!in || (update && std::string(update) == "1")) {
    std::ofstream out(path, std::ios::binary);
    out << actual;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    return;
  }
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() != actual) {
    // On a mismatch the actual dump is kept under BUILD_ROOT so it can be diffed against the
    // golden file.
    std::ofstream(std::string(BUILD_ROOT) + "/" + name + ".actual", std::ios::binary) << actual;
    ADD_FAILURE() << name << " differs from the golden dump; the actual dump is in " << BUILD_ROOT
                  << "/" << name << ".actual (UPDATE_GOLDEN=1 rewrites the golden file)";
  }
}

// The whole start-up: the menu screen rises, the catalogue of two files is listed, the bar
// stands on the first.
TEST_F(HeadlessPc, MenuScreenAsDrawnAtStart) {
  TempDir dir;
  // Both pictures are written by relative name, into the current directory, which holds the two
  // files the catalogue is expected to list.
  std::ofstream("DEMO.ANS", std::ios::binary) << "\x1b[1;31mOxil\x1b[0m\r\n";
  std::ofstream("LOGO.ANS", std::ios::binary) << "\x1b[1;37mlogo\x1b[0m\r\n";
  // The viewer state is reset first, then the lists are allocated (0 is required to go on), and
  // only then does startup draw the screen.
  reset_viewer_state();
  ASSERT_EQ(alloc_lists(), 0);
  startup();
  // Dumps all 25 rows as they stand after startup returns.
  expect_golden("menu_at_start.txt", text_dump(text_memory, 25));
}

}  // namespace
