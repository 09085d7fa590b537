// Shared ground for the picture tests.
#include "support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/pc/cp437.h"
#include "platform/machine/machine.h"
#include "platform/pc/video.h"
#include "viewer/base/display_options.h"
#include "viewer/frontend/options_panel.h"
#include "viewer/picture/vga_overview.h"

namespace picture_test {

// Reads the whole file as bytes. If the file cannot be opened, the test is marked failed but keeps
// running and gets an empty string, so later checks report against empty input instead of
// stopping.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(PROJECT_ROOT) + "/tests/picture/fixtures/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  if (!in) ADD_FAILURE() << "missing fixture " << name;
  return s.str();
}

// Text memory holds two bytes per cell, the character followed by its attribute. Both readers
// index from the offset that cell_offset gives, and the attribute is the byte after it.
unsigned char screen_char(int x, int y) { return text_memory[cell_offset(x, y)]; }
unsigned char screen_attr(int x, int y) { return text_memory[cell_offset(x, y) + 1]; }

// Both ends are inclusive: screen_text(2, 30, 2) returns 29 characters. If `from` is greater than
// `to`, the result is empty.
std::string screen_text(int from, int to, int y) {
  std::string s;
  for (int x = from; x <= to; ++x) s += static_cast<char>(screen_char(x, y));
  return s;
}

// Each row of `text` is taken as 160 bytes, that is 80 character and attribute pairs. A line holds
// a two-digit row number counted from 1, the glyphs as UTF-8, the low attribute nibble, then the
// high nibble. For example, attribute 0x1E puts 'e' in the first map and '1' in the second.
std::string text_dump(const unsigned char* text, int rows) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (int row = 0; row < rows; ++row) {
    const unsigned char* r = text + row * 160;
    char number[16];
    std::snprintf(number, sizeof number, "%02d ", row + 1);
    out += number;
    for (int col = 0; col < 80; ++col) out += cp437_utf8(r[col * 2]);
    out += " | ";
    for (int col = 0; col < 80; ++col) out += hex[r[col * 2 + 1] & 0x0F];
    out += " | ";
    for (int col = 0; col < 80; ++col) out += hex[r[col * 2 + 1] >> 4];
    out += '\n';
  }
  return out;
}

// The shown box always starts at the origin. Its width is one past the rightmost nonzero column
// found on any row, and its height is one past the lowest row holding a nonzero pixel. An all-zero
// picture gives only the header line.
std::string vga_dump(const unsigned char* pixels, const unsigned char (*dac)[3]) {
  static const char symbols[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Only the part up to the last pixel that is not entry 0 is shown.
  int width = 0, height = 0;
  for (int y = 0; y < VGA_HEIGHT; ++y)
    for (int x = 0; x < VGA_WIDTH; ++x)
      if (pixels[y * VGA_WIDTH + x] != 0) {
        if (x + 1 > width) width = x + 1;
        height = y + 1;
      }
  char line[96];
  std::snprintf(line, sizeof line,
                "320x200; outside columns 0-%d and rows 0-%d every pixel is entry 0\n", width - 1,
                height - 1);
  std::string legend = line, image;
  // Symbols go to palette entries in order of first appearance, scanning left to right and top to
  // bottom. Each new entry also adds a legend line with its three DAC values. Entry 0 inside the
  // box gets a symbol like any other entry.
  std::map<int, char> symbol_of;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int index = pixels[y * VGA_WIDTH + x];
      auto it = symbol_of.find(index);
      if (it == symbol_of.end()) {
        size_t n = symbol_of.size();
        // Subtracting 1 leaves out the terminating NUL, so there are 62 distinct symbols. Every
        // entry after the 62nd shares '?'.
        char sym = n < sizeof symbols - 1 ? symbols[n] : '?';
        it = symbol_of.emplace(index, sym).first;
        std::snprintf(line, sizeof line, "%c = entry %3d (%2d %2d %2d)\n", sym, index,
                      dac[index][0], dac[index][1], dac[index][2]);
        legend += line;
      }
      image += it->second;
    }
    image += '\n';
  }
  return legend + image;
}

// A missing golden file, or UPDATE_GOLDEN set to exactly "1", writes `actual` and passes.
// Otherwise the bytes must match exactly. On a mismatch the dump is saved under BUILD_ROOT and a
// failure is added without stopping the test.
void expect_golden(const std::string& name, const std::string& actual) {
  std::string path = std::string(PROJECT_ROOT) + "/tests/picture/golden/" + name;
  const char* update = std::getenv("UPDATE_GOLDEN");
  std::ifstream in(path, std::ios::binary);
  if (!in || (update && std::strcmp(update, "1") == 0)) {
    std::ofstream out(path, std::ios::binary);
    out << actual;
    std::printf("golden %s written\n", name.c_str());
    return;
  }
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return;
  std::string saved = std::string(BUILD_ROOT) + "/" + name + ".actual";
  std::ofstream(saved, std::ios::binary) << actual;
  ADD_FAILURE() << "screen differs from golden " << path << "; actual saved as " << saved;
}

// Characters go on one row with x increasing and no wrapping: run(3, 1, "ab") gives (3,1,'a') and
// (4,1,'b'). Iterating as unsigned char keeps bytes above 0x7F from turning negative.
std::vector<Cell> run(int x, int y, const std::string& text, unsigned char attr) {
  std::vector<Cell> cells;
  for (unsigned char c : text) cells.push_back({x++, y, c, attr});
  return cells;
}

// `a` is taken by value, so the caller's left vector is left unchanged. The cells of `b` follow
// those of `a` in order.
std::vector<Cell> operator+(std::vector<Cell> a, const std::vector<Cell>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A count of zero or less gives an empty string.
std::string times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace picture_test
