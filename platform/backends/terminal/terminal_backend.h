// The real-terminal backend: the emulated screen drawn with Unicode glyphs and colour escape
// sequences, keys decoded from the terminal's input, the terminal always given back intact.
#pragma once

#include <memory>
#include <string>

#include "platform/machine/backend.h"
#include "colour.h"

namespace pc {

// Takes over the terminal on standard input and output, with the colour depth that the
// environment gives (VIEWER_COLOR, COLORTERM, TERM). On failure returns nullptr and says why
// in `error`.
std::unique_ptr<Backend> make_terminal_backend(std::string& error);

struct TerminalOptions {
  int in_fd = 0;
  int out_fd = 1;
  term::ColourDepth depth = term::ColourDepth::Truecolor;
  bool handle_signals = true;  // install the signal handlers (see tty.h)
  bool ask_attributes = true;  // ask the terminal whether it shows sixel graphics
};

// The backend on given descriptors (tests and benchmarks drive it through a pseudo-terminal).
std::unique_ptr<Backend> make_terminal_backend(const TerminalOptions& options, std::string& error);

}  // namespace pc
