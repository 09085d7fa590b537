// The BIOS key buffer and the US-layout key word tables of interrupt 16h.
#include "keyboard.h"

#include <cctype>
#include <cstdlib>

namespace {

// Ring buffer of key words; one slot stays free as in the BIOS data area.
uint16_t ring[KEY_BUFFER_SLOTS + 1];
int head = 0;  // next word to take
int tail = 0;  // next free slot

// The ring has KEY_BUFFER_SLOTS + 1 slots and wraps around. Empty is head == tail, and full is
// tail one slot behind head, so 15 words fit. Example: with head 0 and tail 15, next_slot(15) is
// 0, which equals head, so the buffer is full.
int next_slot(int i) { return (i + 1) % (KEY_BUFFER_SLOTS + 1); }

// Scan codes of the function and cursor keys in the four states plain, Shift, Ctrl, Alt.
// Shift leaves the grey cursor keys as they are.
struct NamedKey {
  const char* name;
  unsigned char plain, shift, ctrl, alt;
};

// The rows follow the order of Key from F1 to Del. key_word indexes this table by the enum value,
// and parse_key_name casts a row index back to Key, so the two must stay in step.
const NamedKey named_keys[] = {
    {"F1", 0x3B, 0x54, 0x5E, 0x68},   {"F2", 0x3C, 0x55, 0x5F, 0x69},
    {"F3", 0x3D, 0x56, 0x60, 0x6A},   {"F4", 0x3E, 0x57, 0x61, 0x6B},
    {"F5", 0x3F, 0x58, 0x62, 0x6C},   {"F6", 0x40, 0x59, 0x63, 0x6D},
    {"F7", 0x41, 0x5A, 0x64, 0x6E},   {"F8", 0x42, 0x5B, 0x65, 0x6F},
    {"F9", 0x43, 0x5C, 0x66, 0x70},   {"F10", 0x44, 0x5D, 0x67, 0x71},
    {"F11", 0x85, 0x87, 0x89, 0x8B},  {"F12", 0x86, 0x88, 0x8A, 0x8C},
    {"Up", 0x48, 0x48, 0x8D, 0x98},   {"Down", 0x50, 0x50, 0x91, 0xA0},
    {"Left", 0x4B, 0x4B, 0x73, 0x9B}, {"Right", 0x4D, 0x4D, 0x74, 0x9D},
    {"PgUp", 0x49, 0x49, 0x84, 0x99}, {"PgDn", 0x51, 0x51, 0x76, 0xA1},
    {"Home", 0x47, 0x47, 0x77, 0x97}, {"End", 0x4F, 0x4F, 0x75, 0x9F},
    {"Ins", 0x52, 0x52, 0x92, 0xA2},  {"Del", 0x53, 0x53, 0x93, 0xA3},
};

// US layout: the scan code of each printable ASCII character, with or without Shift; 0 for
// anything else.
unsigned char char_scan(unsigned char ch) {
  // Each shifted string lines up character for character with its plain row, so index i names the
  // same physical key. The scan code is then first_scan + i. Example: 'e' and 'E' are both at
  // index 2 of the Q row, giving 0x10 + 2 = 0x12.
  static const char row_digits[] = "1234567890-=";
  static const char row_digits_shift[] = "!@#$%^&*()_+";
  static const char row_q[] = "qwertyuiop[]";
  static const char row_q_shift[] = "QWERTYUIOP{}";
  static const char row_a[] = "asdfghjkl;'`";
  static const char row_a_shift[] = "ASDFGHJKL:\"~";
  static const char row_z[] = "\\zxcvbnm,./";
  static const char row_z_shift[] = "|ZXCVBNM<>?";
  static const struct {
    const char* plain;
    const char* shifted;
    unsigned char first_scan;
  } rows[] = {{row_digits, row_digits_shift, 0x02},
              {row_q, row_q_shift, 0x10},
              {row_a, row_a_shift, 0x1E},
              {row_z, row_z_shift, 0x2B}};
  for (const auto& row : rows)
    for (int i = 0; row.plain[i]; ++i)
      if (ch == static_cast<unsigned char>(row.plain[i]) ||
          ch == static_cast<unsigned char>(row.shifted[i]))
        return static_cast<unsigned char>(row.first_scan + i);
  // Space is not in any row, so it is matched here.
  if (ch == ' ') return 0x39;
  return 0;
}

// Compares case-insensitively and is true only when both strings end together. `b` must be
// NUL-terminated.
bool iequals(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && b[i] == 0;
}

}  // namespace

bool keyboard_push(uint16_t word) {
  // Refuses the word before writing, so a full buffer never overwrites the oldest key.
  if (next_slot(tail) == head) return false;
  ring[tail] = word;
  tail = next_slot(tail);
  return true;
}

bool keyboard_has_key() { return head != tail; }
uint16_t keyboard_peek() { return head != tail ? ring[head] : 0; }

uint16_t keyboard_take() {
  if (head == tail) return 0;
  uint16_t w = ring[head];
  head = next_slot(head);
  return w;
}

// Resetting both indices empties the ring; the old words stay in memory but can no longer be read.
void keyboard_clear() { head = tail = 0; }

uint16_t key_word(Key key, int mods) {
  int k = static_cast<int>(key);
  // Only keys up to Del have rows in named_keys. Alt wins over Ctrl, and Ctrl wins over Shift. The
  // character byte stays 0. Example: Shift+F1 takes shift 0x54, giving 0x5400.
  if (k <= static_cast<int>(Key::Del)) {
    const NamedKey& n = named_keys[k];
    unsigned char scan = (mods & MOD_ALT)     ? n.alt
                         : (mods & MOD_CTRL)  ? n.ctrl
                         : (mods & MOD_SHIFT) ? n.shift
                                              : n.plain;
    return static_cast<uint16_t>(scan << 8);
  }
  switch (key) {
    case Key::Enter:
      if (mods & MOD_ALT) return 0xA600;
      return (mods & MOD_CTRL) ? 0x1C0A : 0x1C0D;
    case Key::Esc: return (mods & MOD_ALT) ? 0x0100 : 0x011B;
    case Key::Backspace:
      if (mods & MOD_ALT) return 0x0E00;
      return (mods & MOD_CTRL) ? 0x0E7F : 0x0E08;
    case Key::Tab:
      if (mods & MOD_ALT) return 0xA500;
      if (mods & MOD_CTRL) return 0x9400;
      return (mods & MOD_SHIFT) ? 0x0F00 : 0x0F09;
    case Key::Space:
      if (mods & MOD_ALT) return 0x3920;
      return 0x3920;
    default: return 0;
  }
}

// Only printable ASCII that char_scan places on the US layout gets a word.
uint16_t char_key_word(unsigned char ch, int mods) {
  if (ch < 0x20 || ch > 0x7E) return 0;
  unsigned char key_scan = char_scan(ch);
  if (key_scan == 0) return 0;
  uint16_t scan = static_cast<uint16_t>(key_scan << 8);
  bool letter = std::isalpha(ch) != 0;
  bool digit = std::isdigit(ch) != 0;
  if (mods & MOD_ALT) {
    // Alt drops the character. For digits the scan code moves up by 0x76, so '1' with scan 0x02
    // gives 0x7800.
    if (letter) return scan;
    if (digit)
      return static_cast<uint16_t>((key_scan + 0x76) << 8);  // Alt+1 0x7800 .. Alt+0 0x8100
    if (ch == '-') return 0x8200;
    if (ch == '=') return 0x8300;
    return 0;
  }
  if (mods & MOD_CTRL) {
    // Ctrl turns a letter into its alphabet position. Example: Ctrl+c is scan 0x2E with 'c' - 'a'
    // + 1 = 3, giving 0x2E03.
    if (letter) return static_cast<uint16_t>(scan | ((std::tolower(ch) - 'a') + 1));
    if (ch == '2') return 0x0300;
    if (ch == '6') return 0x071E;
    if (ch == '-') return 0x0C1F;
    if (ch == '[') return 0x1A1B;
    if (ch == ']') return 0x1B1D;
    if (ch == '\\') return 0x2B1C;
    return 0;
  }
  unsigned char c = ch;
  // Shift only uppercases letters. A shifted symbol such as '*' already arrives as its own
  // character and finds its scan through the shifted row.
  if (mods & MOD_SHIFT) {
    if (std::islower(ch)) c = static_cast<unsigned char>(std::toupper(ch));
  }
  return static_cast<uint16_t>(scan | c);
}

uint16_t parse_key_name(const std::string& text) {
  std::string name = text;
  int mods = MOD_NONE;
  for (;;) {
    // Prefixes are stripped in any order and may repeat. Each needs more text after it, so
    // "Ctrl++" leaves "+", while a bare "Shift+" is left as the name and matches nothing.
    if (name.size() > 6 && iequals(name.substr(0, 6), "Shift+")) {
      mods |= MOD_SHIFT;
      name = name.substr(6);
    } else if (name.size() > 5 && iequals(name.substr(0, 5), "Ctrl+")) {
      mods |= MOD_CTRL;
      name = name.substr(5);
    } else if (name.size() > 4 && iequals(name.substr(0, 4), "Alt+")) {
      mods |= MOD_ALT;
      name = name.substr(4);
    } else {
      break;
    }
  }
  if (name.empty()) return 0;
  // A single character keeps its case, so "A" gives 0x1E41 without any prefix.
  if (name.size() == 1) return char_key_word(static_cast<unsigned char>(name[0]), mods);
  for (size_t i = 0; i < sizeof named_keys / sizeof named_keys[0]; ++i)
    if (iequals(name, named_keys[i].name)) return key_word(static_cast<Key>(i), mods);
  // Names and aliases outside named_keys, such as "Escape" and "PageUp", resolve through key_word.
  static const struct {
    const char* name;
    Key key;
  } others[] = {{"Enter", Key::Enter},         {"Esc", Key::Esc},      {"Escape", Key::Esc},
                {"Backspace", Key::Backspace}, {"Tab", Key::Tab},      {"Space", Key::Space},
                {"PageUp", Key::PgUp},         {"PageDown", Key::PgDn}};
  for (const auto& o : others)
    if (iequals(name, o.name)) return key_word(o.key, mods);
  // "Comma" names the ',' character.
  if (iequals(name, "Comma")) return char_key_word(',', mods);
  return 0;
}
