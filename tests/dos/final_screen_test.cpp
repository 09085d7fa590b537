// The text left on the host's screen after the program: which rows and cells, and how their
// colours are written, for the terminal (coloured) and the window (plain text).
#include "platform/dos/final_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/video.h"

namespace {

// A text screen of its own, with the power-on DAC: every cell a blank in light grey on black.
struct Screen {
  unsigned char text[8000];
  unsigned char dac[256][3];
  int rows = 25;
  int cursor_col = 0, cursor_row = 0;

  Screen() {
    for (int i = 0; i < 8000; i += 2) text[i] = ' ', text[i + 1] = 0x07;
    std::memcpy(dac, text_default_dac(), sizeof dac);
  }
  void write(int col, int row, const std::string& s, unsigned char attr = 0x07) {
    for (size_t i = 0; i < s.size(); ++i) {
      text[row * 160 + (col + static_cast<int>(i)) * 2] = static_cast<unsigned char>(s[i]);
      text[row * 160 + (col + static_cast<int>(i)) * 2 + 1] = attr;
    }
  }
  pc::Frame frame(int mode = 3) const {
    pc::Frame f;
    f.mode = mode;
    f.rows = rows;
    f.text = text;
    f.dac = dac;
    f.attr_palette = attr_palette;
    f.cursor_col = cursor_col;
    f.cursor_row = cursor_row;
    return f;
  }
};

// Colour codes that name the text colour: "f8" is colour 8 as foreground, "b1" colour 1 as
// background.
pc::TextColourCodes named_codes() {
  pc::TextColourCodes codes;
  for (int i = 0; i < 16; ++i) {
    // Formatted: GCC 12 at -O3 warns of "f" + std::to_string(i) (a false -Wrestrict).
    char name[8];
    std::snprintf(name, sizeof name, "f%d", i);
    codes.fg[i] = name;
    std::snprintf(name, sizeof name, "b%d", i);
    codes.bg[i] = name;
  }
  return codes;
}

TEST(FinalScreen, RowsDownToTheLastTextOrTheCursorAndNoTrailingBlanks) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> rows;  // row, text from column 1
    int cursor_row;
    int screen_rows;
    std::string expect;
  } cases[] = {
      {"two credit lines, the cursor below them",
       {{0, "Thanks for listening"}, {1, "  music by someone   "}},
       2,
       25,
       "Thanks for listening\n  music by someone\n"},
      {"the empty line of the missing tune stays: every row above the cursor's",
       {{0, "Sound output devices:"}, {2, "  a  Default"}, {4, "Select an output device : a"}},
       6,
       25,
       "Sound output devices:\n\n  a  Default\n\nSelect an output device : a\n\n"},
      {"text below the cursor is kept", {{0, "a"}, {2, "b"}}, 0, 25, "a\n\nb\n"},
      {"the cursor's own row with text ends its line", {{3, "end"}}, 3, 25, "\n\n\nend\n"},
      {"80x50 last row", {{49, "end"}}, 0, 50, std::string(49, '\n') + "end\n"},
      {"blank screen, cursor at the top", {}, 0, 25, ""},
      {"blank screen, cursor lower: its empty rows", {}, 2, 25, "\n\n"},
      {"escape byte shows as its glyph", {{0, "x\x1B[2Jy"}}, 1, 25, "x\xE2\x86\x90[2Jy\n"},
      {"NUL and 0xFF are blanks", {{0, std::string("a\0\xFF", 3)}}, 1, 25, "a\n"},
      {"a cursor above the screen", {{1, "b"}}, -7, 25, "\nb\n"},
      {"a cursor below the screen", {{0, "c"}}, 300, 25, "c\n" + std::string(24, '\n')},
  };
  for (const Case& c : cases) {
    Screen s;
    s.rows = c.screen_rows;
    for (const auto& [row, text] : c.rows) s.write(0, row, text);
    s.cursor_row = c.cursor_row;
    EXPECT_EQ(pc::final_screen_text(s.frame()), c.expect) << c.name;
  }
  Screen picture;
  picture.write(0, 0, "hidden");
  EXPECT_EQ(pc::final_screen_text(picture.frame(0x13)), "") << "mode 13h has no text";
}

TEST(FinalScreen, BlackBackgroundIsTheTerminalsOwnAndInvisibleGlyphsAreBlank) {
  const pc::TextColourCodes codes = named_codes();
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, unsigned char>> cells;  // text and attribute, from col 1
    std::string expect;                                        // the first line
  } cases[] = {
      {"dark grey on black: no background code, a reset at the end",
       {{"Oxil", 0x08}},
       "\x1b[f8mOxil\x1b[0m\r\n"},
      {"a coloured background is written, even for spaces, up to the last of them",
       {{"a", 0x1F}, {"  ", 0x10}},
       "\x1b[f15;b1ma  \x1b[0m\r\n"},
      {"back to black mid-row: the terminal's own background",
       {{"x", 0x4E}, {"y", 0x0E}},
       "\x1b[f14;b4mx\x1b[49my\x1b[0m\r\n"},
      {"a glyph in its background's colour shows nothing; light grey on black is the "
       "terminal's own text",
       {{"ab", 0x07}, {"HIDDEN", 0x00}, {"c", 0x07}},
       "ab      c\r\n"},
      {"light grey on black after a colour: the terminal's own foreground again",
       {{"a", 0x0E}, {"b", 0x07}, {"c", 0x17}},
       "\x1b[f14ma\x1b[39mb\x1b[f7;b1mc\x1b[0m\r\n"},
      {"an invisible glyph on blue is a blue space", {{"Z", 0x11}}, "\x1b[b1m \x1b[0m\r\n"},
      {"invisible glyphs at the end are dropped", {{"k", 0x07}, {"gone", 0x00}}, "k\r\n"},
  };
  for (const Case& c : cases) {
    Screen s;
    int col = 0;
    for (const auto& [text, attr] : c.cells) {
      s.write(col, 0, text, attr);
      col += static_cast<int>(text.size());
    }
    s.cursor_row = 1;
    EXPECT_EQ(pc::final_screen_text(s.frame(), &codes, "\r\n"), c.expect) << c.name;
  }
}

TEST(FinalScreen, BlackIsJudgedThroughTheDac) {
  // The exit fade darkens colour 1 (DAC entry 1) to black: blue cells then count as black.
  const pc::TextColourCodes codes = named_codes();
  Screen s;
  s.write(0, 0, "on faded blue", 0x17);
  s.write(0, 1, "   ", 0x10);
  s.write(0, 2, "x", 0x1E);
  std::memset(s.dac[attr_palette[1]], 0, 3);
  EXPECT_EQ(pc::final_screen_text(s.frame(), &codes, "\n"),
            "on faded blue\n"
            "\n"
            "\x1b[f14mx\x1b[0m\n");
}

}  // namespace
