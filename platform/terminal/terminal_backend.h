// The real-terminal backend: the emulated screen drawn with Unicode glyphs and colour escape
// sequences, keys decoded from the terminal's input, the terminal always given back intact.
#pragma once

#include <memory>
#include <string>

#include "../backend.h"

namespace pc {

// Takes over the terminal on standard input and output. On failure returns nullptr and says
// why in `error`.
std::unique_ptr<Backend> make_terminal_backend(std::string& error);

}  // namespace pc
