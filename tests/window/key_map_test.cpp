// SDL key presses and text input to BIOS key words.
#include "platform/backends/window/key_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Words = std::vector<uint16_t>;

// Each word has the scan code in its high byte and the character in its low byte; Enter 0x1C0D is
// scan 0x1C with character 0x0D. 0 means the press gives no word. That covers keys left to text
// input, such as plain and Shift letters, right-Alt letters treated as AltGr, and keypad digits
// with Num Lock. It also covers modifiers pressed alone. Right Alt still gives the Alt form on F4,
// and keypad Enter gives Enter even with Num Lock.
TEST(KeyMap, KeyPressesGiveBiosWordsWithTheirModifierForms) {
  struct Case {
    const char* name;
    SDL_Keycode sym;
    uint16_t mod;
    uint16_t expect;
  } cases[] = {
      {"F1", SDLK_F1, KMOD_NONE, 0x3B00},
      {"Shift+F1", SDLK_F1, KMOD_LSHIFT, 0x5400},
      {"Ctrl+F1", SDLK_F1, KMOD_RCTRL, 0x5E00},
      {"Alt+F1", SDLK_F1, KMOD_LALT, 0x6800},
      {"right Alt+F4", SDLK_F4, KMOD_RALT, 0x6B00},
      {"F10", SDLK_F10, KMOD_NONE, 0x4400},
      {"F11", SDLK_F11, KMOD_NONE, 0x8500},
      {"Shift+F12", SDLK_F12, KMOD_RSHIFT, 0x8800},
      {"Up", SDLK_UP, KMOD_NONE, 0x4800},
      {"Shift+Up stays Up", SDLK_UP, KMOD_LSHIFT, 0x4800},
      {"Ctrl+Up", SDLK_UP, KMOD_LCTRL, 0x8D00},
      {"Down", SDLK_DOWN, KMOD_NONE, 0x5000},
      {"Ctrl+Left", SDLK_LEFT, KMOD_LCTRL, 0x7300},
      {"PgUp", SDLK_PAGEUP, KMOD_NONE, 0x4900},
      {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, 0x5100},
      {"Ctrl+Home", SDLK_HOME, KMOD_LCTRL, 0x7700},
      {"End", SDLK_END, KMOD_NONE, 0x4F00},
      {"Ins", SDLK_INSERT, KMOD_NONE, 0x5200},
      {"Del", SDLK_DELETE, KMOD_NONE, 0x5300},
      {"Enter", SDLK_RETURN, KMOD_NONE, 0x1C0D},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, 0x1C0D},
      {"Ctrl+Enter", SDLK_RETURN, KMOD_LCTRL, 0x1C0A},
      {"Esc", SDLK_ESCAPE, KMOD_NONE, 0x011B},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, 0x0E08},
      {"Tab", SDLK_TAB, KMOD_NONE, 0x0F09},
      {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, 0x0F00},
      {"keypad 8 without Num Lock", SDLK_KP_8, KMOD_NONE, 0x4800},
      {"keypad 3 without Num Lock", SDLK_KP_3, KMOD_NONE, 0x5100},
      {"keypad . without Num Lock", SDLK_KP_PERIOD, KMOD_NONE, 0x5300},
      {"keypad 8 with Num Lock types", SDLK_KP_8, KMOD_NUM, 0},
      {"Ctrl+a", SDLK_a, KMOD_LCTRL, 0x1E01},
      {"Ctrl+Shift+a", SDLK_a, KMOD_LCTRL | KMOD_LSHIFT, 0x1E01},
      {"Alt+x", SDLK_x, KMOD_LALT, 0x2D00},
      {"Alt+1", SDLK_1, KMOD_LALT, 0x7800},
      {"Ctrl+Space", SDLK_SPACE, KMOD_LCTRL, 0x3920},
      {"a types text", SDLK_a, KMOD_NONE, 0},
      {"Shift+a types text", SDLK_a, KMOD_LSHIFT, 0},
      {"AltGr+q types text", SDLK_q, KMOD_RALT, 0},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, 0},
      {"Ctrl alone", SDLK_RCTRL, KMOD_RCTRL, 0},
      {"Alt alone", SDLK_LALT, KMOD_LALT, 0},
      {"Caps Lock", SDLK_CAPSLOCK, KMOD_CAPS, 0},
  };
  // Each press is mapped on its own, with no state carried between cases.
  for (const Case& c : cases) EXPECT_EQ(pc::sdl_key_word(c.sym, c.mod), c.expect) << c.name;
}

// Code page 437 characters beyond ASCII have no scan code, so é gives 0x0082. In the last case,
// the stray byte 0xA9 between x and y is dropped alone, and both letters still come through. A
// lone \xC3 gives nothing.
TEST(KeyMap, TextInputGivesCharactersWithTheirScanCodes) {
  struct Case {
    const char* text;
    Words expect;
  } cases[] = {
      {"a", {0x1E61}},
      {"A", {0x1E41}},
      {" ", {0x3920}},
      {"1!", {0x0231, 0x0221}},
      {"*", {0x092A}},
      {"\xC3\xA9", {0x0082}},  // e acute: CP437 82, no scan code
      {"\xC2\xBD", {0x00AB}},  // one half
      {"\xE2\x82\xAC", {}},    // the euro sign is not in code page 437
      {"\x1B", {}},            // no control characters
      {"\xC3", {}},            // a broken sequence
      {"x\xA9y", {0x2D78, 0x1579}},
  };
  for (const Case& c : cases) {
    Words got;
    // text_key_words appends, so got is fresh for each case.
    pc::text_key_words(c.text, got);
    EXPECT_EQ(got, c.expect) << c.text;
  }
}

// key_down sets only the fields the translator reads. repeat marks SDL's auto-repeat of a held
// key.
SDL_Event key_down(SDL_Keycode sym, uint16_t mod, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// strncpy copies at most size-1 bytes, and the zeroed event supplies the terminator.
SDL_Event text(const char* s) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, s, sizeof e.text.text - 1);
  return e;
}

// The translator keeps state between events. A Ctrl or Alt letter swallows the text event right
// after it, but a following key press cancels that, so the next letter still types. Alt+Enter,
// from either Alt, toggles full screen and gives no word. A repeated Alt+Enter does not toggle
// again, while a repeated Down gives its word each time.
TEST(KeyMap, TranslatorLetsEachPressTypeOnce) {
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    Words expect;
    int toggles;
  } cases[] = {
      {"plain letter", {key_down(SDLK_b, KMOD_NONE), text("b")}, {0x3062}, 0},
      {"Ctrl letter swallows its text", {key_down(SDLK_a, KMOD_LCTRL), text("a")}, {0x1E01}, 0},
      {"Alt letter swallows its text", {key_down(SDLK_x, KMOD_LALT), text("x")}, {0x2D00}, 0},
      {"Ctrl letter without text does not eat the next",
       {key_down(SDLK_c, KMOD_LCTRL), key_down(SDLK_d, KMOD_NONE), text("d")},
       {0x2E03, 0x2064},
       0},
      {"AltGr types its character", {key_down(SDLK_q, KMOD_RALT), text("@")}, {0x0340}, 0},
      {"F1 then text", {key_down(SDLK_F1, KMOD_NONE), text("z")}, {0x3B00, 0x2C7A}, 0},
      {"modifier alone", {key_down(SDLK_LSHIFT, KMOD_LSHIFT)}, {}, 0},
      {"Alt+Enter toggles full screen", {key_down(SDLK_RETURN, KMOD_LALT)}, {}, 1},
      {"right Alt+Enter too", {key_down(SDLK_RETURN, KMOD_RALT)}, {}, 1},
      {"held Alt+Enter toggles once",
       {key_down(SDLK_RETURN, KMOD_LALT), key_down(SDLK_RETURN, KMOD_LALT, true)},
       {},
       1},
      {"held key repeats",
       {key_down(SDLK_DOWN, KMOD_NONE), key_down(SDLK_DOWN, KMOD_NONE, true)},
       {0x5000, 0x5000},
       0},
  };
  for (const Case& c : cases) {
    // A new translator per case keeps one case's pending swallow from reaching the next.
    pc::KeyTranslator t;
    Words got;
    int toggles = 0;
    for (const SDL_Event& e : c.events) {
      pc::KeyTranslator::Result r = t.translate(e);
      got.insert(got.end(), r.words.begin(), r.words.end());
      // The toggle flag is added as 0 or 1, so toggles counts full-screen switches.
      toggles += r.toggle_fullscreen;
    }
    EXPECT_EQ(got, c.expect) << c.name;
    EXPECT_EQ(toggles, c.toggles) << c.name;
  }
}

}  // namespace
