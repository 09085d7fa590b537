// The real-terminal backend: the emulated screen drawn with Unicode glyphs and colour escape
// sequences, keys decoded from the terminal's input, the terminal always given back intact.
#pragma once

#include <memory>
#include <string>

#include "platform/machine/backend.h"
#include "colour.h"
#include "renderer.h"

namespace pc {

// Takes over the terminal on standard input and output, with the colours that the environment
// gives (VIEWER_COLOR, COLORTERM, TERM, TMUX, STY; colour.h) or, where it says nothing, that
// the terminal's answers give, and the charset of the locale (LC_ALL, LC_CTYPE, LANG: UTF-8, or
// ASCII and DEC graphics). On failure returns nullptr and says why in `error`.
std::unique_ptr<Backend> make_terminal_backend(std::string& error);

struct TerminalOptions {
  int in_fd = 0;
  int out_fd = 1;
  term::ColourDepth depth = term::ColourDepth::Truecolor;
  term::PaletteControl palette = term::PaletteControl::None;
  bool ask_colours =
      false;  // ask the terminal for 24-bit colour and its palette (terminal_queries.h)
  term::Charset charset = term::Charset::Utf8;
  bool handle_signals = true;  // install the signal handlers (see tty.h)
  bool ask_attributes = true;  // ask the terminal whether it shows sixel graphics
};

// The backend on given descriptors (tests and benchmarks drive it through a pseudo-terminal).
std::unique_ptr<Backend> make_terminal_backend(const TerminalOptions& options, std::string& error);

}  // namespace pc
