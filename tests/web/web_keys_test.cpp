#include "platform/backends/web/web_keys.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/pc/keyboard.h"

namespace {

using pc::WEB_ALT;
using pc::WEB_CTRL;
using pc::WEB_SHIFT;

struct Case {
  const char* key;  // KeyboardEvent.key
  int mods;
  uint16_t word;
};

// The page gives the words the window gives for the same keys.
TEST(WebKeys, DomKeysGiveTheWindowsBiosWords) {
  const Case cases[] = {
      {"F1", 0, 0x3B00},
      {"F1", WEB_SHIFT, 0x5400},
      {"F1", WEB_CTRL, 0x5E00},
      {"F1", WEB_ALT, 0x6800},
      {"F8", 0, 0x4200},
      {"F12", 0, 0x8600},
      {"ArrowUp", 0, 0x4800},
      {"ArrowDown", 0, 0x5000},
      {"ArrowLeft", 0, 0x4B00},
      {"ArrowRight", 0, 0x4D00},
      {"ArrowUp", WEB_CTRL, 0x8D00},
      {"PageUp", 0, 0x4900},
      {"PageDown", 0, 0x5100},
      {"Home", 0, 0x4700},
      {"End", 0, 0x4F00},
      {"Insert", 0, 0x5200},
      {"Delete", 0, 0x5300},
      {"Enter", 0, 0x1C0D},
      {"Escape", 0, 0x011B},
      {"Backspace", 0, 0x0E08},
      {"Tab", 0, 0x0F09},
      {"Tab", WEB_SHIFT, 0x0F00},
      {"a", 0, 0x1E61},
      {"A", WEB_SHIFT, 0x1E41},
      {"a", WEB_CTRL, 0x1E01},
      {"a", WEB_ALT, 0x1E00},
      {"1", 0, 0x0231},
      {"*", WEB_SHIFT, 0x092A},
      {" ", 0, 0x3920},
      // Alt+1 .. Alt+8 stand in for F1 .. F8, which a browser may keep for itself.
      {"1", WEB_ALT, 0x3B00},
      {"8", WEB_ALT, 0x4200},
      {"9", WEB_ALT, 0x8000},
      // Characters of code page 437 beyond ASCII type that byte.
      {"\xC3\xA9", 0, 0x0082},      // é
      {"\xE2\x96\x91", 0, 0x00B0},  // light shade
      // Nothing: modifiers alone, unknown names, characters outside the code page, two
      // characters, broken UTF-8.
      {"Shift", WEB_SHIFT, 0},
      {"Unidentified", 0, 0},
      {"Dead", 0, 0},
      {"\xE2\x82\xAC", 0, 0},  // euro sign
      {"ab", 0, 0},
      {"\xC3", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::web_key_word(c.key, c.mods), c.word) << "key \"" << c.key << "\" mods " << c.mods;
  }
}

// Every key the script parser names has the same word from the page's name for it.
TEST(WebKeys, AgreeWithTheKeyScriptNames) {
  const char* pairs[][2] = {{"F5", "F5"},       {"Up", "ArrowUp"},          {"PgDn", "PageDown"},
                            {"Esc", "Escape"},  {"Ins", "Insert"},          {"Del", "Delete"},
                            {"Shift+F3", "F3"}, {"Ctrl+Left", "ArrowLeft"}, {"Alt+x", "x"}};
  for (auto& p : pairs) {
    std::string script = p[0];
    int mods = script.rfind("Shift+", 0) == 0  ? WEB_SHIFT
               : script.rfind("Ctrl+", 0) == 0 ? WEB_CTRL
               : script.rfind("Alt+", 0) == 0  ? WEB_ALT
                                               : 0;
    EXPECT_EQ(pc::web_key_word(p[1], mods), parse_key_name(script)) << p[0];
  }
}

}  // namespace
