// The BIOS keyboard: a buffer of 16-bit key words (scan code << 8 | character) and the table
// that turns a key with its Shift/Ctrl/Alt state into the word that interrupt 16h returns.
#pragma once

#include <cstdint>
#include <string>

// --- The key buffer ---------------------------------------------------------------------
// Holds 15 words like the BIOS ring buffer; a key typed into a full buffer is dropped.
constexpr int KEY_BUFFER_SLOTS = 15;

bool keyboard_push(uint16_t word);  // from a backend or a key script; false when full
bool keyboard_has_key();
uint16_t keyboard_peek();  // 0 when empty
uint16_t keyboard_take();  // 0 when empty
void keyboard_clear();

// --- Key words ----------------------------------------------------------------------------
enum class Key {
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Up,
  Down,
  Left,
  Right,
  PgUp,
  PgDn,
  Home,
  End,
  Ins,
  Del,
  Enter,
  Esc,
  Backspace,
  Tab,
  Space,
};

// The words of the keys that programs dispatch on (bioskey(0)), as the BIOS gives them.
constexpr uint16_t BIOSKEY_ESC = 0x011B;
constexpr uint16_t BIOSKEY_ENTER = 0x1C0D;
constexpr uint16_t BIOSKEY_F1 = 0x3B00;
constexpr uint16_t BIOSKEY_F2 = 0x3C00;
constexpr uint16_t BIOSKEY_F3 = 0x3D00;
constexpr uint16_t BIOSKEY_F4 = 0x3E00;
constexpr uint16_t BIOSKEY_F5 = 0x3F00;
constexpr uint16_t BIOSKEY_F6 = 0x4000;
constexpr uint16_t BIOSKEY_F7 = 0x4100;
constexpr uint16_t BIOSKEY_F8 = 0x4200;
constexpr uint16_t BIOSKEY_UP = 0x4800;
constexpr uint16_t BIOSKEY_PGUP = 0x4900;
constexpr uint16_t BIOSKEY_LEFT = 0x4B00;
constexpr uint16_t BIOSKEY_RIGHT = 0x4D00;
constexpr uint16_t BIOSKEY_DOWN = 0x5000;
constexpr uint16_t BIOSKEY_PGDN = 0x5100;
constexpr uint16_t BIOSKEY_HOME = 0x4700;
constexpr uint16_t BIOSKEY_END = 0x4F00;
constexpr uint16_t BIOSKEY_BACKSPACE = 0x0E08;

enum KeyMod : int { MOD_NONE = 0, MOD_SHIFT = 1, MOD_CTRL = 2, MOD_ALT = 4 };

// The BIOS word of a named key with modifiers; 0 when the BIOS has no word for it.
// Examples: F1 0x3B00, Shift+F1 0x5400, Ctrl+F1 0x5E00, Alt+F1 0x6800, F11 0x8500,
// Ctrl+Up 0x8D00, Enter 0x1C0D, Esc 0x011B, Shift+Tab 0x0F00.
uint16_t key_word(Key key, int mods = MOD_NONE);

// The BIOS word of a printable ASCII character typed on a US keyboard (0x20-0x7E), with
// Ctrl/Alt applied to letters and digits: 'a' 0x1E61, 'A' 0x1E41, Ctrl+a 0x1E01, Alt+a 0x1E00,
// '1' 0x0231, Alt+1 0x7800, '*' 0x092A. 0 for anything else.
uint16_t char_key_word(unsigned char ch, int mods = MOD_NONE);

// Parses a key name as the headless key script and the tests write it: "F1".."F12", "Up",
// "Down", "Left", "Right", "PgUp", "PgDn", "Home", "End", "Ins", "Del", "Enter", "Esc",
// "Backspace", "Tab", "Space", "Comma", a single printable character, with any of the prefixes
// "Shift+", "Ctrl+", "Alt+". Names are case-insensitive except a single character.
// Returns 0 when the name is unknown or the combination has no BIOS word.
uint16_t parse_key_name(const std::string& name);
