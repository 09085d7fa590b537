// The window backend: a pixel-exact VGA in an SDL2 window.
//
// The frame is drawn dot for dot (renderer.h), enlarged to the window with hard dot edges
// (layout.h) and shown with vsync at the monitor's rate, the newest frame first. Keys become
// BIOS key words (key_map.h); Alt+Enter toggles full screen. Closing the window, or SIGTERM,
// SIGINT or SIGHUP, ends the program through pc_exit with status 128 + the signal number
// (SIGTERM for the window), after the window has been closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../backend.h"
#include "key_map.h"
#include "layout.h"
#include "renderer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace pc {

struct WindowOptions {
  bool square_dots = false;  // false: 4:3 as a VGA monitor showed it
};

// Opens the window (SDL is set up only here). On failure returns nullptr and says why in
// `error`.
std::unique_ptr<Backend> make_window_backend(const WindowOptions& options, std::string& error);

// True when a display is there to open a window on (DISPLAY or WAYLAND_DISPLAY set).
bool display_available();

// The text of a final text screen as UTF-8 lines, for the host's standard output when the
// program leaves its screen behind: trailing blanks of each row and blank rows at the end
// dropped. Empty in mode 13h.
std::string final_screen_text(const Frame& frame);

class WindowBackend final : public Backend {
 public:
  // Use make_window_backend.
  WindowBackend(const WindowOptions& options, SDL_Window* window, SDL_Renderer* renderer);
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  const char* name() const override { return "window"; }
  bool wants_virtual_clock() const override { return false; }
  void present(const Frame& frame) override;
  void wait(Clock& clock, nanos deadline) override;
  void restore(const Frame& final, bool keep_screen) override;

  // For tests: full screen or not, and what the window shows now (draws it again, unshown).
  bool fullscreen() const;
  bool read_window(Image& out);
  // The place of the picture in the window now.
  Rect picture_rect() const;

 private:
  void handle_event(const SDL_Event& event, bool& got_keys);
  bool flush_due() const;
  void draw();
  void show();
  void upload();
  void close();

  WindowOptions options_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* frame_texture_ = nullptr;
  SDL_Texture* scaled_texture_ = nullptr;
  int frame_texture_w_ = 0, frame_texture_h_ = 0;
  int scaled_w_ = 0, scaled_h_ = 0;
  bool real_waits_ = true;  // the video driver can sleep until an event arrives
  int display_fd_ = -1;     // the X11 connection, when there is one

  Image image_;                         // the newest frame, dot for dot
  std::vector<unsigned char> shown_;    // what that frame was made of (see frame_key)
  std::vector<unsigned char> next_;
  bool have_image_ = false;
  bool dirty_ = false;                  // image_ not yet shown
  int64_t last_flip_ns_ = 0;            // steady time of the last vsync'd present
  int64_t flip_interval_ns_ = 0;        // the monitor's refresh period
  KeyTranslator keys_;
  bool closed_ = false;
};

}  // namespace pc
