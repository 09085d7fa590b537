// icon-maker: the desktop icon of the viewer, drawn from the programs' own font. Four text
// cells of the IBM BIOS 8x8 font in the VGA's colours make a 16x16 picture: "Ox" on blue over
// a row of shade blocks, as a menu screen of the time would show them. Written as PNG files of
// whole multiples of it (16 to 256 dots, each dot a square of the same colour) and as one SVG.
//   icon-maker OUT_DIR   -> OUT_DIR/hicolor/NxN/apps/oxil-viewer.png, .../scalable/apps/...svg
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/render/fonts.h"
#include "tools/screenshots/png.h"

namespace {

constexpr int CELLS = 2;         // cells across and down
constexpr int SIZE = 8 * CELLS;  // dots across and down

// The VGA text colours used, as the default palette shows them.
constexpr uint32_t BLUE = 0xFF0000AA, LIGHT_BLUE = 0xFF5555FF, LIGHT_CYAN = 0xFF55FFFF,
                   YELLOW = 0xFFFFFF55;

struct Cell {
  unsigned char ch;  // code page 437
  uint32_t fg, bg;
};
constexpr Cell PICTURE[CELLS][CELLS] = {
    {{'O', LIGHT_CYAN, BLUE}, {'x', YELLOW, BLUE}},
    {{0xB2, LIGHT_BLUE, BLUE}, {0xB1, LIGHT_CYAN, BLUE}},  // shade blocks: dark, medium
};

uint32_t dot(int x, int y) {
  const Cell& c = PICTURE[y / 8][x / 8];
  bool lit = pc::font_8x8[c.ch][y % 8] & (0x80 >> (x % 8));
  return lit ? c.fg : c.bg;
}

bool make_dirs(const std::string& path) {
  for (size_t at = 1; at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0755);
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string hex(uint32_t argb) {
  char s[8];
  std::snprintf(s, sizeof s, "#%06X", argb & 0xFFFFFF);
  return s;
}

// One rectangle per run of dots of a colour along a row, on the background square.
std::string svg() {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 " +
      std::to_string(SIZE) + " " + std::to_string(SIZE) +
      "\" shape-rendering=\"crispEdges\">\n"
      "<rect width=\"" +
      std::to_string(SIZE) + "\" height=\"" + std::to_string(SIZE) + "\" fill=\"" + hex(BLUE) +
      "\"/>\n";
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE;) {
      uint32_t colour = dot(x, y);
      int run = 1;
      while (x + run < SIZE && dot(x + run, y) == colour) ++run;
      if (colour != BLUE)
        out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               std::to_string(run) + "\" height=\"1\" fill=\"" + hex(colour) + "\"/>\n";
      x += run;
    }
  }
  return out + "</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon-maker OUT_DIR\n");
    return 2;
  }
  const std::string out = std::string(argv[1]) + "/hicolor";
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const int scale = size / SIZE;
    shots::Frame frame;
    frame.image.width = frame.image.height = size;
    frame.image.pixels.resize(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        frame.image.pixels[static_cast<size_t>(y) * size + x] = dot(x / scale, y / scale);
    const std::string dir = out + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    if (!make_dirs(dir) || !shots::write_png(dir + "/oxil-viewer.png", {frame})) {
      std::fprintf(stderr, "icon-maker: cannot write %s/oxil-viewer.png\n", dir.c_str());
      return 1;
    }
  }
  const std::string dir = out + "/scalable/apps";
  if (!make_dirs(dir) || !(std::ofstream(dir + "/oxil-viewer.svg") << svg())) {
    std::fprintf(stderr, "icon-maker: cannot write %s/oxil-viewer.svg\n", dir.c_str());
    return 1;
  }
  return 0;
}
