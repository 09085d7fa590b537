// Colour depth detection and the nearest terminal colours.
#include "platform/backends/terminal/colour.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/pc/video.h"

namespace {

using pc::term::ColourDepth;
using pc::term::Rgb;

TEST(Colour, DepthFromTheEnvironment) {
  const struct {
    const char *viewer_color, *colorterm, *term;
    ColourDepth depth;
  } cases[] = {
      {nullptr, nullptr, nullptr, ColourDepth::Ansi16},
      {nullptr, nullptr, "xterm", ColourDepth::Ansi16},
      {nullptr, nullptr, "linux", ColourDepth::Ansi16},
      {nullptr, nullptr, "xterm-256color", ColourDepth::Palette256},
      {nullptr, nullptr, "tmux-256color", ColourDepth::Palette256},
      {nullptr, "truecolor", "xterm-256color", ColourDepth::Truecolor},
      {nullptr, "24bit", "xterm", ColourDepth::Truecolor},
      {nullptr, "yes", "xterm", ColourDepth::Ansi16},
      {"", "truecolor", "xterm", ColourDepth::Truecolor},  // empty: not set
      {"16", "truecolor", "xterm-256color", ColourDepth::Ansi16},
      {"256", nullptr, "linux", ColourDepth::Palette256},
      {"truecolor", nullptr, "linux", ColourDepth::Truecolor},
      {"24bit", nullptr, nullptr, ColourDepth::Truecolor},
  };
  for (const auto& k : cases) {
    ColourDepth d = ColourDepth::Truecolor;
    std::string error;
    std::string label = std::string(k.viewer_color ? k.viewer_color : "-") + " / " +
                        (k.colorterm ? k.colorterm : "-") + " / " + (k.term ? k.term : "-");
    ASSERT_TRUE(pc::term::detect_colour_depth(k.viewer_color, k.colorterm, k.term, d, error))
        << label;
    EXPECT_EQ(d, k.depth) << label;
  }
  ColourDepth d = ColourDepth::Ansi16;
  std::string error;
  EXPECT_FALSE(pc::term::detect_colour_depth("88", "truecolor", "xterm", d, error));
  EXPECT_NE(error.find("VIEWER_COLOR"), std::string::npos) << error;
  EXPECT_NE(error.find("88"), std::string::npos) << error;
}

TEST(Colour, DacComponentsWidenToEightBits) {
  const struct {
    unsigned char six;
    uint8_t eight;
  } cases[] = {{0, 0}, {21, 85}, {42, 170}, {63, 255}};
  for (const auto& k : cases) {
    unsigned char entry[3] = {k.six, k.six, k.six};
    EXPECT_EQ(pc::term::dac_rgb(entry).g, k.eight) << int(k.six);
  }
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

TEST(Colour, SixteenColoursSwapRedAndBlue) {
  for (const auto& k : named_colours) {
    EXPECT_EQ(pc::term::vga_to_ansi(k.vga), k.ansi) << k.name;
    // The power-on text colours, through the attribute mapping and the DAC, land on their own
    // ANSI colour.
    Rgb c = pc::term::dac_rgb(text_default_dac()[attr_palette[k.vga]]);
    EXPECT_EQ(pc::term::nearest_ansi16(c), k.ansi) << k.name;
  }
}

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
    EXPECT_LE(std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b), 3 * 48)
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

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
