// The screen compiler, run as the build runs it: sources in, C++ arrays of image bytes out,
// and clear errors for sources it cannot compile.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The path is built from BUILD_ROOT, so every test runs the binary that this build produced.
const std::string tool = std::string(BUILD_ROOT) + "/tools/screen-compiler/screen-compiler";

// status holds the tool's exit code, or -1 when the pipe cannot be opened or the process did not
// exit normally. A crash therefore never reads as the 0 or 1 that the tests check for.
struct ToolRun {
  int status;
  std::string output;  // stdout and stderr
};

ToolRun run(const std::string& args) {
  ToolRun r{-1, ""};
  // 2>&1 sends error messages into the same string, so tests search one output. args go into a
  // shell command unquoted, so they must hold no spaces or shell characters.
  FILE* p = popen((tool + " " + args + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = pclose(p);
  // pclose returns a wait status, not the exit code, so it has to be unpacked with WIFEXITED and
  // WEXITSTATUS.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

void write(const std::string& name, const std::string& text) {
  // Binary mode writes the sources' UTF-8 glyphs and newlines byte for byte.
  std::ofstream(name, std::ios::binary) << text;
}

std::string read(const std::string& name) {
  std::stringstream s;
  // A missing file reads as an empty string, which arrays turns into an empty map.
  s << std::ifstream(name, std::ios::binary).rdbuf();
  return s.str();
}

// The arrays of a generated file, by name.
std::map<std::string, Bytes> arrays(const std::string& cpp) {
  std::map<std::string, Bytes> out;
  // The regex captures the name, the declared size and the body. [^}]* stops at the first closing
  // brace. The frame table of a sweep is declared as unsigned char* const, so this pattern does
  // not match it and it is left out of the map.
  static const std::regex def(R"(const unsigned char (\w+)\[(\d+)\] = \{([^}]*)\})");
  for (std::sregex_iterator it(cpp.begin(), cpp.end(), def), end; it != end; ++it) {
    Bytes bytes;
    const std::string body = (*it)[3];
    // Only upper-case two-digit 0x literals are counted. Bytes written another way would be missed
    // and would then fail the size check below.
    static const std::regex hex(R"(0x([0-9A-F]{2}))");
    for (std::sregex_iterator h(body.begin(), body.end(), hex); h != end; ++h)
      bytes.push_back(static_cast<unsigned char>(std::stoi((*h)[1], nullptr, 16)));
    // EXPECT rather than ASSERT lets the remaining arrays still be parsed after a size mismatch.
    // For example, a 1x1 image declared [2] must hold exactly two literals.
    EXPECT_EQ(bytes.size(), std::stoul((*it)[2])) << (*it)[1] << ": declared size";
    // A later array with the same name replaces an earlier one.
    out[(*it)[1]] = bytes;
  }
  return out;
}

class ScreenCompiler : public ::testing::Test {
 protected:
  // The tests pass bare relative names and expect them back in the depfile under dir.path(). So
  // the fixture's temporary directory is the working directory.
  TempDir dir;
};

TEST_F(ScreenCompiler, CompilesSourcesToExactBytes) {
  struct Case {
    const char* name;
    const char* source;
    Bytes bytes;
  };
  // Each cell is a glyph byte followed by an attribute byte. In the recolor case, rows 1 and 2
  // start with attributes 1,2,1. The recolor swaps 01 and 02 in row 2, columns 2-3, at once rather
  // than one after the other, so row 2 becomes 1,1,2. Then cell 1 1 sets the top-left cell to ▄ on
  // 4f. In the stored case, the 2 drawn bytes are followed by 2e 1f repeated until there are 6.
  const Case cases[] = {
      {"glyphs and keys",
       "# a comment\nscreen T 4x1\nkey R 4c\nchars\n|A█␀·|\nattrs\n|7fR0|\n",
       {'A', 0x07, 0xDB, 0x0F, 0x00, 0x4C, 0xFA, 0x00}},
      {"no-break space is 0xFF, '|' inside a row is a glyph",
       "screen T 2x1\nchars\n|\u00a0||\nattrs\n|12|\n",
       {0xFF, 0x01, '|', 0x02}},
      {"stored bytes padded with pad cells",
       "screen T 1x1\nstored 6\npad 2e 1f\nchars\n|x|\nattrs\n|1|\n",
       {'x', 0x01, 0x2E, 0x1F, 0x2E, 0x1F}},
      {"partial grids leave blanks on light grey",
       "screen T 1x2\nchars 1\n|x|\nattrs 1\n|c|\n",
       {'x', 0x0C, ' ', 0x07}},
      {"keys may follow the grid", "screen T 1x1\nchars\n|x|\nattrs\n|Q|\nkey Q 9e\n", {'x', 0x9E}},
      {"recolor in a region, pairs at once, then a cell",
       "screen T 3x2\nchars\n|abc|\n|def|\nattrs\n|121|\n|121|\n"
       "recolor rows 2 cols 2-3 01=02 02=01\ncell 1 1 ▄ 4f\n",
       {0xDC, 0x4F, 'b', 0x02, 'c', 0x01, 'd', 0x01, 'e', 0x01, 'f', 0x02}},
  };
  for (const Case& c : cases) {
    write("t.scr", c.source);
    // ASSERT stops at the first case that fails to compile. Otherwise t.cpp would still hold an
    // earlier case's output.
    const ToolRun r = run("-o t.cpp t.scr");
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.output;
    const auto got = arrays(read("t.cpp"));
    // A plain screen yields exactly one array, so begin() is that array.
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got.begin()->second, c.bytes) << c.name;
  }
}

TEST_F(ScreenCompiler, BaseAndInsertBuildOnOtherSources) {
  write("part.scr", "screen P 2x1\nkey R 4c\nchars\n|▓▒|\nattrs\n|RR|\n");
  write("base.scr", "screen B 3x2\nchars\n|abc|\n|def|\nattrs\n|111|\n|222|\n");
  // The base gives abc/def on attributes 1 and 2. insert places the 2x1 part at column 2, row 2,
  // over e and f. The recolor then turns the part's 4c into 43.
  write("t.scr", "screen T 3x2\nbase base.scr\ninsert part.scr 2 2\nrecolor 4c=43\n");
  const ToolRun r = run("-o t.cpp --depfile t.d t.scr");
  ASSERT_EQ(r.status, 0) << r.output;
  const Bytes want = {'a', 1, 'b', 1, 'c', 1, 'd', 2, 0xB2, 0x43, 0xB1, 0x43};
  EXPECT_EQ(arrays(read("t.cpp"))["T"], want);
  // An inserted image is cut at the edge.
  write("t.scr", "screen T 3x2\nbase base.scr\ninsert part.scr 3 2\n");
  ASSERT_EQ(run("-o t.cpp t.scr").status, 0);
  EXPECT_EQ(arrays(read("t.cpp"))["T"],
            Bytes({'a', 1, 'b', 1, 'c', 1, 'd', 2, 'e', 2, 0xB2, 0x4C}));
  // Only the first run was given --depfile, so t.d comes from that run. It must name all three
  // sources by full path under the temp directory.
  const std::string deps = read("t.d");
  for (const char* f : {"/t.scr", "/base.scr", "/part.scr"})
    EXPECT_NE(deps.find(dir.path() + f), std::string::npos) << deps;
}

TEST_F(ScreenCompiler, SweepMakesFramesAndTheirArray) {
  // sweep 4 0a 0b makes 4 frames for 3 cells, so the band of two enters and leaves. In frame n,
  // cell n (counting from 1) gets the leading 0b and cell n-1 gets the trailing 0a. The other
  // cells keep 8.
  write("s.scr", "screen S 3x1\nchars\n|abc|\nattrs\n|888|\nsweep 4 0a 0b\n");
  const ToolRun r = run("-o s.cpp s.scr");
  ASSERT_EQ(r.status, 0) << r.output;
  const auto got = arrays(read("s.cpp"));
  // In frame n the band of two covers cells n-1 and n.
  const std::map<std::string, Bytes> want = {{"S1", {'a', 0x0B, 'b', 8, 'c', 8}},
                                             {"S2", {'a', 0x0A, 'b', 0x0B, 'c', 8}},
                                             {"S3", {'a', 8, 'b', 0x0A, 'c', 0x0B}},
                                             {"S4", {'a', 8, 'b', 8, 'c', 0x0A}}};
  EXPECT_EQ(got, want);
  // Besides the frames, a pointer table named after the screen lists them in order.
  EXPECT_NE(read("s.cpp").find("const unsigned char* const S[4] = {\n    S1, S2, S3, S4,\n};"),
            std::string::npos);
}

TEST_F(ScreenCompiler, RejectsBrokenSourcesNamingTheLine) {
  struct Case {
    const char* name;
    const char* source;
    const char* args;
    const char* message;
  };
  // Errors tied to a line are prefixed "file:line:" and, for a cell, also "column N:". "size
  // checked" fails because a 1x1 image is 2 bytes, not 4.
  const Case cases[] = {
      {"short row", "screen T 4x1\nchars\n|abc|\nattrs\n|1111|\n", "",
       "t.scr:3: the row has 3 cells, not 4"},
      {"no bars", "screen T 1x1\nchars\nx\nattrs\n|1|\n", "",
       "t.scr:3: a grid row is written between two '|'"},
      {"glyph outside code page 437", "screen T 1x1\nchars\n|€|\nattrs\n|1|\n", "",
       "t.scr:3: column 1: U+20AC is not a code page 437 glyph"},
      {"unknown key", "screen T 2x1\nchars\n|ab|\nattrs\n|1Z|\n", "",
       "t.scr:5: column 2: \"Z\" is not a key"},
      {"hex digits are built in", "screen T 1x1\nkey a 4c\nchars\n|a|\nattrs\n|a|\n", "",
       "t.scr:2: the hex digits 0-9 a-f are built-in keys"},
      {"grid cut short", "screen T 1x3\nchars\n|a|\n|b|\n", "", "the grid ends after 2 of 3 rows"},
      {"stored too small", "screen T 2x1\nstored 3\nchars\n|ab|\nattrs\n|11|\n", "",
       "stored 3 bytes is less than the 4 drawn"},
      {"no screen line", "chars\n|a|\n", "", "t.scr:1: the first directive is \"screen NAME WxH\""},
      {"unknown directive", "screen T 1x1\ncolour 4\n", "",
       "t.scr:2: unknown directive \"colour\""},
      {"missing attrs", "screen T 1x1\nchars\n|a|\n", "", "no \"attrs\" section and no base"},
      {"size checked", "screen T 1x1\nchars\n|a|\nattrs\n|1|\n", "--size 4",
       "T is stored in 2 bytes, not 4"},
      {"name checked", "screen T 1x1\nchars\n|a|\nattrs\n|1|\n", "--name MENU",
       "the image is T, not MENU"},
  };
  for (const Case& c : cases) {
    write("t.scr", c.source);
    // t.cpp is removed first so the check below shows that the failed run wrote nothing, not that
    // an older file was left over.
    std::filesystem::remove("t.cpp");
    const ToolRun r = run(std::string(c.args) + " -o t.cpp t.scr");
    // Every broken source must exit with status 1.
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
    EXPECT_FALSE(std::filesystem::exists("t.cpp")) << c.name << ": no output for a broken source";
  }
}

// Raw bytes -> source -> the same bytes, with every glyph and every attribute.
TEST_F(ScreenCompiler, DecompiledSourceCompilesToTheSameBytes) {
  // Every byte 0-255 appears once as a glyph. Because 37 is odd, (i*37+11)%256 also takes every
  // value once as an attribute; for example, i=1 gives 48. A blank cell follows, making 257 cells,
  // or 514 bytes. That is two bytes more than the 16x16 grid draws, and --size 514 checks the
  // compiled length.
  Bytes image;
  for (int i = 0; i < 256; ++i) {
    image.push_back(static_cast<unsigned char>(i));
    image.push_back(static_cast<unsigned char>((i * 37 + 11) % 256));
  }
  image.push_back(' ');
  image.push_back(0x0F);
  std::ofstream("img.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  ToolRun r = run("--decompile IMG 16x16 -o img.scr img.bin");
  ASSERT_EQ(r.status, 0) << r.output;
  r = run("--size 514 -o img.cpp img.scr");
  ASSERT_EQ(r.status, 0) << r.output << read("img.scr");
  EXPECT_EQ(arrays(read("img.cpp"))["IMG"], image);
}

}  // namespace
