// The VGA overview: strip layout, pixels by character code, shade colours and their reuse.
#include "viewer/picture/vga_overview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/conio.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "support.h"
#include "viewer/base/display_options.h"
#include "viewer/picture/as_drawn.h"

using namespace picture_test;

namespace {

unsigned char pixel(int x, int y) { return vga_memory[y * VGA_WIDTH + x]; }

int lit_pixels() {
  int n = 0;
  for (unsigned char p : vga_memory) n += p != 0;
  return n;
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) {
  return o << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
Rgb palette_entry(int k) { return {Palette[3 * k], Palette[3 * k + 1], Palette[3 * k + 2]}; }
Rgb dac_entry(int k) { return {dac[k][0], dac[k][1], dac[k][2]}; }

// The screen as the program left it when it asked for its key.
struct Snapshot {
  int mode = 0;
  std::vector<unsigned char> pixels;
  unsigned char dac[256][3];
};

class VgaTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_viewer_state(); }
  // Runs the overview of `name` with one key; `shots` receives the screen at each key wait.
  void display(const char* name, std::vector<Snapshot>& shots, uint16_t key_word_ = 0x1C0D) {
    HeadlessPc pc({press(key_word_)});
    pc.backend().on_key_wanted = [&] {
      Snapshot s;
      s.mode = video_mode();
      s.pixels.assign(vga_memory, vga_memory + sizeof vga_memory);
      std::memcpy(s.dac, dac, sizeof s.dac);
      shots.push_back(std::move(s));
    };
    Display_ANSI_320x200(name);
    EXPECT_EQ(video_mode(), MODE_TEXT80) << name;
  }
  ScratchDir dir;
};

struct Layout {
  int mode, x, y;
  int X, Y;  // top pixel; -1: nothing drawn
};

TEST_F(VgaTest, CellsFallIntoStripsOfOneHundredLines) {
  const Layout cases[] = {
      {3, 0, 0, 0, 0},        {3, 79, 99, 79, 198},  {3, 0, 100, 80, 0},  {3, 5, 250, 165, 100},
      {3, 79, 399, 319, 198}, {4, 0, 0, 0, 0},       {4, 79, 99, 79, 99}, {4, 0, 100, 80, 0},
      {4, 5, 250, 165, 50},   {4, 79, 399, 319, 99}, {3, 80, 0, -1, -1},  {3, 0, 400, -1, -1},
      {4, -1, 5, -1, -1},
  };
  HeadlessPc pc;
  Set_320x200();
  for (const Layout& c : cases) {
    mode = static_cast<int16_t>(c.mode);
    std::memset(vga_memory, 0, sizeof vga_memory);
    Draw_Char(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), 0xDF, 0x1E);
    std::string name = "mode " + std::to_string(c.mode) + " cell " + std::to_string(c.x) + "," +
                       std::to_string(c.y);
    if (c.X < 0) {
      EXPECT_EQ(lit_pixels(), 0) << name;
      continue;
    }
    EXPECT_EQ(pixel(c.X, c.Y), 14) << name;
    EXPECT_EQ(pixel(c.X, c.Y + 1), 1) << name;
    EXPECT_EQ(lit_pixels(), 2) << name;
  }
}

TEST_F(VgaTest, PixelsByCharacterCode) {
  // Attribute 0xC5: foreground 5, background 12 (the blink bit is the bright background bit).
  const unsigned char fg = 5, bg = 12;
  struct Case {
    unsigned char c, top, bottom;
  } cases[] = {
      {0xDB, fg, fg}, {0xDF, fg, bg}, {0xDC, bg, fg}, {0x30, fg, fg}, {0x41, fg, fg},
      {0x3A, fg, fg}, {0x5D, fg, fg}, {0x5E, bg, fg}, {0x61, bg, fg}, {0x7B, bg, fg},
      {0x7F, bg, fg}, {0x80, bg, fg}, {0x8A, bg, fg}, {0x8B, bg, bg}, {0x2F, bg, bg},
      {0x20, bg, bg}, {0x00, bg, bg}, {0xAF, bg, bg}, {0xB3, bg, bg}, {0xDA, bg, bg},
      {0xDD, bg, bg}, {0xDE, bg, bg}, {0xE0, bg, bg}, {0xFF, bg, bg},
  };
  HeadlessPc pc;
  mode = 3;
  Set_320x200();
  for (const Case& c : cases) {
    Draw_Char(7, 3, c.c, 0xC5);
    EXPECT_EQ(pixel(7, 6), c.top) << "character " << std::hex << int(c.c);
    EXPECT_EQ(pixel(7, 7), c.bottom) << "character " << std::hex << int(c.c);
  }
  EXPECT_EQ(entry, 16) << "no shade colour was needed";
}

TEST_F(VgaTest, ShadeColoursAreMixedOnDemandAndFoundAgain) {
  struct Case {
    unsigned char c, a;
    int index;
    Rgb colour;
  } cases[] = {
      {0xB2, 0x0F, 17, {45, 45, 45}},  // white (63) on black: 0 + 3 * 15
      {0xB1, 0x0F, 18, {30, 30, 30}},
      {0xB0, 0x0F, 19, {30, 30, 30}},  // the light shade weighs like the medium one
      {0xB2, 0xF0, 20, {18, 18, 18}},  // black on white: 63 + 3 * (-15), truncated
      {0xB1, 0xF0, 21, {33, 33, 33}},
      {0xB2, 0x41, 22, {12, 0, 30}},   // blue (0,0,42) on red (42,0,0)
      {0xB2, 0x0F, 17, {45, 45, 45}},  // found again
      {0xB0, 0xF0, 23, {33, 33, 33}},
  };
  HeadlessPc pc;
  mode = 3;
  Set_320x200();
  ASSERT_EQ(palette_entry(15), (Rgb{63, 63, 63}));
  ASSERT_EQ(palette_entry(1), (Rgb{0, 0, 42}));
  int y = 0;
  for (const Case& c : cases) {
    Draw_Char(0, static_cast<int16_t>(y), c.c, c.a);
    std::string name = "shade " + std::to_string(c.c) + " on " + std::to_string(c.a);
    EXPECT_EQ(pixel(0, 2 * y), c.index) << name;
    EXPECT_EQ(pixel(0, 2 * y + 1), c.index) << name;
    EXPECT_EQ(palette_entry(c.index), c.colour) << name;
    EXPECT_EQ(dac_entry(c.index), c.colour) << name;
    EXPECT_EQ(record[c.index][0], c.a & 0x0F) << name;
    EXPECT_EQ(record[c.index][1], c.a >> 4) << name;
    EXPECT_EQ(record[c.index][2], c.c) << name;
    ++y;
  }
  EXPECT_EQ(entry, 23);
  for (int k = 0; k <= 16; ++k) EXPECT_EQ(record[k][0] | record[k][1] | record[k][2], 0) << k;

  // A colour found again costs no palette write: a changed DAC entry stays changed.
  dac[17][0] = 1;
  Draw_Char(1, 0, 0xB2, 0x0F);
  EXPECT_EQ(pixel(1, 0), 17);
  EXPECT_EQ(dac[17][0], 1);
}

TEST_F(VgaTest, TheTwoHundredFortiethShadeKeyGetsNoColour) {
  HeadlessPc pc;
  mode = 3;
  Set_320x200();
  std::set<int> keys;
  for (int a = 0; a < 256 && entry < 255; ++a)
    for (unsigned char c = 0xB0; c <= 0xB2 && entry < 255; ++c) {
      if ((a & 0x0F) == (a >> 4)) continue;
      Draw_Char(0, 0, c, static_cast<unsigned char>(a));
      keys.insert(a << 8 | c);
    }
  ASSERT_EQ(entry, 255);
  ASSERT_EQ(keys.size(), 239u);
  std::vector<unsigned char> before(&Palette[0], &Palette[0] + 768);
  Draw_Char(4, 1, 0xB2, 0xDE);  // yellow on bright magenta: a key not made yet
  ASSERT_EQ(keys.count(0xDE << 8 | 0xB2), 0u);
  EXPECT_EQ(pixel(4, 2), 13) << "top pixel in the background colour";
  EXPECT_EQ(pixel(4, 3), 13) << "bottom pixel in the background colour";
  EXPECT_EQ(entry, 255);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), Palette));
  Draw_Char(5, 1, 0xB0, 0x01);  // the first key made still works
  EXPECT_EQ(pixel(5, 2), 17);
}

TEST_F(VgaTest, ModeSwitchReadsOrRestoresThePalette) {
  HeadlessPc pc;
  for (int i = 0; i < 768; ++i) Palette[i] = static_cast<unsigned char>(i % 61);
  Set_320x200();  // no shade colour yet: the BIOS table is read back
  EXPECT_EQ(video_mode(), MODE_VGA13);
  EXPECT_EQ(std::memcmp(Palette, vga13_default_dac(), 768), 0);

  for (int i = 0; i < 768; ++i) Palette[i] = static_cast<unsigned char>(i % 59);
  entry = 17;
  Set_80x25();
  EXPECT_EQ(video_mode(), MODE_TEXT80);
  Set_320x200();  // shade colours exist: the program's table goes back in
  EXPECT_EQ(std::memcmp(dac, Palette, 768), 0);
  EXPECT_EQ(Palette[767], 767 % 59);

  unsigned char other[768];
  for (int i = 0; i < 768; ++i) other[i] = static_cast<unsigned char>(63 - i % 64);
  set_palette(other, 3);  // all 256 entries, whatever the count says
  EXPECT_EQ(std::memcmp(dac, other, 768), 0);
}

// 399 rows of full blocks: rows 1-399 white, row 400 never written.
TEST_F(VgaTest, FourHundredLinesFillFourStrips) {
  dir.write("FULL.ANS", std::string(399 * 80, '\xdb'));
  for (int m : {3, 4}) {
    mode = static_cast<int16_t>(m);
    std::vector<Snapshot> shots;
    display("FULL.ANS", shots);
    ASSERT_EQ(shots.size(), 1u);
    ASSERT_EQ(shots[0].mode, MODE_VGA13);
    int wrong = 0;
    for (int Y = 0; Y < 200; ++Y)
      for (int X = 0; X < 320; ++X) {
        bool last_strip = X >= 240;
        bool lit = m == 3 ? !(last_strip && Y >= 198)           // line 399 is black
                          : (last_strip ? Y <= 98 : Y <= 100);  // one pixel row a line
        int expected = lit ? 15 : 0;
        if (shots[0].pixels[Y * 320 + X] != expected && wrong++ < 3)
          ADD_FAILURE() << "mode " << m << " pixel " << X << "," << Y;
      }
  }
}

TEST_F(VgaTest, EmptyPictureLeavesTheScreenBlackUntilAKey) {
  dir.write("EMPTY.ANS", "");
  std::vector<Snapshot> shots;
  mode = 3;
  display("EMPTY.ANS", shots);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].mode, MODE_VGA13);
  EXPECT_EQ(std::count(shots[0].pixels.begin(), shots[0].pixels.end(), 0), 64000);
}

TEST_F(VgaTest, SecondDisplayShowsTheShadeColoursOfTheFirst) {
  dir.write("SHADES.ANS", "\x1b[1;37;44m\xb0\xb1\xb2\x1b[0m\xb2");
  mode = 3;
  std::vector<Snapshot> shots;
  display("SHADES.ANS", shots);
  ASSERT_EQ(entry, 20);
  std::vector<unsigned char> made(&Palette[17 * 3], &Palette[21 * 3]);
  display("SHADES.ANS", shots);
  EXPECT_EQ(entry, 20) << "no colour is made again";
  ASSERT_EQ(shots.size(), 2u);
  for (const Snapshot& s : shots)
    for (int k = 17; k <= 20; ++k) {
      EXPECT_EQ(s.pixels[k - 17], k);
      EXPECT_EQ((Rgb{s.dac[k][0], s.dac[k][1], s.dac[k][2]}),
                (Rgb{made[(k - 17) * 3], made[(k - 17) * 3 + 1], made[(k - 17) * 3 + 2]}))
          << "entry " << k;
    }
}

TEST_F(VgaTest, MissingFileKeepsTheModeAndTakesNoKey) {
  HeadlessPc pc({press(0x1C0D)});
  textmode(C4350);
  gotoxy(2, 2);
  Display_ANSI_320x200("NOPE.ANS");
  EXPECT_EQ(video_mode(), MODE_TEXT80X50);
  EXPECT_EQ(screen_text(2, 30, 2), "Cannot open NOPE.ANS for read");
  EXPECT_FALSE(pc.backend().script_used_up());
}

TEST_F(VgaTest, OnlyTheFirstCodeOfAnExtendedKeyIsTaken) {
  dir.write("A.ANS", "A");
  HeadlessPc pc({press(key_word(Key::Up))});
  Display_ANSI_320x200("A.ANS");
  EXPECT_TRUE(kbhit());
  EXPECT_EQ(getch(), 0x48);
}

TEST_F(VgaTest, RealLookingPictureGolden) {
  dir.write("HARBOUR.ANS", fixture("harbour.ans"));
  mode = 3;
  std::vector<Snapshot> shots;
  display("HARBOUR.ANS", shots);
  ASSERT_EQ(shots.size(), 1u);
  expect_golden("vga_harbour.txt", vga_dump(shots[0].pixels.data(), shots[0].dac));
}

// A picture that follows its SAUCE record: the overview decodes it at its width and shows what
// fits, the first 80 columns of the first 400 rows.
TEST_F(VgaTest, APictureAsDrawnShowsWhatFits) {
  // Row 1: 80 blue blocks, 80 green; row 2: 160 red; then 500 rows of light grey.
  const std::string blocks = std::string(80, '\xdb');
  std::string art = "\x1b[34m" + blocks + "\x1b[32m" + blocks + "\x1b[31m" + blocks + blocks;
  for (int i = 0; i < 500; ++i) art += "\x1b[37m" + std::string(160, '\xdb');
  dir.write("WIDE.ANS", art);
  mode = DISPLAY_320X200;
  for (bool drawn : {false, true}) {
    look = PictureLook{drawn, false, drawn, 160, 0, 9, 16, SHAPE_AS_SET, false};
    std::vector<Snapshot> shots;
    display("WIDE.ANS", shots);
    ASSERT_EQ(shots.size(), 1u);
    const auto& px = shots[0].pixels;
    // Line 0 is blue either way; line 1 (pixel row 2) is red at 160 columns, green at 80.
    EXPECT_EQ(px[0], 1) << "as drawn " << drawn;
    EXPECT_EQ(px[2 * VGA_WIDTH], drawn ? 4 : 2) << "as drawn " << drawn;
    // Line 398 (strip 3, row 98) is drawn either way; line 399 only as drawn (the 80-column
    // decoding ends at row 400 unwritten).
    EXPECT_EQ(px[196 * VGA_WIDTH + 240], 7) << "as drawn " << drawn;
    EXPECT_EQ(px[198 * VGA_WIDTH + 240], drawn ? 7 : 0) << "as drawn " << drawn;
  }
  look = PictureLook{false, false, false, 80, 0, 9, 16, SHAPE_AS_SET, false};
}

}  // namespace
