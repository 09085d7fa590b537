#include "platform/backends/web/dos_prompt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using pc::ShellScreen;

// A screen of `rows` lines, each filled with its own letter in attribute 0x1E (so that what the
// shell writes, in 0x07, and what moved, stand out).
struct Screen {
  std::vector<unsigned char> cells;
  ShellScreen s;
  Screen(int rows, int col, int row) : cells(static_cast<size_t>(rows) * 160) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 80; ++c) {
        cells[(r * 80 + c) * 2] = static_cast<unsigned char>('a' + r % 26);
        cells[(r * 80 + c) * 2 + 1] = 0x1E;
      }
    s = {cells.data(), rows, col, row};
  }
  // The characters of a row from column `from`, `n` of them.
  std::string text(int row, int from, int n) const {
    std::string out;
    for (int c = from; c < from + n; ++c) out += static_cast<char>(cells[(row * 80 + c) * 2]);
    return out;
  }
  unsigned char attr(int row, int col) const { return cells[(row * 80 + col) * 2 + 1]; }
};

TEST(DosPrompt, ThePromptGoesOnALineOfItsOwnAtTheCursor) {
  struct Case {
    const char* name;
    int rows, col, row;
    int prompt_row;  // where the prompt is written after the cursor's moves
    int cursor_col, cursor_row;
    bool scrolled;  // the screen moved up a line
  };
  const Case cases[] = {
      {"home of a screen", 25, 0, 0, 0, 7, 0, false},
      {"start of a middle line", 25, 0, 12, 12, 7, 12, false},
      {"inside a line: the next one", 25, 30, 3, 4, 7, 4, false},
      {"start of the last line", 25, 0, 24, 24, 7, 24, false},
      {"inside the last line: scrolls", 25, 5, 24, 24, 7, 24, true},
      {"inside the last of 50 lines", 50, 79, 49, 49, 7, 49, true},
      {"a cursor off the screen is put on its last line", 25, 0, 40, 24, 7, 24, false},
  };
  for (const Case& k : cases) {
    Screen sc(k.rows, k.col, k.row);
    pc::shell_prompt(sc.s);
    EXPECT_EQ(sc.text(k.prompt_row, 0, 7), "C:\\ART>") << k.name;
    for (int c = 0; c < 7; ++c) EXPECT_EQ(sc.attr(k.prompt_row, c), 0x07) << k.name;
    EXPECT_EQ(sc.s.col, k.cursor_col) << k.name;
    EXPECT_EQ(sc.s.row, k.cursor_row) << k.name;
    // The rest of the prompt's line: untouched, or cleared on a new line made by scrolling.
    EXPECT_EQ(sc.text(k.prompt_row, 7, 1)[0], k.scrolled ? ' ' : 'a' + k.prompt_row % 26) << k.name;
    // The first line: its own letter, or the second's after a scroll.
    EXPECT_EQ(sc.text(0, 0, 1)[0], k.scrolled ? 'b' : (k.prompt_row == 0 ? 'C' : 'a')) << k.name;
  }
}

TEST(DosPrompt, KeysLeftForTheShellAreEchoedAsTheCommandLineDoes) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;      // BIOS words
    std::vector<std::string> lines;  // rows 24 - lines.size() + 1 .. 24, first 12 columns
    int cursor_col;
  };
  // The prompt starts on the last of 25 lines, on a screen of blanks.
  const Case cases[] = {
      {"a letter", {0x1E61}, {"C:\\ART>a    "}, 8},
      {"letters and a digit", {0x2E63, 0x2064, 0x0231}, {"C:\\ART>cd1  "}, 10},
      {"Enter: a new prompt", {0x1C0D}, {"C:\\ART>     ", "C:\\ART>     "}, 7},
      {"Esc: a backslash, the next line", {0x011B}, {"C:\\ART>\\    ", "            "}, 0},
      {"Backspace takes back a letter", {0x1E61, 0x3062, 0x0E08}, {"C:\\ART>a    "}, 8},
      {"Backspace never takes the prompt", {0x0E08, 0x0E08}, {"C:\\ART>     "}, 7},
      {"Tab to the next eighth column", {0x0F09, 0x1E61}, {"C:\\ART> a   "}, 9},
      {"a control character as ^ and its letter", {0x2E03}, {"C:\\ART>^C   "}, 9},
      {"function and cursor keys are not echoed", {0x3B00, 0x48E0, 0x4800}, {"C:\\ART>     "}, 7},
      {"a code page 437 character", {0x0082}, {"C:\\ART>\x82    "}, 8},
  };
  for (const Case& k : cases) {
    Screen sc(25, 0, 24);
    for (size_t i = 0; i < sc.cells.size(); i += 2) {
      sc.cells[i] = ' ';
      sc.cells[i + 1] = 0x07;
    }
    pc::shell_prompt(sc.s);
    for (uint16_t w : k.keys) pc::shell_echo(sc.s, w);
    int first = 25 - static_cast<int>(k.lines.size());
    for (size_t i = 0; i < k.lines.size(); ++i)
      EXPECT_EQ(sc.text(first + static_cast<int>(i), 0, 12), k.lines[i])
          << k.name << ", line " << i;
    EXPECT_EQ(sc.s.col, k.cursor_col) << k.name;
    EXPECT_EQ(sc.s.row, 24) << k.name;
  }
}

TEST(DosPrompt, EchoPastTheLastColumnWrapsAndScrollsWithinTheScreen) {
  Screen sc(25, 0, 24);
  pc::shell_prompt(sc.s);
  for (int i = 0; i < 80; ++i) pc::shell_echo(sc.s, 0x2D78);  // 'x'
  EXPECT_EQ(sc.s.row, 24);
  EXPECT_EQ(sc.s.col, 7);
  EXPECT_EQ(sc.text(23, 0, 8), "C:\\ART>x");
  EXPECT_EQ(sc.text(23, 79, 1), "x");
  EXPECT_EQ(sc.text(24, 0, 8), "xxxxxxx ");
  EXPECT_EQ(sc.text(0, 0, 1), "b");  // the first line went up and off
}

}  // namespace
