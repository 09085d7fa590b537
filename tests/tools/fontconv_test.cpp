// The font converter, run as the build runs it on the pack's fonts: glyph tables out, and a
// one-line error, with no table written, for every font or mapping the build must not accept.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// The converter comes from the build tree, the mapping table from the test data, and the TrueType
// fonts from the system font folder.
const std::string tool = std::string(BUILD_ROOT) + "/tools/fontconv/fontconv";
const std::string table = std::string(TEST_DATA_DIR) + "/cp437-unicode.txt";
const std::string rom_shapes = std::string(PROJECT_ROOT) + "/tools/fontconv/rom-shapes.txt";
const std::string vga8 = "/usr/share/fonts/pc/Px_IBM_VGA8.ttf";
const std::string vga9 = "/usr/share/fonts/pc/Px_IBM_VGA9.ttf";
const std::string bios = "/usr/share/fonts/pc/Px_IBM_BIOS.ttf";

struct ToolRun {
  int status;
  std::string output;  // stdout and stderr
};

// Adding 2>&1 sends stderr through the same pipe, so output holds both streams; status is -1 when
// popen fails or the tool did not exit normally.
ToolRun run(const std::string& args) {
  ToolRun r{-1, ""};
  FILE* p = popen((tool + " " + args + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

std::string read(const std::string& name) {
  std::stringstream s;
  s << std::ifstream(name).rdbuf();
  return s.str();
}

// The rows of glyph `byte` in table `name` of a generated file, as its hex text.
std::string glyph(const std::string& cpp, const std::string& name, const std::string& byte) {
  // The search starts at the named table's declaration, so a row with the same byte in an earlier
  // table is never matched; "" means no such table or row.
  const size_t start = cpp.find("const unsigned char " + name + "[256]");
  if (start == std::string::npos) return "";
  std::smatch m;
  const std::string rest = cpp.substr(start);
  // Captures the hex list in braces before the row's byte comment, e.g. "{0x7C, ..., 0x00},  //
  // 30" gives "0x7C, ..., 0x00".
  if (!std::regex_search(rest, m, std::regex(R"(\{([0-9A-Fx, ]*)\},  // )" + byte))) return "";
  return m[1];
}

class FontConv : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(FontConv, ConvertsBothFontsWithTheRomShapes) {
  const std::string fonts =
      " --font font_8x16 " + vga8 + " 16 --font font_8x8 " + bios + " 8 --out";
  // The same two fonts are converted with and without the ROM shapes, so the two outputs can be
  // compared glyph by glyph.
  ToolRun with = run("--table " + table + " --rom-shapes " + rom_shapes + fonts + " with.cpp");
  ASSERT_EQ(with.status, 0) << with.output;
  ToolRun without = run("--table " + table + fonts + " without.cpp");
  ASSERT_EQ(without.status, 0) << without.output;
  const std::string a = read("with.cpp"), b = read("without.cpp");

  EXPECT_EQ(glyph(a, "font_8x16", "30"),
            "0x00, 0x00, 0x38, 0x6C, 0xC6, 0xC6, 0xD6, 0xD6, 0xC6, 0xC6, 0x6C, 0x38, 0x00, "
            "0x00, 0x00, 0x00");
  EXPECT_EQ(glyph(a, "font_8x8", "30"), "0x7C, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0x7C, 0x00");
  // The map moves Phi to the ROM's shape and leaves the letters alone.
  EXPECT_EQ(glyph(a, "font_8x8", "E8"), "0xFC, 0x30, 0x78, 0xCC, 0xCC, 0x78, 0x30, 0xFC");
  // Without the ROM shapes, Phi (E8) differs in both sizes, while 'A' (41) is the same with or
  // without them.
  EXPECT_NE(glyph(b, "font_8x8", "E8"), glyph(a, "font_8x8", "E8"));
  EXPECT_NE(glyph(b, "font_8x16", "E8"), glyph(a, "font_8x16", "E8"));
  EXPECT_EQ(glyph(b, "font_8x16", "41"), glyph(a, "font_8x16", "41"));
  // A row for byte FF shows the table runs to the last byte.
  EXPECT_NE(glyph(a, "font_8x16", "FF"), "");  // all 256 rows are there
}

TEST_F(FontConv, RejectsWhatTheWindowCannotShowDotForDot) {
  write("missing.txt", "41 U+E000\n");
  write("blank.txt", "41 U+0020\n");
  write("not-blank.txt", "20 U+0041\n");
  // The short table keeps every line before the one starting "7F ", so the entries end at 7E.
  write("short-table.txt", read(table).substr(0, read(table).find("\n7F ")) + "\n");
  write("not-a-font.ttf", "hello\n");
  struct Case {
    std::string args, error;
  } cases[] = {
      {"--table " + table + " --out o.cpp --font f " + vga8 + " 8",
       vga8 + ": its cell is 8 x 16 dots, not 8 x 8"},
      {"--table " + table + " --out o.cpp --font f " + vga9 + " 16",
       vga9 + ": its cell is not 8 dots wide"},
      {"--table " + table + " --rom-shapes missing.txt --out o.cpp --font f " + vga8 + " 16",
       vga8 + ": byte 41 (U+E000) has no glyph"},
      {"--table " + table + " --rom-shapes blank.txt --out o.cpp --font f " + bios + " 8",
       bios + ": byte 41 (U+0020) is blank"},
      {"--table " + table + " --rom-shapes not-blank.txt --out o.cpp --font f " + vga8 + " 16",
       vga8 + ": byte 20 (U+0041) is not blank"},
      {"--table short-table.txt --out o.cpp --font f " + vga8 + " 16",
       "short-table.txt has no entry for byte 7F"},
      {"--table " + table + " --out o.cpp --font f not-a-font.ttf 16",
       "cannot open the font not-a-font.ttf"},
  };
  // Every case must exit 1 and print exactly one line prefixed "fontconv: ". No o.cpp may exist
  // afterwards, so no table is left behind on failure.
  for (const Case& c : cases) {
    ToolRun r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.output, "fontconv: " + c.error + "\n") << c.args;
    EXPECT_FALSE(std::filesystem::exists("o.cpp")) << c.args;
  }
}

}  // namespace
