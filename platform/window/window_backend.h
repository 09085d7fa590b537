// The window backend: a pixel-exact VGA in an SDL2 window.
#pragma once

#include <memory>
#include <string>

#include "../backend.h"

namespace pc {

struct WindowOptions {
  bool square_dots = false;  // false: 4:3 as a VGA monitor showed it
};

// Opens the window (SDL is set up only here). On failure returns nullptr and says why in
// `error`.
std::unique_ptr<Backend> make_window_backend(const WindowOptions& options, std::string& error);

// True when a display is there to open a window on (DISPLAY or WAYLAND_DISPLAY set).
bool display_available();

}  // namespace pc
