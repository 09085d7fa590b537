// DOM key names to BIOS key words.
#include "web_keys.h"

#include <cstring>

#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"

namespace pc {

namespace {

struct NamedKey {
  const char* dom;
  Key key;
};

// KeyboardEvent.key values of the keys with a name of their own.
const NamedKey named_keys[] = {
    {"F1", Key::F1},
    {"F2", Key::F2},
    {"F3", Key::F3},
    {"F4", Key::F4},
    {"F5", Key::F5},
    {"F6", Key::F6},
    {"F7", Key::F7},
    {"F8", Key::F8},
    {"F9", Key::F9},
    {"F10", Key::F10},
    {"F11", Key::F11},
    {"F12", Key::F12},
    {"ArrowUp", Key::Up},
    {"ArrowDown", Key::Down},
    {"ArrowLeft", Key::Left},
    {"ArrowRight", Key::Right},
    {"PageUp", Key::PgUp},
    {"PageDown", Key::PgDn},
    {"Home", Key::Home},
    {"End", Key::End},
    {"Insert", Key::Ins},
    {"Delete", Key::Del},
    {"Enter", Key::Enter},
    {"Escape", Key::Esc},
    {"Backspace", Key::Backspace},
    {"Tab", Key::Tab},
};

// One character of UTF-8, or -1 when `s` is not exactly one well-formed character.
long single_char(const char* s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  long c = p[0];
  if (c == 0) return -1;
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (c >= 0x80 && c < 0xC0) return -1;
  c = more == 3 ? c & 0x07 : more == 2 ? c & 0x0F : more == 1 ? c & 0x1F : c;
  ++p;
  for (; more > 0; --more, ++p) {
    if ((*p & 0xC0) != 0x80) return -1;
    c = (c << 6) | (*p & 0x3F);
  }
  return *p == 0 ? c : -1;
}

}  // namespace

uint16_t web_key_word(const char* dom_key, int web_mods) {
  int m = MOD_NONE;
  if (web_mods & WEB_SHIFT) m |= MOD_SHIFT;
  if (web_mods & WEB_CTRL) m |= MOD_CTRL;
  if (web_mods & WEB_ALT) m |= MOD_ALT;
  for (const NamedKey& k : named_keys)
    if (std::strcmp(dom_key, k.dom) == 0) return key_word(k.key, m);
  long c = single_char(dom_key);
  if (c < 0) return 0;
  if (c >= '1' && c <= '8' && (m & MOD_ALT) && !(m & MOD_CTRL))
    return key_word(static_cast<Key>(static_cast<int>(Key::F1) + (c - '1')));
  if (c == ' ') return (m & (MOD_CTRL | MOD_ALT)) ? key_word(Key::Space, m) : char_key_word(' ');
  if (c > 0x20 && c <= 0x7E) {
    // Shift is already in the character typed; Ctrl and Alt give their own words.
    return char_key_word(static_cast<unsigned char>(c), m & (MOD_CTRL | MOD_ALT));
  }
  if (m & (MOD_CTRL | MOD_ALT)) return 0;
  return cp437_from_unicode(static_cast<char32_t>(c));
}

}  // namespace pc
