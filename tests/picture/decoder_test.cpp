// The decoder: bytes in, picture cells and line count out.
#include "viewer/picture/decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/conio.h"
#include "platform/pc/video.h"
#include "support.h"

using namespace std::string_literals;
using namespace picture_test;

namespace {

// One input file and the classic picture it must decode to. Only the cells the file writes are
// listed; the rest field describes every other cell.
struct DecoderCase {
  const char* name;
  std::string bytes;
  int lines;
  std::vector<Cell> cells;  // the cells the file writes
  int rest = -1;            // the other cells: -1 zero bytes, else a space on this attribute
};

// Worked examples: "ESC[10C from column 75": 74 letters leave the cursor at column 75, and 75 + 10
// = 85 is held at 80. "cut to 16 bits": 65548 - 65536 = 12, so row 12. "past 19 characters": 18
// zeros plus "53" is 20 characters, and dropping the 20th leaves "…05", so row 5. A character
// written in column 80 wraps the cursor to the next row, and that row is counted in the line
// total.
const DecoderCase decoder_cases[] = {
    {"empty file", "", 0, {}},
    {"two characters", "AB", 1, run(1, 1, "AB")},
    {"80 characters then CR LF leave an empty row", times(80, "x") + "\r\n", 3,
     run(1, 1, times(80, "x"))},
    {"CR eats the byte after it", "A\rB", 2, run(1, 1, "A")},
    {"lone LF is a character", "A\nB", 1, run(1, 1, "A\nB")},
    {"NUL TAB BS and 0xFF are characters", "\0\t\b\xff"s, 1, run(1, 1, "\0\t\b\xff"s)},
    {"first byte 0x1A is a character",
     "\x1a"
     "A",
     1,
     run(1, 1,
         "\x1a"
         "A")},
    {"later 0x1A ends the decoding",
     "A\x1a"
     "B\r\nSAUCE00",
     1, run(1, 1, "A")},
    {"0x1A eaten by a CR does not end it",
     "A\r\x1a"
     "B",
     2, run(1, 1, "A") + run(1, 2, "B")},
    {"byte after ESC is dropped unseen", "\x1b\x1a[31mB", 1, run(1, 1, "B", 0x07)},
    {"ESC[2J blanks 400 rows and homes", "AB\r\n\r\nC\x1b[2JD", 3, run(1, 1, "D"), 0x0F},
    {"ESC[2J blanks in the current attribute", "\x1b[1;33;44m\x1b[2J", 1, {}, 0x1E},
    {"ESC[J and ESC[1J do nothing", "A\x1b[JB\x1b[1JC", 1, run(1, 1, "ABC")},
    {"ESC[m changes nothing", "\x1b[mA", 1, run(1, 1, "A")},
    {"ESC[0m gives light grey", "\x1b[0mA", 1, run(1, 1, "A", 0x07)},
    {"ESC[1;34m gives light blue", "\x1b[1;34mA", 1, run(1, 1, "A", 0x09)},
    {"bold lasts into a later colour", "\x1b[1mA\x1b[33mB\x1b[44mC\x1b[5mD", 1,
     run(1, 1, "A", 0x0F) + run(2, 1, "B", 0x0E) + run(3, 1, "CD", 0x1E)},
    {"foregrounds plain and bold",
     "\x1b[0;30m0\x1b[31m1\x1b[32m2\x1b[33m3\x1b[34m4\x1b[35m5\x1b[36m6\x1b[37m7"
     "\x1b[1;30m0\x1b[31m1\x1b[32m2\x1b[33m3\x1b[34m4\x1b[35m5\x1b[36m6\x1b[37m7",
     1,
     {{1, 1, '0', 0x00},
      {2, 1, '1', 0x04},
      {3, 1, '2', 0x02},
      {4, 1, '3', 0x06},
      {5, 1, '4', 0x01},
      {6, 1, '5', 0x05},
      {7, 1, '6', 0x03},
      {8, 1, '7', 0x07},
      {9, 1, '0', 0x08},
      {10, 1, '1', 0x0C},
      {11, 1, '2', 0x0A},
      {12, 1, '3', 0x0E},
      {13, 1, '4', 0x09},
      {14, 1, '5', 0x0D},
      {15, 1, '6', 0x0B},
      {16, 1, '7', 0x0F}}},
    {"backgrounds keep the foreground",
     "\x1b[0;40m0\x1b[41m1\x1b[42m2\x1b[43m3\x1b[44m4\x1b[45m5\x1b[46m6\x1b[47m7",
     1,
     {{1, 1, '0', 0x07},
      {2, 1, '1', 0x47},
      {3, 1, '2', 0x27},
      {4, 1, '3', 0x67},
      {5, 1, '4', 0x17},
      {6, 1, '5', 0x57},
      {7, 1, '6', 0x37},
      {8, 1, '7', 0x77}}},
    {"other attribute values are ignored", "\x1b[0m\x1b[2;5;7;29;38;39;48;-1mA", 1,
     run(1, 1, "A", 0x07)},
    {"empty parameter before ; counts as 0", "\x1b[1;;5mA", 1, run(1, 1, "A", 0x07)},
    {"trailing empty parameter is not stored", "\x1b[31;mA", 1, run(1, 1, "A", 0x04)},
    {"ESC[10C from column 75 ends at 80", times(74, "a") + "\x1b[10CX", 2,
     run(1, 1, times(74, "a")) + run(80, 1, "X")},
    {"ESC[250B stops at row 200", "\x1b[250BX", 200, run(1, 200, "X")},
    {"ESC[5A and ESC[5D stop at the edges", "\x1b[5A\x1b[5DX", 1, run(1, 1, "X")},
    {"a count of 0 moves nothing", "\x1b[3;3H\x1b[0A\x1b[0B\x1b[0C\x1b[0DX", 3, run(3, 3, "X")},
    {"ESC[12H goes to row 12 column 1", "\x1b[12HX", 12, run(1, 12, "X")},
    {"ESC[H goes home", "AB\x1b[HX", 1, run(1, 1, "XB")},
    {"f positions like H", "\x1b[3;7fX", 3, run(7, 3, "X")},
    {"ESC[u without ESC[s goes home", "AB\x1b[uC", 1, run(1, 1, "CB")},
    {"ESC[s and ESC[u", "\x1b[5;10H\x1b[s\x1b[HA\x1b[uB", 5, run(1, 1, "A") + run(10, 5, "B")},
    {"ESC[K at column 1 blanks the row", "ABC\r\nDE\x1b[1;1H\x1b[K", 2,
     run(1, 1, times(80, " ")) + run(1, 2, "DE")},
    {"ESC[K at column 80 blanks one cell", times(79, "a") + "\x1b[K", 1,
     run(1, 1, times(79, "a") + " ")},
    {"unknown letter ends the sequence", "\x1b[12;34xyz", 1, run(1, 1, "yz")},
    {"sequence takes text up to the next letter", "\x1b[1\r\nAB", 1, run(1, 1, "B")},
    {"399 line ends stop the decoding at row 400", times(399, "\r\n") + "A", 400, {}},
    {"sequence cut off by the end", "A\x1b[12", 1, run(1, 1, "A")},
    {"lone ESC at the end", "A\x1b", 1, run(1, 1, "A")},
    // Out-of-range positions: columns and rows are taken to the nearer edge; row 400 ends it.
    {"H with row and column 0", "AB\x1b[0;0HX", 1, run(1, 1, "XB")},
    {"H with negative values", "AB\x1b[-5;-7HX", 1, run(1, 1, "XB")},
    {"H with column past 80", "\x1b[5;200HXY", 6, run(80, 5, "X") + run(1, 6, "Y")},
    {"H to row 399 column 80 then a character", "\x1b[399;80HXY", 400, run(80, 399, "X")},
    {"H to row 400 or more ends the decoding", "A\x1b[999HX", 400, run(1, 1, "A")},
    {"negative A moves down", "\x1b[-5AX", 6, run(1, 6, "X")},
    {"negative B moves up to row 1", "\x1b[3H\x1b[-5BX", 3, run(1, 1, "X")},
    {"negative C moves left to column 1", "abc\x1b[-5CX", 1, run(1, 1, "Xbc")},
    {"negative D moves right to column 80", "\x1b[-90DX", 2, run(80, 1, "X")},
    {"huge negative A ends the decoding", "A\x1b[-30000AX", 400, run(1, 1, "A")},
    {"K at a position brought into range", "\x1b[5;-3H\x1b[K", 5, run(1, 5, times(80, " "))},
    {"parameters are cut to 16 bits", "\x1b[65548HX", 12, run(1, 12, "X")},
    {"parameter text past 19 characters is dropped", "\x1b[" + times(18, "0") + "53HX", 5,
     run(1, 5, "X")},
    {"parameters past the tenth are dropped", "\x1b[1;1;1;1;1;1;1;1;1;1;31mX", 1,
     run(1, 1, "X", 0x0F)},
};

// Each test starts from reset viewer globals. Files written into dir are opened by bare name, and
// the headless PC takes the screen output.
class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_viewer_state(); }
  ScratchDir dir;
  HeadlessPc pc;
};

TEST_F(DecoderTest, CasesGiveTheirCellsAndLineCount) {
  for (const DecoderCase& c : decoder_cases) {
    dir.write("CASE.ANS", c.bytes);
    // Lines starts at -1 and Ansi at null, so a successful read must set both.
    ANSI pic{-1, nullptr};
    ASSERT_EQ(Read_ANSI_File("CASE.ANS", &pic), 0) << c.name;
    EXPECT_EQ(pic.lines, c.lines) << c.name;
    // The expected picture starts as all zero bytes, which is what the decoder leaves in unwritten
    // cells. When rest is set, it instead starts as spaces on that attribute, as after ESC[2J.
    std::vector<unsigned char> expected(ANSI_SIZE, 0);
    if (c.rest >= 0)
      for (long i = 0; i < ANSI_SIZE; i += 2) {
        expected[i] = 0x20;
        expected[i + 1] = static_cast<unsigned char>(c.rest);
      }
    for (const Cell& cell : c.cells) {
      // The listed cells overwrite the background. Positions count from 1, and each row takes 160
      // bytes, as the failure message's arithmetic also assumes.
      long at = cell_offset(cell.x, cell.y);
      expected[at] = cell.ch;
      expected[at + 1] = cell.attr;
    }
    int wrong = 0;
    // Reporting stops after three wrong bytes, so one broken case cannot flood the output.
    for (long i = 0; i < ANSI_SIZE && wrong < 3; ++i)
      if (pic.Ansi[i] != expected[i]) {
        ++wrong;
        // The byte index is turned back into a cell. For example, i = 164 gives column (164 % 160)
        // / 2 + 1 = 3, row 164 / 160 + 1 = 2, and byte 0, which is the character.
        ADD_FAILURE() << c.name << ": cell (" << (i % 160) / 2 + 1 << ", " << i / 160 + 1
                      << ") byte " << i % 2 << " is " << int(pic.Ansi[i]) << ", expected "
                      << int(expected[i]);
      }
    // The picture buffer is owned by the caller after a successful read and is released with free.
    std::free(pic.Ansi);
  }
}

// The decoder works on bytes in memory and may be given a file in pieces: every case, split in
// two at every byte, gives the picture and line count it gives whole, which are the ones the
// file layer gives.
TEST_F(DecoderTest, PiecesSplitAnywhereGiveTheWholePicture) {
  std::vector<unsigned char> whole(ANSI_SIZE), pieces(ANSI_SIZE);
  for (const DecoderCase& c : decoder_cases) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    // Decoding the whole buffer in memory gives the reference, which the file path must match
    // exactly.
    const int16_t lines = decode_ansi(bytes, c.bytes.size(), whole.data());
    dir.write("CASE.ANS", c.bytes);
    ANSI pic{};
    ASSERT_EQ(Read_ANSI_File("CASE.ANS", &pic), 0) << c.name;
    EXPECT_EQ(pic.lines, lines) << c.name;
    EXPECT_EQ(std::memcmp(pic.Ansi, whole.data(), ANSI_SIZE), 0) << c.name;
    std::free(pic.Ansi);
    // The split point runs from 0 to the full size, so an empty first piece and an empty second
    // piece are both tried.
    for (size_t at = 0; at <= c.bytes.size(); ++at) {
      AnsiDecoding d;
      // pieces is reused for every split. The comparison below therefore also requires
      // start_decoding to set up the whole buffer again each time.
      start_decoding(d, pieces.data());
      // A true result from the first piece is treated as decoding having stopped, for example at
      // 0x1A or row 400, so the rest is not fed in. The finished count must still match.
      if (!decode_bytes(d, bytes, at)) decode_bytes(d, bytes + at, c.bytes.size() - at);
      EXPECT_EQ(finish_decoding(d), lines) << c.name << ", split at " << at;
      EXPECT_TRUE(pieces == whole) << c.name << ", split at " << at;
    }
  }
}

// On a missing file the read returns 1 and leaves both record fields as they were, shown by the -7
// and the marker pointer.
TEST_F(DecoderTest, MissingFilePrintsAtTheCursorAndLeavesTheRecord) {
  gotoxy(5, 3);
  unsigned char marker = 0;
  ANSI pic{-7, &marker};
  EXPECT_EQ(Read_ANSI_File("NOPE.ANS", &pic), 1);
  EXPECT_EQ(pic.lines, -7);
  EXPECT_EQ(pic.Ansi, &marker);
  // The message is 29 characters long, so starting at column 5 it fills columns 5 to 33. The
  // cursor is left at column 34 on the same row.
  EXPECT_EQ(screen_text(5, 33, 3), "Cannot open NOPE.ANS for read");
  EXPECT_EQ(wherex(), 34);  // no line end
  EXPECT_EQ(wherey(), 3);
}

// Messy input: each file decodes to the end without a write outside the picture (the
// sanitizer build watches), and no attribute ever gets the blink bit.
TEST_F(DecoderTest, BinaryJunkDecodesSafely) {
  // A fixed seed makes every round the same on every run.
  std::mt19937 rng(1234);
  for (int round = 0; round < 40; ++round) {
    // Each file is 1 to 20000 bytes long.
    std::string bytes(1 + rng() % 20000, '\0');
    // Some rounds lean on ESC, CR and digits, which drive the cursor hardest.
    const char favoured[] = "\x1b[;-0123456789ABCDHJKfmsu\r";
    for (char& b : bytes)
      b = round % 2 ? favoured[rng() % (sizeof favoured - 1)] : static_cast<char>(rng());
    dir.write("JUNK.ANS", bytes);
    ANSI pic{};
    ASSERT_EQ(Read_ANSI_File("JUNK.ANS", &pic), 0) << "round " << round;
    EXPECT_GE(pic.lines, 0) << "round " << round;
    EXPECT_LE(pic.lines, 400) << "round " << round;
    // Odd offsets are attributes. The classic decoding ignores the blink code 5, so bit 7 must
    // never appear.
    for (long i = 1; i < ANSI_SIZE; i += 2)
      if (pic.Ansi[i] & 0x80) {
        ADD_FAILURE() << "round " << round << ": blink bit at byte " << i;
        break;
      }
    std::free(pic.Ansi);
  }
}

TEST_F(DecoderTest, SeveralMegabytesAreReadToTheEnd) {
  // Each repeat is 11 bytes: X, then ESC[H home, then ESC[1;31m. 400000 repeats give 4.4 million
  // bytes, and a final Z is written at (2, 2).
  std::string bytes = times(400000, "X\x1b[H\x1b[1;31m") + "\x1b[2;2HZ";
  ASSERT_GT(bytes.size(), 4000000u);
  dir.write("BIG.ANS", bytes);
  ANSI pic{};
  ASSERT_EQ(Read_ANSI_File("BIG.ANS", &pic), 0);
  // Every X lands at home, and only the closing Z reaches row 2, so the count is 2.
  EXPECT_EQ(pic.lines, 2);
  EXPECT_EQ(pic.Ansi[0], 'X');
  // Offset 160 + 2 is cell (2, 2). Its attribute 0x0C is bright red, left over from the last
  // ESC[1;31m.
  EXPECT_EQ(pic.Ansi[160 + 2], 'Z');
  EXPECT_EQ(pic.Ansi[160 + 3], 0x0C);
  std::free(pic.Ansi);
}

// --- Pictures as drawn: another width, rows past 400, the blink code ---------------------------

struct LayoutCase {
  // The same as DecoderCase, plus the layout the picture is read with.
  const char* name;
  AnsiLayout layout;
  std::string bytes;
  int lines;
  std::vector<Cell> cells;  // the cells the file writes, (x, y) counted from 1
  int rest = -1;            // the other cells: -1 zero bytes, else a space on this attribute
};

// The fields are width, rows, the limit for downward moves, and whether the blink code sets bit 7.
// layout(80, 400, 200) matches the sizes the classic cases show: 80 columns, 400 rows, and B
// stopping at row 200.
AnsiLayout layout(int width, int rows, int down_limit, bool blink_attribute = true) {
  return AnsiLayout{width, rows, down_limit, blink_attribute};
}

// Worked examples: "K blanks to the width": from column 100 to 120 is 21 cells, on 0x1F, which is
// bright white on blue from ESC[1;44m. "a width past 255": 256 letters fill row 1's 255 cells and
// put the last one on row 2.
const LayoutCase layout_cases[] = {
    {"160 columns: no wrap at 80", long_layout(160, true), times(100, "x"), 1,
     run(1, 1, times(100, "x"))},
    {"160 columns: the wrap after the 160th", long_layout(160, true), times(161, "y"), 2,
     run(1, 1, times(160, "y")) + run(1, 2, "y")},
    {"3 columns", long_layout(3, true), "ABCDEFG", 3,
     run(1, 1, "ABC") + run(1, 2, "DEF") + run(1, 3, "G")},
    // A character in the last column wraps the cursor to the next row, which counts.
    {"C stops at the width", long_layout(100, true), "\x1b[150CX", 2, run(100, 1, "X")},
    {"H past the width is brought to it", long_layout(120, true), "\x1b[2;999HX", 3,
     run(120, 2, "X")},
    {"K blanks to the width", long_layout(120, true), "\x1b[1;44m\x1b[3;100H\x1b[K", 3,
     run(100, 3, times(21, " "), 0x1F)},
    {"rows past 400", long_layout(80, true), times(600, "\r\n") + "X", 601, run(1, 601, "X")},
    {"B goes past 200 in a long picture", long_layout(80, true), "\x1b[250BX", 251,
     run(1, 251, "X")},
    {"B stops on the last row it may write", long_layout(80, true), "\x1b[30000BX", LONG_ROWS - 1,
     run(1, LONG_ROWS - 1, "X")},
    {"the last row ends the reading",
     long_layout(80, true),
     times(LONG_ROWS - 1, "\r\n") + "X",
     LONG_ROWS,
     {}},
    {"a width past 255 is 255", long_layout(1000, true), times(256, "z"), 2,
     run(1, 1, times(255, "z")) + run(1, 2, "z")},
    {"ESC[2J blanks every row", layout(90, 20, 20), "A\x1b[1;32;41m\x1b[2JB", 1,
     run(1, 1, "B", 0x4A), 0x4A},
    {"the blink code is bit 7, 40-47 keep it, 25 clears it", layout(80, 400, 200),
     "\x1b[5mA\x1b[44mB\x1b[25mC\x1b[5;0mD", 1,
     run(1, 1, "A", 0x8F) + run(2, 1, "B", 0x9F) + run(3, 1, "C", 0x1F) + run(4, 1, "D", 0x07)},
    {"without it the blink code does nothing", layout(80, 400, 200, false), "\x1b[5mA\x1b[44mB", 1,
     run(1, 1, "A", 0x0F) + run(2, 1, "B", 0x1F)},
};

TEST_F(DecoderTest, LayoutsGiveTheirCellsAndLineCount) {
  for (const LayoutCase& c : layout_cases) {
    dir.write("CASE.ANS", c.bytes);
    AnsiPicture pic;
    ASSERT_EQ(Read_ANSI_Picture("CASE.ANS", c.layout, &pic), 0) << c.name;
    // Widths above WIDE_COLUMNS are held to it; the 1000-column case expects a 255-column picture.
    const int width = c.layout.width > WIDE_COLUMNS ? WIDE_COLUMNS : c.layout.width;
    ASSERT_EQ(pic.width, width) << c.name;
    ASSERT_EQ(pic.rows, c.layout.rows) << c.name;
    EXPECT_EQ(pic.lines, c.lines) << c.name;
    // The cast makes the rows × width × 2 product in long rather than int.
    const long size = static_cast<long>(pic.rows) * pic.width * 2;
    std::vector<unsigned char> expected(static_cast<size_t>(size), 0);
    if (c.rest >= 0)
      for (long i = 0; i < size; i += 2) {
        expected[i] = 0x20;
        expected[i + 1] = static_cast<unsigned char>(c.rest);
      }
    for (const Cell& cell : c.cells) {
      // Offset of a 1-based cell at this width. For example, width 120 and cell (120, 2) give (1 ×
      // 120 + 119) × 2 = 478.
      long at = (static_cast<long>(cell.y - 1) * pic.width + cell.x - 1) * 2;
      expected[at] = cell.ch;
      expected[at + 1] = cell.attr;
    }
    int wrong = 0;
    for (long i = 0; i < size && wrong < 3; ++i)
      if (pic.cells[i] != expected[i]) {
        ++wrong;
        // This is the inverse of the offset above, using width × 2 bytes per row.
        ADD_FAILURE() << c.name << ": cell (" << (i % (pic.width * 2)) / 2 + 1 << ", "
                      << i / (pic.width * 2) + 1 << ") byte " << i % 2 << " is "
                      << int(pic.cells[i]) << ", expected " << int(expected[i]);
      }
    std::free(pic.cells);
  }
}

// The classic layout through the general path gives exactly the classic picture.
TEST_F(DecoderTest, TheClassicLayoutIsTheClassicDecoding) {
  for (const DecoderCase& c : decoder_cases) {
    dir.write("CASE.ANS", c.bytes);
    ANSI classic{};
    AnsiPicture general;
    ASSERT_EQ(Read_ANSI_File("CASE.ANS", &classic), 0) << c.name;
    // The default AnsiLayout must reproduce the classic decoding, both in line count and in the
    // first ANSI_SIZE bytes.
    ASSERT_EQ(Read_ANSI_Picture("CASE.ANS", AnsiLayout{}, &general), 0) << c.name;
    EXPECT_EQ(general.lines, classic.lines) << c.name;
    EXPECT_EQ(std::memcmp(general.cells, classic.Ansi, ANSI_SIZE), 0) << c.name;
    std::free(classic.Ansi);
    std::free(general.cells);
  }
}

// Messy input at odd widths and the longest length: no write outside the picture (the
// sanitizer build watches), and the line count within the rows.
TEST_F(DecoderTest, BinaryJunkDecodesSafelyAtEveryWidth) {
  std::mt19937 rng(4321);
  // The widths cover the smallest (1 and 2), each side of 80, 160, and the largest (255).
  for (int width : {1, 2, 79, 81, 160, 255}) {
    for (int round = 0; round < 6; ++round) {
      std::string bytes(1 + rng() % 30000, '\0');
      const char favoured[] = "\x1b[;-0123456789ABCDHJKfmsu\r5";
      for (char& b : bytes)
        b = round % 2 ? favoured[rng() % (sizeof favoured - 1)] : static_cast<char>(rng());
      dir.write("JUNK.ANS", bytes);
      AnsiPicture pic;
      ASSERT_EQ(Read_ANSI_Picture("JUNK.ANS", long_layout(width, true), &pic), 0);
      EXPECT_GE(pic.lines, 0) << width;
      // The count may reach LONG_ROWS, because reaching the last row itself ends the reading.
      EXPECT_LE(pic.lines, LONG_ROWS) << width;
      std::free(pic.cells);
    }
  }
}

TEST_F(DecoderTest, MissingFileGivesNoPicture) {
  gotoxy(1, 2);
  AnsiPicture pic;
  EXPECT_EQ(Read_ANSI_Picture("NOPE.ANS", long_layout(160, true), &pic), 1);
  // On failure no buffer is handed out, so there is nothing for the caller to free.
  EXPECT_EQ(pic.cells, nullptr);
  // From cursor column 1 on row 2, the 29-character message fills columns 1 to 29.
  EXPECT_EQ(screen_text(1, 29, 2), "Cannot open NOPE.ANS for read");
}

}  // namespace
