// Keys typed in the web page, as BIOS key words.
//
// The page hands over a key press as the DOM's KeyboardEvent.key ("F1", "ArrowUp", "Enter",
// "a", "é") with its Shift, Ctrl and Alt state. The words are those the window gives for the
// same keys; Alt+1 .. Alt+8 stand in for F1 .. F8, which browsers often keep for themselves.
#pragma once

#include <cstdint>

namespace pc {

enum WebMod : int { WEB_SHIFT = 1, WEB_CTRL = 2, WEB_ALT = 4 };

// The BIOS word of a key press, or 0 when it gives none (a modifier alone, a character
// outside code page 437).
uint16_t web_key_word(const char* dom_key, int web_mods);

}  // namespace pc
