// The VGA's dots: glyphs of both fonts, the ninth column, colours through the attribute
// palette and the DAC, blink, cursor, mode 13h, and whole screens against golden pictures.
#include "platform/render/renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <fstream>
#include <iterator>

#include "golden_png.h"
#include "platform/machine/machine.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "platform/machine/ports.h"
#include "testkit/headless_pc.h"
#include "testkit/scratch_dir.h"
#include "viewer/base/viewer_state.h"
#include "viewer/picture/scroll_view.h"

namespace {

using pc::Frame;
using pc::Image;

constexpr uint32_t BLACK = 0xFF000000, BLUE = 0xFF0000AA, RED = 0xFFAA0000, LIGHT_GREY = 0xFFAAAAAA,
                   YELLOW = 0xFFFFFF55, WHITE = 0xFFFFFFFF;

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override { video_reset(); }
  void TearDown() override { video_reset(); }

  static void put(int col, int row, unsigned char ch, unsigned char attr) {
    text_memory[row * 160 + col * 2] = ch;
    text_memory[row * 160 + col * 2 + 1] = attr;
  }
  static void set_dac(int entry, int r, int g, int b) {
    outportb(0x3C8, static_cast<unsigned char>(entry));
    outportb(0x3C9, static_cast<unsigned char>(r));
    outportb(0x3C9, static_cast<unsigned char>(g));
    outportb(0x3C9, static_cast<unsigned char>(b));
  }
  static Frame frame() {
    Frame f = pc::current_frame();
    f.cursor_visible = false;
    f.blink_visible = true;
    return f;
  }
  static Image render(const Frame& f) {
    Image img;
    pc::render_frame(f, img);
    return img;
  }
  // The dots of cell (col, row) as '#' (colour `on`) and '.' (anything else), one string per
  // scan line, nine columns wide.
  static std::vector<std::string> cell_dots(const Image& img, int col, int row, int cell_h,
                                            uint32_t on) {
    std::vector<std::string> lines;
    for (int y = 0; y < cell_h; ++y) {
      std::string s;
      for (int x = 0; x < 9; ++x) s += img.at(col * 9 + x, row * cell_h + y) == on ? '#' : '.';
      lines.push_back(s);
    }
    return lines;
  }
};

TEST_F(RendererTest, GlyphsOfBothFontsAreTheVgaShapes) {
  struct Case {
    const char* name;
    int rows;
    unsigned char ch;
    std::vector<std::string> dots;
  } cases[] = {
      {"A 9x16",
       25,
       'A',
       {".........", ".........", "...#.....", "..###....", ".##.##...", "##...##..", "##...##..",
        "#######..", "##...##..", "##...##..", "##...##..", "##...##..", ".........", ".........",
        ".........", "........."}},
      {"A 9x8",
       50,
       'A',
       {"..##.....", ".####....", "##..##...", "##..##...", "######...", "##..##...", "##..##...",
        "........."}},
      // Bytes where other code pages differ from 437 show the glyphs of 437.
      {"cent 9x8",
       50,
       0x9B,
       {"...##....", "...##....", ".######..", "##.......", "##.......", ".######..", "...##....",
        "...##...."}},
      {"yen 9x8",
       50,
       0x9D,
       {"##..##...", "##..##...", ".####....", "######...", "..##.....", "######...", "..##.....",
        "..##....."}},
      {"right guillemet 9x8",
       50,
       0xAF,
       {".........", "##..##...", ".##..##..", "..##..##.", ".##..##..", "##..##...", ".........",
        "........."}},
  };
  for (const Case& c : cases) {
    bios_set_mode(c.rows == 50 ? MODE_TEXT80X50 : MODE_TEXT80);
    put(3, 2, c.ch, 0x0F);
    Image img = render(frame());
    EXPECT_EQ(cell_dots(img, 3, 2, 400 / c.rows, WHITE), c.dots) << c.name;
  }
}

TEST_F(RendererTest, NinthColumnRepeatsTheEighthOnlyForLineGraphics) {
  struct Case {
    unsigned char ch;
    bool extends;
  } cases[] = {{0xC0, true},  {0xC4, true},  {0xDB, true},  {0xDF, true}, {0xB0, false},
               {0xB3, false}, {0xBF, false}, {0xE0, false}, {'_', false}};
  for (int rows : {25, 50}) {
    bios_set_mode(rows == 50 ? MODE_TEXT80X50 : MODE_TEXT80);
    for (const Case& c : cases) put(c.ch % 80, 1, c.ch, 0x1E);
    Image img = render(frame());
    const int h = 400 / rows;
    for (const Case& c : cases) {
      int lit_eighth = 0;
      for (int y = h; y < 2 * h; ++y) {
        uint32_t eighth = img.at((c.ch % 80) * 9 + 7, y), ninth = img.at((c.ch % 80) * 9 + 8, y);
        lit_eighth += eighth == YELLOW;
        EXPECT_EQ(ninth, c.extends ? eighth : BLUE)
            << std::hex << int(c.ch) << " rows " << std::dec << rows << " line " << y - h;
      }
      if (c.ch == 0xDB || c.ch == 0xC4) {
        EXPECT_GT(lit_eighth, 0) << std::hex << int(c.ch);
      }
    }
  }
}

TEST_F(RendererTest, SixteenAttributeColoursAreTheVgaColours) {
  const uint32_t vga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                            0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                            0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int c = 0; c < 16; ++c) {
    put(c, 0, 0xDB, static_cast<unsigned char>(c));            // foreground
    put(c, 1, ' ', static_cast<unsigned char>((c & 7) << 4));  // background
  }
  Image img = render(frame());
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(img.at(c * 9 + 4, 8), 0xFF000000 | vga[c]) << "foreground " << c;
    EXPECT_EQ(img.at(c * 9 + 4, 24), 0xFF000000 | vga[c & 7]) << "background " << c;
  }
}

TEST_F(RendererTest, ColoursFollowTheDacThroughTheAttributePalette) {
  struct Case {
    int colour, entry, r, g, b;
    uint32_t expect;
  } cases[] = {
      {1, 1, 63, 0, 0, 0xFFFF0000},   // blue made red
      {6, 20, 0, 63, 0, 0xFF00FF00},  // brown is entry 20, not 6
      {15, 63, 21, 42, 63, 0xFF55AAFF},
      {4, 4, 0, 0, 0, 0xFF000000},  // faded out
  };
  for (const Case& c : cases) {
    video_reset();
    put(0, 0, 0xDB, static_cast<unsigned char>(c.colour));
    put(1, 0, ' ', 0x07);
    set_dac(c.entry, c.r, c.g, c.b);
    Image img = render(frame());
    EXPECT_EQ(img.at(4, 4), c.expect) << "colour " << c.colour;
    EXPECT_EQ(img.at(13, 4), BLACK) << "colour " << c.colour << ": untouched cell";
  }
  // Entry 6 is not used by any text colour: changing it changes nothing on screen.
  video_reset();
  put(0, 0, 0xDB, 0x06);
  Image before = render(frame());
  set_dac(6, 63, 63, 63);
  EXPECT_EQ(render(frame()).pixels, before.pixels);
}

TEST_F(RendererTest, BlinkingCharactersShowTheirBackgroundInTheOffPhase) {
  put(0, 0, 'A', 0x9E);   // blinking yellow on blue
  put(1, 0, 0xDB, 0xC7);  // blinking light grey on red: bit 7 is blink, not bright background
  Frame f = frame();
  Image on = render(f);
  f.blink_visible = false;
  Image off = render(f);
  int yellow_on = 0, yellow_off = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 9; ++x) {
      yellow_on += on.at(x, y) == YELLOW;
      yellow_off += off.at(x, y) == YELLOW;
      EXPECT_EQ(off.at(x, y), BLUE);
      EXPECT_EQ(on.at(9 + x, y), LIGHT_GREY);
      EXPECT_EQ(off.at(9 + x, y), RED);
    }
  EXPECT_GT(yellow_on, 10);
  EXPECT_EQ(yellow_off, 0);
}

// With blinking off (iCE colours) bit 7 is the background's bright bit, in both phases.
TEST_F(RendererTest, BlinkingOffMakesBitSevenABrightBackground) {
  constexpr uint32_t LIGHT_BLUE = 0xFF5555FF, LIGHT_RED = 0xFFFF5555;
  put(0, 0, 'A', 0x9E);   // yellow on light blue
  put(1, 0, 0xDB, 0xC7);  // a full block: its light grey covers the light red background
  put(2, 0, ' ', 0xC7);   // a blank: light red
  Frame f = frame();
  f.blink_enabled = false;
  for (bool phase : {true, false}) {
    f.blink_visible = phase;
    Image img = render(f);
    int yellow = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 9; ++x) {
        yellow += img.at(x, y) == YELLOW;
        ASSERT_TRUE(img.at(x, y) == YELLOW || img.at(x, y) == LIGHT_BLUE) << x << "," << y;
        ASSERT_EQ(img.at(9 + x, y), LIGHT_GREY);
        ASSERT_EQ(img.at(18 + x, y), LIGHT_RED);
      }
    EXPECT_GT(yellow, 10) << "phase " << phase << ": nothing blinks";
  }
}

// Letter spacing and the font: 8-dot cells leave out the ninth column (640 dots a row); the
// EGA's 8x14 makes 25 rows of 350 lines; the 8x8 in 25 rows, 200 lines.
TEST_F(RendererTest, CellWidthAndFontHeightSizeThePicture) {
  const struct {
    const char* name;
    int cell_width, cell_height, width, height;
  } cases[] = {{"9x16", 9, 16, 720, 400},
               {"8x16", 8, 16, 640, 400},
               {"9x14", 9, 14, 720, 350},
               {"8x14", 8, 14, 640, 350},
               {"9x8 in 25 rows", 9, 8, 720, 200}};
  for (const auto& c : cases) {
    video_reset();
    put(1, 1, 0xC4, 0x1E);  // a line-graphics character: its ninth column continues the line
    Frame f = frame();
    f.cell_width = c.cell_width;
    f.cell_height = c.cell_height;
    Image img = render(f);
    ASSERT_EQ(img.width, c.width) << c.name;
    ASSERT_EQ(img.height, c.height) << c.name;
    // The cell of column 2, row 2 starts at (cell width, cell height); its horizontal line runs
    // through the whole cell, into the ninth column too.
    int lit = 0;
    for (int y = c.cell_height; y < 2 * c.cell_height; ++y)
      lit += img.at(c.cell_width, y) == YELLOW && img.at(2 * c.cell_width - 1, y) == YELLOW;
    EXPECT_GT(lit, 0) << c.name;
    EXPECT_EQ(img.at(2 * c.cell_width, c.cell_height), BLACK) << c.name << ": the next cell";
  }
  // The EGA's own shapes.
  video_reset();
  put(0, 0, 'A', 0x0F);
  Frame f = frame();
  f.cell_height = 14;
  Image img = render(f);
  std::vector<std::string> a = {".........", ".........", "...#.....", "..###....", ".##.##...",
                                "##...##..", "##...##..", "#######..", "##...##..", "##...##..",
                                "##...##..", ".........", ".........", "........."};
  EXPECT_EQ(cell_dots(img, 0, 0, 14, WHITE), a);
}

TEST_F(RendererTest, CursorIsAnUnderlineWhereAndWhenVisible) {
  struct Case {
    const char* name;
    int rows;
    bool visible, blink_on;
    int first, last;  // underline scan lines, -1 when none
  } cases[] = {
      {"80x25 shown", 25, true, true, 13, 14},
      {"80x50 shown", 50, true, true, 6, 7},
      {"80x25 in the EGA font", 14, true, true, 11, 12},
      {"blink off phase", 25, true, false, -1, -1},
      {"hidden", 25, false, true, -1, -1},
      {"hidden 80x50", 50, false, false, -1, -1},
  };
  for (const Case& c : cases) {
    bios_set_mode(c.rows == 50 ? MODE_TEXT80X50 : MODE_TEXT80);
    put(10, 5, ' ', 0x1E);
    Frame f = frame();
    if (c.rows == 14) f.cell_height = 14;  // 25 rows of 14 lines
    f.cursor_col = 10;
    f.cursor_row = 5;
    f.cursor_visible = c.visible;
    f.cursor_blink_visible = c.blink_on;
    Image img = render(f);
    const int h = c.rows == 14 ? 14 : 400 / c.rows;
    for (int line = 0; line < h; ++line) {
      bool underline = line >= c.first && line <= c.last;
      for (int x = 0; x < 9; ++x)
        ASSERT_EQ(img.at(90 + x, 5 * h + line), underline ? YELLOW : BLUE)
            << c.name << " line " << line << " dot " << x;
    }
  }
}

// Redrawing only the rows a change touches turns the previous frame's picture into the new
// frame's, dot for dot as a whole rendering gives it; rows outside the range are not touched.
TEST_F(RendererTest, RedrawnRowsMakeTheWholeRenderingOfTheNewFrame) {
  struct Case {
    const char* name;
    int rows, cell_width, cell_height;
    int first, end;  // the rows redrawn
    int change_row;  // a row whose text changes (-1 none)
    bool cursor_before, cursor_after, blink_before, blink_after;
  } cases[] = {
      {"cursor turns on", 25, 9, 16, 7, 8, -1, false, true, true, true},
      {"cursor turns off", 25, 9, 16, 7, 8, -1, true, false, true, true},
      {"blink phase turns", 25, 9, 16, 3, 4, -1, false, false, true, false},
      {"a row written, 80x50", 50, 9, 8, 40, 41, 40, false, false, true, true},
      {"8-dot cells in the EGA font", 25, 8, 14, 2, 8, 5, true, false, true, true},
      {"a range past the last row", 25, 9, 16, 24, 50, 24, false, false, true, true},
  };
  for (const Case& c : cases) {
    bios_set_mode(c.rows == 50 ? MODE_TEXT80X50 : MODE_TEXT80);
    for (int col = 0; col < 80; ++col) put(col, 3, 'a' + col % 26, 0x9E);
    put(12, 7, 'Q', 0x1E);
    Frame before = frame();
    before.cell_width = c.cell_width;
    before.cell_height = c.cell_height;
    before.cursor_col = 12;
    before.cursor_row = 7;
    before.cursor_visible = c.cursor_before;
    before.cursor_blink_visible = true;
    before.blink_visible = c.blink_before;
    Image img = render(before);
    const Image old = img;

    if (c.change_row >= 0)
      for (int col = 0; col < 80; ++col) put(col, c.change_row, 0xC4, 0x2F);
    if (c.change_row == 5) put(12, 7, 'R', 0x4E);  // and the cursor's row, in the range too
    Frame after = before;
    after.text = text_memory;
    after.cursor_visible = c.cursor_after;
    after.blink_visible = c.blink_after;
    pc::render_text_rows(after, img, c.first, c.end);
    const Image whole = render(after);
    ASSERT_EQ(img.width, whole.width) << c.name;
    ASSERT_EQ(img.height, whole.height) << c.name;
    ASSERT_NE(old.pixels, whole.pixels) << c.name << ": the case changes the picture";
    const int h = text_cell_height(after);
    for (int y = 0; y < img.height; ++y) {
      const bool redrawn = y >= c.first * h && y < c.end * h;
      for (int x = 0; x < img.width; ++x)
        ASSERT_EQ(img.at(x, y), redrawn ? whole.at(x, y) : old.at(x, y))
            << c.name << " dot " << x << "," << y;
    }
    // The rows the change touches are all redrawn: the picture is the new frame's.
    EXPECT_EQ(img.pixels, whole.pixels) << c.name;
  }
}

TEST_F(RendererTest, Mode13hDoublesEveryDotThroughTheDac) {
  bios_set_mode(MODE_VGA13);
  struct Pixel {
    int x, y;
    unsigned char index;
  } pixels[] = {{0, 0, 15}, {319, 0, 4}, {0, 199, 1}, {319, 199, 200}, {160, 100, 40}};
  for (const Pixel& p : pixels) vga_memory[p.y * 320 + p.x] = p.index;
  set_dac(200, 63, 32, 0);
  Image img = render(frame());
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 400);
  for (const Pixel& p : pixels) {
    uint32_t want = pc::dac_colour(dac[p.index]);
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx)
        EXPECT_EQ(img.at(p.x * 2 + dx, p.y * 2 + dy), want) << p.x << "," << p.y;
  }
  EXPECT_EQ(img.at(2 * 319, 2 * 199), 0xFFFF8200u);  // (63, 32, 0): 32 -> 0x82
  EXPECT_EQ(img.at(2, 0), BLACK);
}

TEST_F(RendererTest, DacColourScalesSixBitsToEight) {
  struct Case {
    unsigned char rgb[3];
    uint32_t expect;
  } cases[] = {{{0, 0, 0}, 0xFF000000},
               {{63, 63, 63}, 0xFFFFFFFF},
               {{42, 21, 0}, 0xFFAA5500},
               {{1, 32, 62}, 0xFF0482FB}};
  for (const Case& c : cases) EXPECT_EQ(pc::dac_colour(c.rgb), c.expect) << int(c.rgb[0]);
}

// --- Whole screens ------------------------------------------------------------------------

void write_text(int col, int row, const char* s, unsigned char attr) {
  for (; *s; ++s, ++col) {
    text_memory[row * 160 + col * 2] = static_cast<unsigned char>(*s);
    text_memory[row * 160 + col * 2 + 1] = attr;
  }
}

// All 256 characters in a 16 x 16 block in changing colours, with a frame of line graphics.
void draw_character_sheet(int rows) {
  for (int i = 0; i < 256; ++i) {
    int col = 4 + (i % 16) * 2, row = 2 + i / 16;
    text_memory[row * 160 + col * 2] = static_cast<unsigned char>(i);
    text_memory[row * 160 + col * 2 + 1] =
        static_cast<unsigned char>(i / 16 == 0 ? 0x0F : (i / 16) | ((i % 8) << 4));
  }
  for (int col = 40; col < 78; ++col) {
    text_memory[1 * 160 + col * 2] = 0xCD;
    text_memory[1 * 160 + col * 2 + 1] = 0x1B;
    text_memory[18 * 160 + col * 2] = 0xC4;
    text_memory[18 * 160 + col * 2 + 1] = 0x0E;
  }
  write_text(42, 3, "The quick brown fox jumps over", 0x07);
  write_text(42, 4, "THE LAZY DOG 0123456789 !?&@#", 0x0F);
  for (int i = 0; i < 36; ++i) {
    unsigned char shades[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xDD, 0xDE};
    text_memory[6 * 160 + (42 + i) * 2] = shades[i % 8];
    text_memory[6 * 160 + (42 + i) * 2 + 1] = static_cast<unsigned char>(0x40 | (i % 16));
  }
  if (rows == 50) write_text(2, 45, "Row 46 of the 80x50 mode, 8x8 font in 9x8 cells", 0x2F);
  write_text(2, rows - 1, "Last row", 0x70);
}

TEST_F(RendererTest, GoldenTextScreens) {
  for (int rows : {25, 50}) {
    bios_set_mode(rows == 50 ? MODE_TEXT80X50 : MODE_TEXT80);
    draw_character_sheet(rows);
    Frame f = frame();
    f.cursor_visible = true;
    f.cursor_blink_visible = true;
    f.cursor_col = 42;
    f.cursor_row = 8;
    Image img = render(f);
    ASSERT_EQ(img.width, 720);
    ASSERT_EQ(img.height, 400);
    EXPECT_EQ(pc_test::compare_with_golden(rows == 50 ? "text-80x50" : "text-80x25", img), "");
  }
}

// The EGA's 8x14 font in 8-dot cells, as a SAUCE record may ask for: 640 x 350 dots.
TEST_F(RendererTest, GoldenEgaTextScreen) {
  bios_set_mode(MODE_TEXT80);
  draw_character_sheet(25);
  Frame f = frame();
  f.cell_width = 8;
  f.cell_height = 14;
  Image img = render(f);
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 350);
  EXPECT_EQ(pc_test::compare_with_golden("text-80x25-ega-8dot", img), "");
}

TEST_F(RendererTest, GoldenMode13hPicture) {
  bios_set_mode(MODE_VGA13);
  // The 256 colours of the BIOS table as 16 x 16 squares, and a diagonal of single dots.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      vga_memory[y * 320 + x] = static_cast<unsigned char>((y / 12) % 16 * 16 + (x / 20) % 16);
  for (int i = 0; i < 200; ++i) vga_memory[i * 320 + i] = 15;
  set_dac(0, 8, 0, 16);  // a DAC change shows in the picture
  EXPECT_EQ(pc_test::compare_with_golden("vga13h", render(frame())), "");
}

// The bundled iCE piece replayed (the paced display) as the window shows it: as the program
// always showed it, its bright backgrounds dark; with --ice, bright.
TEST(RendererGolden, TheBundledIcePieceWithAndWithoutIce) {
  std::ifstream in(PROJECT_ROOT "/examples/art/pastel.ans", std::ios::binary);
  const std::string art((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(art.empty());
  for (bool ice : {false, true}) {
    testkit::ScratchDir dir;
    ASSERT_TRUE(dir.write("PASTEL.ANS", art));
    testkit::HeadlessPc pc;
    reset_viewer_state();
    iceoption = ice ? 1 : 0;
    // The picture stands when the replay is done and the display first looks for a key.
    Image shot;
    bool blinking_while_shown = true;
    pc.backend().on_key_wanted = [&] {
      if (shot.width) return;
      pc::render_frame(pc::current_frame(), shot);
      blinking_while_shown = blink_enabled();
      keyboard_push(key_word(Key::Enter));
    };
    openansi("PASTEL.ANS");
    ASSERT_EQ(shot.width, 720);
    EXPECT_EQ(blinking_while_shown, !ice);
    EXPECT_TRUE(blink_enabled()) << "put back when the display ended";
    EXPECT_EQ(pc_test::compare_with_golden(ice ? "pastel-ice" : "pastel-blink", shot), "");
    reset_viewer_state();
  }
}

}  // namespace
