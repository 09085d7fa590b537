// The text a program leaves on the host's screen after it ends (the loader's closing lines, or
// its device menu): one rule for every backend, whether it writes colours or plain text.
#pragma once

#include <string>

#include "platform/machine/backend.h"

namespace pc {

// The SGR parameters that select each of the 16 text colours as foreground and as background
// on the host's terminal ("38;2;85;85;85", "48;5;17", "94"), without CSI and 'm'.
struct TextColourCodes {
  std::string fg[16];
  std::string bg[16];
};

// The final text screen as lines, each ended by `line_end`:
// - every row down to the last one that shows something, and at least every row above the
//   cursor's, so that what comes next (the shell's prompt) starts where the cursor stands: an
//   empty line the program wrote last stays;
// - a cell is blank when it shows nothing on a black background: a blank glyph, or any glyph
//   drawn in its background's colour. Blanks at the end of a row are left out;
// - with `colours`, each cell's colours go out as SGR sequences, a black background as the
//   terminal's own background (SGR 49), and light grey on black as the terminal's own
//   foreground too (SGR 39: the DOS console's plain text), so that a light terminal shows no
//   black bands and no pale text; a row that set a colour ends with a reset. Without, the text
//   is plain UTF-8.
// Glyphs are code page 437 as a VGA shows it, never control characters, or with `glyphs` the
// text given there for each byte (a terminal that is not UTF-8). Empty in mode 13h.
std::string final_screen_text(const Frame& frame, const TextColourCodes* colours = nullptr,
                              const char* line_end = "\n", const char* const* glyphs = nullptr);

}  // namespace pc
