/*
 * Tests for the keyboard layer: how key names turn into the 16-bit words the BIOS keyboard call
 * returns, and how the key buffer queues those words. The name table checks plain keys, Shift,
 * Ctrl and Alt forms and a set of names that must be refused. The dispatch constants are checked
 * against the parser's own output, so both always agree. The buffer is filled one word past its
 * size to show where it starts refusing words.
 */
#include "platform/pc/keyboard.h"

#include "tests/support/test_support.h"

namespace {

// A refused name gives 0, so 0 can never stand for a real key here.
TEST(KeyWords, NamesGiveTheBiosWords) {
  // Each entry pairs a name with the word it must give, as the BIOS reports it: scan code in the
  // high byte, character in the low byte, and 0 there for keys with no character.
  const struct {
    const char* name;
    uint16_t word;
  } cases[] = {
      {"F1", 0x3B00},     {"F10", 0x4400},       {"Shift+F1", 0x5400}, {"Ctrl+F1", 0x5E00},
      {"Alt+F1", 0x6800}, {"F11", 0x8500},       {"F12", 0x8600},      {"Shift+F12", 0x8800},
      {"Up", 0x4800},     {"Down", 0x5000},      {"Left", 0x4B00},     {"Right", 0x4D00},
      {"PgUp", 0x4900},   {"PgDn", 0x5100},      {"Home", 0x4700},     {"End", 0x4F00},
      {"Ins", 0x5200},    {"Del", 0x5300},       {"Ctrl+Up", 0x8D00},  {"Enter", 0x1C0D},
      {"esc", 0x011B},    {"Backspace", 0x0E08}, {"Tab", 0x0F09},      {"Shift+Tab", 0x0F00},
      {"Space", 0x3920},  {"a", 0x1E61},         {"A", 0x1E41},        {"Ctrl+a", 0x1E01},
      {"Alt+a", 0x1E00},  {"1", 0x0231},         {"0", 0x0B30},        {"Alt+1", 0x7800},
      {"*", 0x092A},      {".", 0x342E},         {"?", 0x353F},        {"Comma", 0x332C},
      {"z", 0x2C7A},      {"Shift+z", 0x2C5A},
  };
  // "esc" is written in lower case and still parses, while "a" and "A" give different words
  // because the character byte differs.
  for (const auto& c : cases) EXPECT_EQ(parse_key_name(c.name), c.word) << c.name;
  // An empty name, a key past F12, an unknown modifier, a modifier with no key, a non-ASCII name
  // and a name with extra letters all give 0.
  for (const char* bad : {"", "F13", "Hyper+F1", "Shift+", "é", "Enterr"})
    EXPECT_EQ(parse_key_name(bad), 0) << "'" << bad << "'";
}

// The named words that programs dispatch on are the words the keys give.
TEST(KeyWords, NamedDispatchWordsAreTheKeysWords) {
  // Each constant is compared with what parsing its name gives, so changing one without the other
  // fails here.
  const struct {
    uint16_t named;
    const char* key;
  } cases[] = {{BIOSKEY_ESC, "Esc"},
               {BIOSKEY_ENTER, "Enter"},
               {BIOSKEY_F1, "F1"},
               {BIOSKEY_F2, "F2"},
               {BIOSKEY_F3, "F3"},
               {BIOSKEY_F4, "F4"},
               {BIOSKEY_F5, "F5"},
               {BIOSKEY_F6, "F6"},
               {BIOSKEY_F7, "F7"},
               {BIOSKEY_F8, "F8"},
               {BIOSKEY_UP, "Up"},
               {BIOSKEY_PGUP, "PgUp"},
               {BIOSKEY_LEFT, "Left"},
               {BIOSKEY_RIGHT, "Right"},
               {BIOSKEY_DOWN, "Down"},
               {BIOSKEY_PGDN, "PgDn"},
               {BIOSKEY_HOME, "Home"},
               {BIOSKEY_END, "End"},
               {BIOSKEY_BACKSPACE, "Backspace"}};
  for (const auto& c : cases) EXPECT_EQ(c.named, parse_key_name(c.key)) << c.key;
}

TEST(KeyBuffer, HoldsFifteenWordsInOrderAndDropsTheRest) {
  // The buffer lives outside the test, so it is emptied first to make the count start at zero.
  keyboard_clear();
  // Pushes words 1 to 16. The first 15 are accepted and the 16th is refused with false.
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(keyboard_push(static_cast<uint16_t>(i)), i <= 15) << i;
  // Words come back in the order they went in, with the refused 16th absent.
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(keyboard_take(), i);
  EXPECT_FALSE(keyboard_has_key());
  // Taking from an empty buffer gives 0 rather than blocking.
  EXPECT_EQ(keyboard_take(), 0);
}

}  // namespace
