// Whether a terminal can place the cursor, from compiled terminfo entries the test writes.
#include "platform/backends/terminal/terminfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "testkit/scratch_dir.h"

namespace {

void put16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// A compiled entry (term(5)) named `names` with `strings` string capabilities, the cup slot
// (index 10) set when `with_cup`; numbers of 2 bytes (magic 0432) or 4 (magic 01036).
std::string entry(const std::string& names, int strings, bool with_cup, bool wide = false) {
  const int booleans = 3, numbers = 2;  // an odd number of booleans: a pad byte follows
  std::string table = std::string("\x1b[%i%p1%dH", 11) + '\0';
  std::string e;
  put16(e, wide ? 01036 : 0432);
  put16(e, static_cast<int>(names.size() + 1));
  put16(e, booleans);
  put16(e, numbers);
  put16(e, strings);
  put16(e, static_cast<int>(table.size()));
  e += names + '\0';
  e += std::string(booleans, '\1');
  if (e.size() % 2) e += '\0';
  for (int n = 0; n < numbers; ++n) {
    put16(e, 80);
    if (wide) put16(e, 0);
  }
  for (int s = 0; s < strings; ++s) put16(e, s == 10 && with_cup ? 0 : -1);
  return e + table;
}

class Terminfo : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::getenv("TERMINFO") ? std::getenv("TERMINFO") : "";
    had_ = std::getenv("TERMINFO") != nullptr;
    setenv("TERMINFO", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (had_)
      setenv("TERMINFO", saved_.c_str(), 1);
    else
      unsetenv("TERMINFO");
  }
  void install(const std::string& sub, const std::string& name, const std::string& bytes) {
    mkdir((dir_.path() + "/" + sub).c_str(), 0755);
    std::ofstream(dir_.path() + "/" + sub + "/" + name, std::ios::binary) << bytes;
  }
  testkit::ScratchDir dir_;
  std::string saved_;
  bool had_ = false;
};

TEST_F(Terminfo, CursorAddressingDecidesForEntriesFound) {
  install("o", "oxprinter", entry("oxprinter|a printing terminal", 8, false));
  install("o", "oxnocup", entry("oxnocup|cup cancelled", 30, false));
  install("o", "oxglass", entry("oxglass|a screen terminal", 30, true));
  install("o", "oxwide", entry("oxwide|32-bit numbers", 30, true, true));
  install("o", "oxwidenocup", entry("oxwidenocup|32-bit numbers", 30, false, true));
  install("6f", "oxhexdir", entry("oxhexdir|found under the hex folder", 30, false));
  install("o", "oxshort", "\x1a\x01\x05");  // cut short: not readable, so not refused
  struct Case {
    const char* term;
    bool places;
  } cases[] = {{"oxprinter", false}, {"oxnocup", false},     {"oxglass", true},
               {"oxwide", true},     {"oxwidenocup", false}, {"oxhexdir", false},
               {"oxshort", true},    {"oxnowhere", true},    {"dumb", false},
               {"", true},           {"../o/oxnocup", true}};
  for (const Case& c : cases)
    EXPECT_EQ(pc::term::terminal_places_cursor(c.term), c.places) << c.term;
  EXPECT_TRUE(pc::term::terminal_places_cursor(nullptr));
}

TEST_F(Terminfo, TheSystemDatabaseKnowsCommonTerminals) {
  unsetenv("TERMINFO");
  // ncurses-base, part of every Debian system, has these.
  EXPECT_TRUE(pc::term::terminal_places_cursor("xterm"));
  EXPECT_TRUE(pc::term::terminal_places_cursor("linux"));
  EXPECT_FALSE(pc::term::terminal_places_cursor("dumb"));
}

}  // namespace
