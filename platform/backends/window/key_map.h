// Keys typed in the window, as BIOS key words.
//
// Keys that type text (letters, digits, signs, space) arrive as SDL text input, so that every
// keyboard layout types its own characters; pressed with Ctrl or the left Alt they give the
// BIOS's Ctrl and Alt words instead. The right Alt is AltGr on many layouts and so types text.
// Function, cursor and editing keys give their words from the key press, with Shift, Ctrl
// and Alt forms. Modifier keys alone give nothing. Alt+Enter toggles full screen.
#pragma once

#include <SDL_events.h>

#include <cstdint>
#include <vector>

namespace pc {

// The BIOS word of a key press, or 0 when it gives none (or gives its character through text
// input instead). `mod` is SDL's modifier state (KMOD_*).
uint16_t sdl_key_word(SDL_Keycode sym, uint16_t mod);

// The BIOS words of text input (UTF-8): ASCII characters with their US scan codes, other
// characters of code page 437 as that byte with scan code 0, anything else dropped.
void text_key_words(const char* utf8, std::vector<uint16_t>& out);

// Follows the window's key events: a key press handled as a Ctrl or Alt word swallows the
// text input that SDL sends after it.
class KeyTranslator {
 public:
  struct Result {
    std::vector<uint16_t> words;
    bool toggle_fullscreen = false;
  };
  // Translates one event; events other than key presses and text input give nothing.
  Result translate(const SDL_Event& event);

 private:
  bool swallow_text_ = false;
};

}  // namespace pc
