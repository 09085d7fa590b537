// The window backend as the programs see it. Its SDL2 side is the module oxil-window.so,
// loaded when a window is opened, so that a run in the terminal or headless loads no display
// library. A build without the window (WITH_WINDOW off) has no module.
#pragma once

#include <memory>
#include <string>

#include "platform/machine/backend.h"

namespace pc {

struct WindowOptions {
  bool square_dots = false;  // false: 4:3 as a VGA monitor showed it
};

// Loads the module and opens the window. On failure returns nullptr and says why, on one line
// starting "cannot open a window", in `error`.
std::unique_ptr<Backend> make_window_backend(const WindowOptions& options, std::string& error);

// True when this build has a window and a display is there to open it on (DISPLAY or
// WAYLAND_DISPLAY set).
bool display_available();

// The module's entry point, with C linkage so that it is found by name: the module's table.
// The number changes whenever the table or the classes it passes change.
constexpr int WINDOW_MODULE_VERSION = 2;
struct WindowModule {
  int version;
  std::unique_ptr<Backend> (*open)(const WindowOptions& options, std::string& error);
};

}  // namespace pc

extern "C" const pc::WindowModule* oxil_window_module();
