// The paced replay: bytes in, screen cells out; where the pauses, retrace waits and scrolls
// fall on the virtual clock.
#include "viewer/picture/paced_replay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/conio.h"
#include "platform/machine/machine.h"
#include "platform/pc/video.h"
#include "support.h"
#include "viewer/base/display_options.h"
#include "viewer/frontend/options_panel.h"

using namespace std::string_literals;
using namespace picture_test;

namespace {

constexpr unsigned char OFF_SCREEN = 0xEE;  // text memory below row 25 before a replay

// Thirty numbered lines "01" to "30", each ended by CR LF.
std::string numbered_lines(int n) {
  std::string out;
  char line[16];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(line, sizeof line, "%02d\r\n", i);
    out += line;
  }
  return out;
}

std::vector<Cell> numbered_rows(int first_line, int last_line, int first_row) {
  std::vector<Cell> cells;
  char text[16];
  for (int i = first_line; i <= last_line; ++i) {
    std::snprintf(text, sizeof text, "%02d", i);
    cells = cells + run(1, first_row + i - first_line, text);
  }
  return cells;
}

struct ReplayCase {
  const char* name;
  std::string bytes;
  std::vector<Cell> cells;  // rows 1-25: these cells, every other byte zero
  bool cleared = false;     // ESC[2J: the first 32,000 bytes are spaces on `clear_attr`
  unsigned char clear_attr = 0;
};

const ReplayCase replay_cases[] = {
    {"empty file", "", {}},
    {"two characters", "AB", run(1, 1, "AB")},
    {"first byte 0x1A is drawn, a later one ends",
     "\x1a"
     "A\x1a"
     "B",
     run(1, 1,
         "\x1a"
         "A")},
    {"lone LF is drawn", "A\nB", run(1, 1, "A\nB")},
    {"CR eats whatever follows", "A\rBC", run(1, 1, "A") + run(1, 2, "C")},
    {"byte after ESC is dropped unseen", "\x1b\x1a[31mB", run(1, 1, "B", 0x07)},
    {"80 characters and CR LF on the bottom row scroll twice",
     "\x1b[3HM\x1b[25H" + times(80, "x") + "\r\n", run(1, 1, "M") + run(1, 23, times(80, "x"))},
    {"line ends past the bottom scroll", numbered_lines(30), numbered_rows(7, 30, 1)},
    {"ESC[5B on the bottom row scrolls one row", "\x1b[3HM\x1b[25HB\x1b[5BC",
     run(1, 2, "M") + run(1, 24, "B") + run(2, 25, "C")},
    {"ESC[30B from row 20 scrolls one row", "\x1b[20HM\x1b[30BC",
     run(1, 19, "M") + run(2, 25, "C")},
    {"a scroll blanks the new row in black whatever the attribute",
     "\x1b[44m\x1b[25H" + times(80, "x"), run(1, 24, times(80, "x"), 0x1F)},
    {"ESC[2J clears 32,000 bytes and homes", "AB\r\nCD\x1b[1;32;41m\x1b[2JE", run(1, 1, "E", 0x4A),
     true, 0x4A},
    {"ESC[J and ESC[1J do nothing", "A\x1b[JB\x1b[1JC", run(1, 1, "ABC")},
    {"ESC[K at column 1 blanks the row", "ABC\r\nDE\x1b[H\x1b[K",
     run(1, 1, times(80, " ")) + run(1, 2, "DE")},
    {"ESC[K at column 80 blanks one cell", "\x1b[2;80H\x1b[K", run(80, 2, " ")},
    {"ESC[m keeps the start attribute", "\x1b[mA\x1b[0mB", run(1, 1, "A") + run(2, 1, "B", 0x07)},
    {"bold and colours", "\x1b[1;34mA\x1b[0;33;44mB\x1b[1mC",
     run(1, 1, "A", 0x09) + run(2, 1, "B", 0x16) + run(3, 1, "C", 0x1E)},
    {"ESC[12H goes to row 12 column 1", "\x1b[12HX", run(1, 12, "X")},
    {"ESC[s and ESC[u", "\x1b[5;10H\x1b[s\x1b[HA\x1b[uB", run(1, 1, "A") + run(10, 5, "B")},
    {"ESC[10C stops at column 80", "\x1b[75C\x1b[10CX", run(80, 1, "X")},
    // Out-of-range positions are taken to the nearer edge of the screen.
    {"H with row and column 0", "AB\x1b[0;0HX", run(1, 1, "XB")},
    {"H past the bottom right corner", "\x1b[3HM\x1b[99;99HX", run(1, 2, "M") + run(80, 24, "X")},
    {"negative A on the bottom row does not scroll", "\x1b[3HM\x1b[25H\x1b[-5AX",
     run(1, 3, "M") + run(1, 25, "X")},
    {"negative B moves up to row 1", "\x1b[3H\x1b[-5BX", run(1, 1, "X")},
    {"negative C and D", "abc\x1b[-5CX\x1b[2H\x1b[-90DY", run(1, 1, "Xbc") + run(80, 2, "Y")},
    {"H with a huge row", "\x1b[3HM\x1b[32000;5HX", run(1, 3, "M") + run(5, 25, "X")},
    {"K at a position brought into range", "\x1b[5;-3H\x1b[K", run(1, 5, times(80, " "))},
};

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_viewer_state();
    std::memset(text_memory, 0, 4000);
    std::memset(text_memory + 4000, OFF_SCREEN, TEXT_MEMORY_SIZE - 4000);
  }
  ScratchDir dir;
};

TEST_F(ReplayTest, CasesDrawTheirCells) {
  HeadlessPc pc;
  smoothoption = 0;
  for (const ReplayCase& c : replay_cases) {
    std::memset(text_memory, 0, 4000);
    std::memset(text_memory + 4000, OFF_SCREEN, TEXT_MEMORY_SIZE - 4000);
    dir.write("CASE.ANS", c.bytes);
    ANSI untouched{-3, nullptr};
    ASSERT_EQ(Show_ANSI_File("CASE.ANS", &untouched), 0) << c.name;
    EXPECT_EQ(untouched.lines, -3) << c.name;
    std::vector<unsigned char> expected(TEXT_MEMORY_SIZE, 0);
    std::memset(expected.data() + 4000, OFF_SCREEN, TEXT_MEMORY_SIZE - 4000);
    if (c.cleared)
      for (int i = 0; i < 32000; i += 2) {
        expected[i] = 0x20;
        expected[i + 1] = c.clear_attr;
      }
    for (const Cell& cell : c.cells) {
      int at = cell_offset(cell.x, cell.y);
      expected[at] = cell.ch;
      expected[at + 1] = cell.attr;
    }
    int wrong = 0;
    for (int i = 0; i < TEXT_MEMORY_SIZE && wrong < 3; ++i)
      if (text_memory[i] != expected[i]) {
        ++wrong;
        ADD_FAILURE() << c.name << ": cell (" << (i % 160) / 2 + 1 << ", " << i / 160 + 1
                      << ") byte " << i % 2 << " is " << int(text_memory[i]) << ", expected "
                      << int(expected[i]);
      }
  }
  EXPECT_EQ(pc::now(), 0) << "with DELAY 0 and smoothing off the replay takes no time";
}

TEST_F(ReplayTest, FiftyRowPreparationAndBottomRow) {
  HeadlessPc pc;
  textmode(C4350);
  for (int i = 0; i < 8000; i += 2) {
    text_memory[i] = 'Z';
    text_memory[i + 1] = 0x07;
  }
  mode = 2;
  LINES_FROM_TOP_OF_SCREEN = 49;
  dir.write("TALL.ANS", "\x1b[48HM\x1b[50H" + times(80, "x") + "\x1b[99HY");
  ANSI pic{};
  ASSERT_EQ(Show_ANSI_File("TALL.ANS", &pic), 0);
  EXPECT_FALSE(cursor_visible());
  // Rows 1-24 kept their cells and moved up one row with the scroll at row 50.
  EXPECT_EQ(screen_text(1, 80, 1), times(80, "Z"));
  EXPECT_EQ(screen_text(1, 80, 23), times(80, "Z"));
  EXPECT_EQ(screen_text(1, 80, 24), std::string(80, '\0'));
  EXPECT_EQ(screen_attr(80, 24), 0);
  EXPECT_EQ(screen_char(1, 47), 'M');
  EXPECT_EQ(screen_text(1, 80, 49), times(80, "x"));
  EXPECT_EQ(screen_text(2, 80, 50), std::string(79, '\0'));
  EXPECT_EQ(screen_char(1, 50), 'Y');  // row 99 is taken to the bottom row, 50
}

TEST_F(ReplayTest, MissingFileInFiftyRowsStillPreparesThenReports) {
  HeadlessPc pc;
  textmode(C4350);
  for (int i = 0; i < 8000; i += 2) text_memory[i] = 'Z';
  mode = 2;
  LINES_FROM_TOP_OF_SCREEN = 49;
  gotoxy(3, 10);
  ANSI pic{};
  EXPECT_EQ(Show_ANSI_File("NOPE.ANS", &pic), 1);
  EXPECT_EQ(screen_text(3, 31, 10), "Cannot open NOPE.ANS for read");
  EXPECT_EQ(screen_text(1, 80, 25), std::string(80, '\0'));
  EXPECT_EQ(screen_text(1, 80, 50), std::string(80, '\0'));
  EXPECT_EQ(screen_char(1, 24), 'Z');
  EXPECT_FALSE(cursor_visible());
}

// Each drawn character waits DELAY ms before it is drawn; escapes, line ends and the bytes
// they eat cost nothing. A frame shown at time t therefore shows floor(t / DELAY) letters.
TEST_F(ReplayTest, DelayComesOnlyBeforeDrawnCharacters) {
  HeadlessPc pc({}, true);
  smoothoption = 0;
  DELAY = 30;
  dir.write("SLOW.ANS", "\x1b[1;31mA\r\nB\x1b[5CC\x1b[s\x1b[2;1H\x1b[uD\x1b[KE\r\n\r\n");
  ANSI pic{};
  ASSERT_EQ(Show_ANSI_File("SLOW.ANS", &pic), 0);
  EXPECT_EQ(pc::now(), 5 * 30 * 1000000LL);
  const auto& log = pc.backend().log();
  ASSERT_GE(log.size(), 8u);
  for (const pc::LoggedFrame& f : log) {
    int letters = 0;
    for (size_t i = 0; i < f.text.size(); i += 2) letters += f.text[i] >= 'A' && f.text[i] <= 'E';
    pc::nanos shown_at = f.number == 0 ? 0 : pc::frame_start(f.number);
    EXPECT_EQ(letters, shown_at / 30000000) << "frame " << f.number;
  }
}

struct ScrollTiming {
  const char* name;
  std::string bytes;
  int smooth;
  int scrolls;        // rows scrolled in all
  int64_t end_frame;  // the replay ends at the start of this frame
};

// Scrolls caused by characters and line ends wait for the start of a retrace when smoothing
// is on, so they come one a frame; the scroll of B never waits.
TEST_F(ReplayTest, ScrollsWaitForTheRetraceOnlyWhenTheyShould) {
  const ScrollTiming cases[] = {
      {"line ends, smooth", numbered_lines(30), 1, 6, 6},
      {"line ends, not smooth", numbered_lines(30), 0, 6, 0},
      {"character wraps, smooth", numbered_lines(24) + times(80 * 3, "x"), 1, 3, 3},
      {"ESC[B, smooth", numbered_lines(24) + "\x1b[B\x1b[B\x1b[B", 1, 3, 0},
  };
  for (const ScrollTiming& c : cases) {
    HeadlessPc pc({}, true);
    smoothoption = static_cast<int16_t>(c.smooth);
    dir.write("SCROLL.ANS", c.bytes);
    ANSI pic{};
    ASSERT_EQ(Show_ANSI_File("SCROLL.ANS", &pic), 0) << c.name;
    EXPECT_EQ(pc::now(), c.end_frame ? pc::frame_start(c.end_frame) : 0) << c.name;
    char top[16];
    std::snprintf(top, sizeof top, "%02d", c.scrolls + 1);
    EXPECT_EQ(screen_text(1, 2, 1), top) << c.name;
    // Frame k is shown just before the k-th retrace wait returns: k - 1 scrolls done.
    for (const pc::LoggedFrame& f : pc.backend().log()) {
      if (f.number == 0) continue;
      std::snprintf(top, sizeof top, "%02d", static_cast<int>(f.number));
      EXPECT_EQ(std::string(f.text.begin(), f.text.begin() + 1) + char(f.text[2]), top)
          << c.name << ", frame " << f.number;
    }
  }
}

// Messy input replays to the end; nothing is written past the 32,000 bytes that ESC[2J may
// clear (the sanitizer build watches every other write).
TEST_F(ReplayTest, BinaryJunkReplaysSafely) {
  HeadlessPc pc;
  smoothoption = 0;
  std::mt19937 rng(99);
  for (int round = 0; round < 30; ++round) {
    for (int m : {1, 2}) {
      mode = static_cast<int16_t>(m);
      LINES_FROM_TOP_OF_SCREEN = m == 2 ? 49 : 24;
      textmode(m == 2 ? C4350 : C80);
      std::memset(text_memory + 32000, OFF_SCREEN, TEXT_MEMORY_SIZE - 32000);
      std::string bytes(1 + rng() % 20000, '\0');
      const char favoured[] = "\x1b[;-0123456789ABCDHJKfmsu\r";
      for (char& b : bytes)
        b = round % 2 ? favoured[rng() % (sizeof favoured - 1)] : static_cast<char>(rng());
      dir.write("JUNK.ANS", bytes);
      ANSI pic{};
      ASSERT_EQ(Show_ANSI_File("JUNK.ANS", &pic), 0) << "round " << round;
      for (int i = 32000; i < TEXT_MEMORY_SIZE; ++i)
        if (text_memory[i] != OFF_SCREEN) {
          ADD_FAILURE() << "round " << round << ", mode " << m << ": byte " << i << " written";
          break;
        }
    }
  }
}

TEST_F(ReplayTest, RealLookingPictureGolden) {
  HeadlessPc pc;
  dir.write("HARBOUR.ANS", fixture("harbour.ans"));
  ANSI pic{};
  ASSERT_EQ(Show_ANSI_File("HARBOUR.ANS", &pic), 0);
  expect_golden("replay_harbour.txt", text_dump(text_memory, 25));
}

}  // namespace
