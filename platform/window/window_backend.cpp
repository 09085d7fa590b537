// The SDL2 window backend. (Being built: until then no window can be opened.)
#include "window_backend.h"

#include <cstdlib>

namespace pc {

std::unique_ptr<Backend> make_window_backend(const WindowOptions& options, std::string& error) {
  (void)options;
  error = "the window backend is not available in this build yet; use --headless";
  return nullptr;
}

bool display_available() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace pc
