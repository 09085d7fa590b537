// The window backend: a pixel-exact VGA in an SDL2 window.
//
// The window lives on a display thread of its own, which sets up SDL, pumps its events, and
// shows the newest frame with vsync at the monitor's rate; however long showing takes, the
// program keeps its 70 Hz frames on absolute deadlines. Each frame is drawn dot for dot
// (renderer.h) and enlarged to the window with hard dot edges (layout.h). Keys become BIOS key
// words (key_map.h) that the program's thread puts into the BIOS buffer while it waits;
// Alt+Enter toggles full screen. Closing the window, or SIGTERM, SIGINT or SIGHUP, ends the
// program through pc_exit with status 128 + the signal number (SIGTERM for the window), after
// the window has been closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/backend.h"
#include "platform/render/layout.h"
#include "platform/render/renderer.h"
#include "window_module.h"

namespace pc {

// Opens the window (SDL is set up only here). On failure returns nullptr and says why in
// `error`. The programs reach it through the module (window_module.h).
std::unique_ptr<Backend> open_sdl_window(const WindowOptions& options, std::string& error);

class WindowBackend final : public Backend {
 public:
  explicit WindowBackend(const WindowOptions& options);
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  // Starts the display thread and waits until it has opened the window, or says why not.
  bool open(std::string& error);

  const char* name() const override { return "window"; }
  bool wants_virtual_clock() const override { return false; }
  void present(const Frame& frame) override;
  void wait(Clock& clock, nanos deadline) override;
  void restore(const Frame& final, bool keep_screen) override;

  // For tests: full screen or not; what the window shows once the newest frame is drawn (drawn
  // again, unshown); the place of the picture in the window.
  bool fullscreen() const;
  bool read_window(Image& out);
  Rect picture_rect() const;

  struct Display;  // the display thread's side

 private:
  void close();

  std::unique_ptr<Display> display_;
  std::vector<unsigned char> kept_key_;  // what the last frame handed over looks like
  std::vector<unsigned char> next_key_;
  bool have_frame_ = false;
};

}  // namespace pc
