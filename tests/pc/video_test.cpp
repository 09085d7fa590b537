#include "platform/pc/video.h"

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"
#include "platform/machine/ports.h"

namespace {

// Reads one section of the reference palette file: 256 (or 64) lines "entry r g b".
std::vector<std::array<int, 3>> reference_palette(const std::string& section) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/vga-palettes.txt");
  std::vector<std::array<int, 3>> out;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inside = line == "[" + section + "]";
      continue;
    }
    if (!inside) continue;
    std::istringstream fields(line);
    int n, r, g, b;
    fields >> n >> r >> g >> b;
    out.push_back({r, g, b});
  }
  return out;
}

using Video = HeadlessPc;

TEST_F(Video, DefaultPalettesMatchTheReferenceTables) {
  auto text = reference_palette("text");
  ASSERT_EQ(text.size(), 64u);
  for (int i = 0; i < 64; ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(text_default_dac()[i][c], text[i][c]) << "text entry " << i;
  for (int i = 64; i < 256; ++i)
    EXPECT_EQ(text_default_dac()[i][0] | text_default_dac()[i][1] | text_default_dac()[i][2], 0);

  auto vga = reference_palette("mode13h");
  ASSERT_EQ(vga.size(), 256u);
  // Every block: CGA colours, greys, each of the nine hue rings, the closing blacks.
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(vga13_default_dac()[i][c], vga[i][c]) << "mode 13h entry " << i;
}

TEST_F(Video, ModeSetClearsMemoryLoadsPaletteAndShowsCursor) {
  outportb(0x3D4, 0x0A);
  outportb(0x3D5, 0x20);
  EXPECT_FALSE(cursor_visible());
  text_memory[0] = 'X';
  dac[1][0] = 9;

  bios_set_mode(MODE_VGA13);
  EXPECT_EQ(video_mode(), MODE_VGA13);
  EXPECT_TRUE(cursor_visible());
  EXPECT_EQ(dac[32][2], 63);  // first entry of the hue rings: blue
  vga_memory[100] = 7;

  bios_set_mode(MODE_TEXT80X50);
  EXPECT_EQ(text_rows(), 50);
  EXPECT_EQ(text_memory[0], 0x20);
  EXPECT_EQ(text_memory[1], 0x07);
  EXPECT_EQ(dac[1][2], 42);
  EXPECT_EQ(dac[1][0], 0);

  bios_set_mode(MODE_VGA13);
  EXPECT_EQ(vga_memory[100], 0);
  bios_set_mode(MODE_TEXT80);
  EXPECT_EQ(text_rows(), 25);
}

TEST_F(Video, DacPortsReadAndWriteWithAutoIncrement) {
  outportb(0x3C8, 255);  // write index: entry 255, then wraps to 0
  for (int v : {1, 2, 3, 4, 5, 6}) outportb(0x3C9, static_cast<unsigned char>(v));
  EXPECT_EQ(dac[255][0], 1);
  EXPECT_EQ(dac[255][2], 3);
  EXPECT_EQ(dac[0][0], 4);
  EXPECT_EQ(dac[0][2], 6);

  outportb(0x3C9, 0xFF);  // only 6 bits are kept
  EXPECT_EQ(dac[1][0], 0x3F);

  // Reading the whole table back from entry 0, as a program saves the palette.
  outportb(0x3C7, 0);
  unsigned char copy[768];
  for (auto& b : copy) b = inportb(0x3C9);
  EXPECT_EQ(0, std::memcmp(copy, dac, sizeof copy));

  // A new index restarts at red.
  outportb(0x3C7, 4);
  inportb(0x3C9);
  outportb(0x3C7, 4);
  EXPECT_EQ(inportb(0x3C9), dac[4][0]);
}

TEST_F(Video, TextColoursMapToTheAttributeControllerEntries) {
  // Brown is DAC 20 (42, 21, 0), dark grey DAC 56, white DAC 63.
  const unsigned char expected[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int n = 0; n < 16; ++n) EXPECT_EQ(attr_palette[n], expected[n]) << "colour " << n;
  EXPECT_EQ(dac[attr_palette[6]][1], 21);
  EXPECT_EQ(dac[attr_palette[8]][0], 21);
}

TEST_F(Video, CrtcCursorRegisters) {
  bios_set_cursor_pos(79, 24);
  outportb(0x3D4, 0x0E);
  int high = inportb(0x3D5);
  outportb(0x3D4, 0x0F);
  int low = inportb(0x3D5);
  EXPECT_EQ((high << 8) | low, 24 * 80 + 79);

  bios_set_cursor_shape(0x20, 0);
  EXPECT_FALSE(cursor_visible());
  bios_set_cursor_shape(6, 7);
  EXPECT_TRUE(cursor_visible());
  EXPECT_EQ(cursor_col(), 79);
  EXPECT_EQ(cursor_row(), 24);
}

// The attribute controller's blink enable (mode control bit 3): on at power-on and after every
// text mode set, off through the BIOS's intensity/blinking call, and not part of mode 13h.
TEST_F(Video, BlinkEnableIsModeControlBitThreeAndEveryModeSetRestoresIt) {
  EXPECT_TRUE(blink_enabled());
  EXPECT_EQ(attribute_mode_control(), 0x0C);
  bios_set_blink(false);
  EXPECT_FALSE(blink_enabled());
  EXPECT_EQ(attribute_mode_control(), 0x04) << "only bit 3 changes";
  bios_set_blink(true);
  EXPECT_EQ(attribute_mode_control(), 0x0C);
  for (int mode : {MODE_TEXT80, MODE_TEXT80X50}) {
    bios_set_blink(false);
    bios_set_mode(mode);
    EXPECT_TRUE(blink_enabled()) << "mode " << mode;
  }
  bios_set_mode(MODE_VGA13);
  EXPECT_EQ(attribute_mode_control(), 0x41);
}

TEST_F(Video, SequencerPortsSetEightDotCellsUntilTheNextModeSet) {
  EXPECT_EQ(character_width(), 9);
  outportb(0x3C4, 0x01);
  outportb(0x3C5, 0x01);
  EXPECT_EQ(character_width(), 8);
  EXPECT_EQ(inportb(0x3C5), 0x01);
  outportb(0x3C4, 0x02);  // another sequencer register leaves the clocking mode alone
  outportb(0x3C5, 0x00);
  EXPECT_EQ(character_width(), 8);
  bios_set_mode(MODE_TEXT80);
  EXPECT_EQ(character_width(), 9);
}

// A ROM font keeps the mode's rows: 25 rows take any of the three, 50 rows only the 8x8.
TEST_F(Video, RomFontsKeepTheRowsAndOnlyFitWhereTheyFit) {
  const struct {
    int mode, load, height;
  } cases[] = {
      {MODE_TEXT80, 14, 14},  {MODE_TEXT80, 8, 8},     {MODE_TEXT80, 16, 16},
      {MODE_TEXT80, 12, 16},  {MODE_TEXT80X50, 14, 8}, {MODE_TEXT80X50, 16, 8},
      {MODE_TEXT80X50, 8, 8}, {MODE_VGA13, 14, 8},
  };
  for (const auto& c : cases) {
    bios_set_mode(c.mode);
    bios_load_rom_font(c.load);
    if (c.mode != MODE_VGA13) {
      EXPECT_EQ(character_height(), c.height) << "mode " << c.mode << " font " << c.load;
      EXPECT_EQ(text_rows(), c.mode == MODE_TEXT80X50 ? 50 : 25);
    }
  }
  bios_set_mode(MODE_TEXT80);
  bios_load_rom_font(14);
  bios_set_mode(MODE_TEXT80);
  EXPECT_EQ(character_height(), 16) << "a mode set loads the mode's font";
}

TEST_F(Video, TheMonitorsShapeOutlastsModeSetsButNotAReset) {
  EXPECT_EQ(monitor_shape(), SHAPE_AS_SET);
  set_monitor_shape(SHAPE_SQUARE);
  bios_set_mode(MODE_TEXT80X50);
  EXPECT_EQ(monitor_shape(), SHAPE_SQUARE);
  set_monitor_shape(7);
  EXPECT_EQ(monitor_shape(), SHAPE_SQUARE) << "not a shape";
  video_reset();
  EXPECT_EQ(monitor_shape(), SHAPE_AS_SET);
}

}  // namespace
