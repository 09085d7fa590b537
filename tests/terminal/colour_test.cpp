// Colour depth detection and the nearest terminal colours.
#include "platform/backends/terminal/colour.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/pc/video.h"

namespace {

using pc::term::ColourDepth;
using pc::term::Rgb;

// Each case hands choose_colours the values of VIEWER_COLOR, COLORTERM and TERM, with nullptr for
// an unset variable, plus whether the program runs inside tmux or GNU screen, and expects the
// setting on the row.
TEST(Colour, SettingFromTheEnvironment) {
  using pc::term::ColourSetting;
  using pc::term::PaletteControl;
  // The shared expectations: ask16 and ask256 have ask set, so the terminal is still queried and
  // 16 or 256 colours are used until it answers; truecolor and console are settled without asking.
  const ColourSetting ask16{ColourDepth::Ansi16, PaletteControl::None, true},
      ask256{ColourDepth::Palette256, PaletteControl::None, true},
      truecolor{ColourDepth::Truecolor, PaletteControl::None, false},
      console{ColourDepth::Ansi16, PaletteControl::LinuxConsole, false};
  // One row of the table: the three environment strings, the tmux and screen flags, and the
  // ColourSetting expected from them.
  const struct {
    const char *viewer_color, *colorterm, *term;
    bool tmux, screen;
    ColourSetting setting;
  } cases[] = {
      // Nothing says: the terminal is asked, TERM tells what to use meanwhile.
      {nullptr, nullptr, nullptr, false, false, ask16},
      {nullptr, nullptr, "xterm", false, false, ask16},
      {nullptr, nullptr, "xterm-256color", false, false, ask256},
      {nullptr, "yes", "xterm", false, false, ask16},
      {nullptr, nullptr, "rxvt-unicode-256color", false, false, ask256},
      // GNU screen would hand the questions to the terminal outside it.
      {nullptr,
       nullptr,
       "screen-256color",
       false,
       true,
       {ColourDepth::Palette256, PaletteControl::None, false}},
      // COLORTERM and tmux settle it.
      {nullptr, "truecolor", "xterm-256color", false, false, truecolor},
      {nullptr, "24bit", "xterm", false, false, truecolor},
      {nullptr, nullptr, "tmux-256color", true, false, truecolor},
      {nullptr, nullptr, "screen", true, false, truecolor},
      // The Linux console: its 16 colours, set to the VGA's, whatever COLORTERM says.
      {nullptr, nullptr, "linux", false, false, console},
      {nullptr, "truecolor", "linux", false, false, console},
      {nullptr, nullptr, "linux-16color", false, false, console},
      // VIEWER_COLOR wins; empty or "auto" is unset.
      {"", "truecolor", "xterm", false, false, truecolor},
      {"auto", nullptr, "xterm", false, false, ask16},
      {"16",
       "truecolor",
       "xterm-256color",
       false,
       false,
       {ColourDepth::Ansi16, PaletteControl::None, false}},
      {"256",
       nullptr,
       "linux",
       false,
       false,
       {ColourDepth::Palette256, PaletteControl::None, false}},
      {"truecolor", nullptr, "linux", false, false, truecolor},
      {"24bit", nullptr, nullptr, false, false, truecolor},
      {"palette",
       "truecolor",
       "xterm-256color",
       false,
       false,
       {ColourDepth::Palette256, PaletteControl::Osc4, false}},
      {"palette",
       nullptr,
       "xterm",
       true,
       false,
       {ColourDepth::Ansi16, PaletteControl::Osc4, false}},
      {"palette", nullptr, "linux", false, false, console},
  };
  for (const auto& k : cases) {
    ColourSetting got;
    std::string error;
    // Unset values show as "-" so a failing row names itself, for example "- / truecolor /
    // xterm-256color".
    std::string label = std::string(k.viewer_color ? k.viewer_color : "-") + " / " +
                        (k.colorterm ? k.colorterm : "-") + " / " + (k.term ? k.term : "-") +
                        (k.tmux ? " / tmux" : "") + (k.screen ? " / screen" : "");
    ASSERT_TRUE(
        pc::term::choose_colours(k.viewer_color, k.colorterm, k.term, k.tmux, k.screen, got, error))
        << label;
    // Depth and palette control are compared through colour_setting_name, so a mismatch prints
    // readable names; the ask flag is checked separately on the next line.
    EXPECT_EQ(pc::term::colour_setting_name(got), pc::term::colour_setting_name(k.setting))
        << label;
    EXPECT_EQ(got.ask, k.setting.ask) << label;
  }
  ColourSetting got;
  std::string error;
  // A depth choose_colours does not accept makes it return false, and the error text must contain
  // the variable name, the rejected value and the word "palette".
  EXPECT_FALSE(pc::term::choose_colours("88", "truecolor", "xterm", false, false, got, error));
  EXPECT_NE(error.find("VIEWER_COLOR"), std::string::npos) << error;
  EXPECT_NE(error.find("88"), std::string::npos) << error;
  EXPECT_NE(error.find("palette"), std::string::npos) << error;
}

TEST(Colour, PaletteSequencesSetTheSixteenColoursAndGiveThemBack) {
  using pc::term::PaletteControl;
  // All 16 colours get their VGA text RGB, but only entries 1 and 6 are flagged, so every form
  // must carry exactly those two in index order and nothing else.
  Rgb colours[16];
  bool change[16] = {};
  for (int n = 0; n < 16; ++n) colours[n] = pc::term::vga_text_rgb(n);
  change[1] = change[6] = true;
  std::string osc, console, none;
  pc::term::append_palette(osc, PaletteControl::Osc4, colours, change);
  pc::term::append_palette(console, PaletteControl::LinuxConsole, colours, change);
  pc::term::append_palette(none, PaletteControl::None, colours, change);
  // The OSC 4 form writes colours[n] to entry n with two hex digits per component and an ESC
  // backslash terminator; the console form packs one index digit and six colour digits with no
  // terminator.
  EXPECT_EQ(osc, "\x1b]4;1;rgb:00/00/aa\x1b\\\x1b]4;6;rgb:aa/55/00\x1b\\");
  EXPECT_EQ(console, "\x1b]P10000aa\x1b]P6aa5500");
  EXPECT_EQ(none, "");
  // palette_reset gives the matching restore sequence for each control, and an empty string for
  // None, so a caller can always append it.
  EXPECT_STREQ(pc::term::palette_reset(PaletteControl::Osc4), "\x1b]104\x1b\\");
  EXPECT_STREQ(pc::term::palette_reset(PaletteControl::LinuxConsole), "\x1b]R");
  EXPECT_STREQ(pc::term::palette_reset(PaletteControl::None), "");
  // Text colour n is the palette entry of its ANSI number: brown (6) is entry 3.
  std::string sgr;
  // VGA colour 6 maps to ANSI entry 3, and a foreground entry under 8 is sent as 30 plus the
  // entry, giving "33".
  pc::term::append_sgr_colour(sgr, pc::term::palette_entry_colour(6), false);
  EXPECT_EQ(sgr, "33");
}

// The DAC holds 6-bit components from 0 to 63; dac_rgb widens them so 0, 21, 42 and 63 become 0,
// 85, 170 and 255, the four levels of the standard text colours.
TEST(Colour, DacComponentsWidenToEightBits) {
  const struct {
    unsigned char six;
    uint8_t eight;
  } cases[] = {{0, 0}, {21, 85}, {42, 170}, {63, 255}};
  for (const auto& k : cases) {
    // All three components get the same value, but only the green result is compared.
    unsigned char entry[3] = {k.six, k.six, k.six};
    EXPECT_EQ(pc::term::dac_rgb(entry).g, k.eight) << int(k.six);
  }
  // Each level must come out strictly above the one below it, so no two of the 64 DAC levels
  // collapse onto one 8-bit value.
  for (int v = 1; v < 64; ++v) {
    unsigned char a[3] = {static_cast<unsigned char>(v - 1), 0, 0},
                  b[3] = {static_cast<unsigned char>(v), 0, 0};
    EXPECT_LT(pc::term::dac_rgb(a).r, pc::term::dac_rgb(b).r) << v;
  }
}

// The VGA numbers its colours blue = 1, red = 4; ANSI red = 1, blue = 4.
const struct {
  const char* name;
  int vga, ansi;
} named_colours[] = {
    {"black", 0, 0},         {"blue", 1, 4},
    {"green", 2, 2},         {"cyan", 3, 6},
    {"red", 4, 1},           {"magenta", 5, 5},
    {"brown", 6, 3},         {"light grey", 7, 7},
    {"dark grey", 8, 8},     {"light blue", 9, 12},
    {"light green", 10, 10}, {"light cyan", 11, 14},
    {"light red", 12, 9},    {"light magenta", 13, 13},
    {"yellow", 14, 11},      {"white", 15, 15},
};

// Each named colour is checked twice: vga_to_ansi must swap the numbers as in the table, and the
// power-on RGB of that colour must be nearest to the same ANSI colour.
TEST(Colour, SixteenColoursSwapRedAndBlue) {
  for (const auto& k : named_colours) {
    EXPECT_EQ(pc::term::vga_to_ansi(k.vga), k.ansi) << k.name;
    // The power-on text colours, through the attribute mapping and the DAC, land on their own
    // ANSI colour.
    Rgb c = pc::term::dac_rgb(text_default_dac()[attr_palette[k.vga]]);
    EXPECT_EQ(pc::term::nearest_ansi16(c), k.ansi) << k.name;
  }
}

// Entries 16 to 255 must each be their own nearest match, so nearest_256 can never pick a
// different entry with the same RGB.
TEST(Colour, NearestOfThe256ColourPalette) {
  for (int i = 16; i < 256; ++i)
    EXPECT_EQ(pc::term::nearest_256(pc::term::palette_256_rgb(i)), i) << "palette entry " << i;
  // Any colour: the pick is close in every component (the widest gap of the cube is 0-95).
  uint32_t state = 99;
  for (int round = 0; round < 4096; ++round) {
    state = state * 1664525u + 1013904223u;
    Rgb c{static_cast<uint8_t>(state >> 8), static_cast<uint8_t>(state >> 16),
          static_cast<uint8_t>(state >> 24)};
    Rgb p = pc::term::palette_256_rgb(pc::term::nearest_256(c));
    // The bound is 48 per component summed: 48 is half the widest gap of the cube, rounded up, so
    // a component of 47 lies 47 from level 0 and 48 from level 95.
    EXPECT_LE(std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b), 3 * 48)
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// One colour, {170, 85, 0}, is taken to every depth; at 16 colours it is brown, ANSI 3, so the
// foreground is "33".
TEST(Colour, SgrParametersOfEachDepth) {
  Rgb c{170, 85, 0};
  const struct {
    const char* name;
    pc::term::TermColour colour;
    bool background;
    std::string sgr;
  } cases[] = {
      {"truecolor foreground", pc::term::term_colour(c, ColourDepth::Truecolor), false,
       "38;2;170;85;0"},
      {"truecolor background", pc::term::term_colour(c, ColourDepth::Truecolor), true,
       "48;2;170;85;0"},
      {"256 foreground", pc::term::term_colour(c, ColourDepth::Palette256), false,
       "38;5;" + std::to_string(pc::term::nearest_256(c))},
      {"16 brown foreground", pc::term::term_colour(c, ColourDepth::Ansi16), false, "33"},
      {"16 light red background", pc::term::term_colour({255, 85, 85}, ColourDepth::Ansi16), true,
       "101"},
      {"16 light blue foreground", pc::term::term_colour({85, 85, 255}, ColourDepth::Ansi16), false,
       "94"},
      {"default foreground", pc::term::TERMINAL_DEFAULT, false, "39"},
      {"default background", pc::term::TERMINAL_DEFAULT, true, "49"},
  };
  // Each case appends only the SGR parameters, without ESC [ or the final m; light red (ANSI 9)
  // becomes background 100 + 1 = "101", and light blue (ANSI 12) becomes foreground 90 + 4 = "94".
  for (const auto& k : cases) {
    std::string s;
    pc::term::append_sgr_colour(s, k.colour, k.background);
    EXPECT_EQ(s, k.sgr) << k.name;
  }
  // The same colour at two depths never looks like the same terminal colour.
  EXPECT_NE(pc::term::term_colour({0, 0, 0}, ColourDepth::Truecolor),
            pc::term::term_colour({0, 0, 0}, ColourDepth::Ansi16));
}

}  // namespace
