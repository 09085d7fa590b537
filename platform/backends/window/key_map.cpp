// SDL keys to BIOS key words.
#include "key_map.h"

#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"

namespace pc {

namespace {

// Shift and Ctrl count from either side. The right Alt counts only with `right_alt_counts`,
// because on text keys it is AltGr and types text; for example, KMOD_RALT with false gives
// MOD_NONE.
int bios_mods(uint16_t mod, bool right_alt_counts) {
  int m = MOD_NONE;
  if (mod & KMOD_SHIFT) m |= MOD_SHIFT;
  if (mod & KMOD_CTRL) m |= MOD_CTRL;
  if (mod & (right_alt_counts ? KMOD_ALT : KMOD_LALT)) m |= MOD_ALT;
  return m;
}

// Keys with a name of their own, and the keypad as the cursor block when Num Lock is off.
bool named_key(SDL_Keycode sym, bool num_lock, Key& key) {
  switch (sym) {
    case SDLK_F1: key = Key::F1; return true;
    case SDLK_F2: key = Key::F2; return true;
    case SDLK_F3: key = Key::F3; return true;
    case SDLK_F4: key = Key::F4; return true;
    case SDLK_F5: key = Key::F5; return true;
    case SDLK_F6: key = Key::F6; return true;
    case SDLK_F7: key = Key::F7; return true;
    case SDLK_F8: key = Key::F8; return true;
    case SDLK_F9: key = Key::F9; return true;
    case SDLK_F10: key = Key::F10; return true;
    case SDLK_F11: key = Key::F11; return true;
    case SDLK_F12: key = Key::F12; return true;
    case SDLK_UP: key = Key::Up; return true;
    case SDLK_DOWN: key = Key::Down; return true;
    case SDLK_LEFT: key = Key::Left; return true;
    case SDLK_RIGHT: key = Key::Right; return true;
    case SDLK_PAGEUP: key = Key::PgUp; return true;
    case SDLK_PAGEDOWN: key = Key::PgDn; return true;
    case SDLK_HOME: key = Key::Home; return true;
    case SDLK_END: key = Key::End; return true;
    case SDLK_INSERT: key = Key::Ins; return true;
    case SDLK_DELETE: key = Key::Del; return true;
    // Both Return and the keypad's Enter give the same Enter word.
    case SDLK_RETURN:
    case SDLK_KP_ENTER: key = Key::Enter; return true;
    case SDLK_ESCAPE: key = Key::Esc; return true;
    case SDLK_BACKSPACE: key = Key::Backspace; return true;
    case SDLK_TAB: key = Key::Tab; return true;
    default: break;
  }
  // Without Num Lock the keypad is the cursor block; with it, it types digits (text input).
  if (num_lock) return false;
  // Reached only with Num Lock off; with it on, keypad keys return false here and their digits
  // arrive as text input.
  switch (sym) {
    case SDLK_KP_8: key = Key::Up; return true;
    case SDLK_KP_2: key = Key::Down; return true;
    case SDLK_KP_4: key = Key::Left; return true;
    case SDLK_KP_6: key = Key::Right; return true;
    case SDLK_KP_9: key = Key::PgUp; return true;
    case SDLK_KP_3: key = Key::PgDn; return true;
    case SDLK_KP_7: key = Key::Home; return true;
    case SDLK_KP_1: key = Key::End; return true;
    case SDLK_KP_0: key = Key::Ins; return true;
    case SDLK_KP_PERIOD: key = Key::Del; return true;
    default: return false;
  }
}

// SDL keycodes of printable ASCII keys equal their character, so space through tilde marks the
// keys that type text.
bool types_text(SDL_Keycode sym) { return sym >= 0x20 && sym <= 0x7E; }

}  // namespace

// Named keys take every modifier, right Alt included. A text key gives a word only with Ctrl or
// the left Alt, so 'a' alone gives 0 and comes through text input, while 'a' with the left Ctrl
// gives char_key_word('a', MOD_CTRL).
uint16_t sdl_key_word(SDL_Keycode sym, uint16_t mod) {
  Key key;
  if (named_key(sym, (mod & KMOD_NUM) != 0, key)) return key_word(key, bios_mods(mod, true));
  if (types_text(sym)) {
    int m = bios_mods(mod, false);
    if (sym == ' ' && (m & (MOD_CTRL | MOD_ALT))) return key_word(Key::Space, m);
    if (m & (MOD_CTRL | MOD_ALT)) return char_key_word(static_cast<unsigned char>(sym), m);
  }
  return 0;
}

// The lead byte sets how many continuation bytes follow and which payload bits stay. For "é" (C3
// A9): more is 1, c is 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
void text_key_words(const char* utf8, std::vector<uint16_t>& out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    // Decode one UTF-8 sequence; a broken one is skipped byte by byte.
    char32_t c = *p;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && c < 0xC0) {
      ++p;
      continue;
    }
    c = more == 3 ? c & 0x07 : more == 2 ? c & 0x0F : more == 1 ? c & 0x1F : c;
    ++p;
    bool ok = true;
    for (; more > 0; --more, ++p) {
      if ((*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (*p & 0x3F);
    }
    // On a broken sequence p stands at the byte that broke it, which is then read as the next
    // sequence's start; the bytes before it are dropped.
    if (!ok) continue;
    if (c >= 0x20 && c <= 0x7E) {
      if (uint16_t w = char_key_word(static_cast<unsigned char>(c))) out.push_back(w);
      continue;
    }
    // The code page 437 byte alone, so the scan code is 0; a character it lacks gives 0 and is
    // dropped.
    if (unsigned char b = cp437_from_unicode(c)) out.push_back(b);
  }
}

KeyTranslator::Result KeyTranslator::translate(const SDL_Event& event) {
  Result r;
  if (event.type == SDL_KEYDOWN) {
    const SDL_Keysym& k = event.key.keysym;
    // Must match sdl_key_word's rule (Ctrl or left Alt on a text key): that press already gave its
    // word, so the text event SDL sends next is dropped once.
    swallow_text_ = types_text(k.sym) && (k.mod & (KMOD_CTRL | KMOD_LALT));
    // Either Alt with Enter toggles full screen on the first press only, not on auto-repeat, and
    // types nothing.
    if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT)) {
      r.toggle_fullscreen = event.key.repeat == 0;
      return r;
    }
    if (uint16_t w = sdl_key_word(k.sym, k.mod)) r.words.push_back(w);
  } else if (event.type == SDL_TEXTINPUT) {
    if (swallow_text_) {
      swallow_text_ = false;
      return r;
    }
    text_key_words(event.text.text, r.words);
  }
  return r;
}

}  // namespace pc
