// icon-maker: the icon's dots are the 8x8 font's, in the VGA's colours, at every size.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/render/fonts.h"
#include "tests/support/test_support.h"
#include "tools/screenshots/png.h"

namespace {

const std::string tool = std::string(BUILD_ROOT) + "/tools/icon-maker/icon-maker";

TEST(IconMaker, DrawsTheFontsGlyphsAtEverySize) {
  TempDir dir;
  ASSERT_EQ(std::system(("'" + tool + "' icons").c_str()), 0);
  std::vector<shots::Frame> small;
  std::string error;
  ASSERT_TRUE(shots::read_png("icons/hicolor/16x16/apps/oxil-viewer.png", small, error)) << error;
  ASSERT_EQ(small.size(), 1u);
  const pc::Image& s = small[0].image;
  ASSERT_EQ(s.width, 16);
  ASSERT_EQ(s.height, 16);
  // The four cells: 'O' light cyan and 'x' yellow over the shades 0xB2 light blue and 0xB1
  // light cyan, each on the text blue.
  struct Cell {
    int col, row;
    unsigned char ch;
    uint32_t fg;
  } cells[] = {{0, 0, 'O', 0xFF55FFFF},
               {1, 0, 'x', 0xFFFFFF55},
               {0, 1, 0xB2, 0xFF5555FF},
               {1, 1, 0xB1, 0xFF55FFFF}};
  for (const Cell& c : cells)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool lit = pc::font_8x8[c.ch][y] & (0x80 >> x);
        EXPECT_EQ(s.at(c.col * 8 + x, c.row * 8 + y), lit ? c.fg : 0xFF0000AAu)
            << "glyph " << int(c.ch) << " dot " << x << "," << y;
      }
  // Every larger size is the same picture, each dot a square.
  for (int size : {32, 48, 64, 128, 256}) {
    std::vector<shots::Frame> big;
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    ASSERT_TRUE(shots::read_png("icons/hicolor/" + name + "/apps/oxil-viewer.png", big, error))
        << error;
    const pc::Image& b = big[0].image;
    ASSERT_EQ(b.width, size);
    int scale = size / 16, wrong = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) wrong += b.at(x, y) != s.at(x / scale, y / scale);
    EXPECT_EQ(wrong, 0) << name;
  }
  // The SVG draws the same lit dots: one rectangle per run along a row.
  std::ifstream in("icons/hicolor/scalable/apps/oxil-viewer.svg");
  std::stringstream svg;
  svg << in.rdbuf();
  int runs = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (s.at(x, y) != 0xFF0000AAu && (x == 0 || s.at(x - 1, y) != s.at(x, y))) ++runs;
  size_t rects = 0;
  for (size_t at = svg.str().find("<rect"); at != std::string::npos;
       at = svg.str().find("<rect", at + 1))
    ++rects;
  EXPECT_EQ(rects, static_cast<size_t>(runs) + 1) << "the background and one per run";
  // The first lit dot starts a rectangle of its colour.
  int first = 0;
  while (s.pixels[static_cast<size_t>(first)] == 0xFF0000AAu) ++first;
  const std::string rect =
      "<rect x=\"" + std::to_string(first % 16) + "\" y=\"" + std::to_string(first / 16) + "\"";
  EXPECT_NE(svg.str().find(rect), std::string::npos) << rect << " in " << svg.str();
}

}  // namespace
