// The SDL2 window: presentation paced to the monitor, input while the program waits, and the
// end of the program when the window is closed.
#include "window_backend.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../cp437.h"
#include "../keyboard.h"
#include "../machine.h"
#include "display_fd.h"

namespace pc {

namespace {

// --- Signals ----------------------------------------------------------------------------
// While the window is open, SIGTERM, SIGINT and SIGHUP only note themselves; the next wait
// (at most a frame away) ends the program through pc_exit, which closes the window first.
volatile sig_atomic_t pending_signal = 0;
const int caught_signals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previous_actions[3];

extern "C" void note_signal(int sig) { pending_signal = sig; }

void catch_signals() {
  pending_signal = 0;
  struct sigaction sa {};
  sa.sa_handler = note_signal;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(caught_signals[i], &sa, &previous_actions[i]);
}

void release_signals() {
  for (int i = 0; i < 3; ++i) sigaction(caught_signals[i], &previous_actions[i], nullptr);
}

int64_t rest_ms_ceil(int64_t ns) { return (ns + 999999) / 1000000; }

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What a frame's picture is made of; two frames with the same key look the same. The blink
// phase counts only when a blinking character is on screen, the cursor only where it shows.
void frame_key(const Frame& f, std::vector<unsigned char>& key) {
  key.clear();
  key.push_back(static_cast<unsigned char>(f.mode));
  key.push_back(static_cast<unsigned char>(f.rows));
  const unsigned char* dac_bytes = &f.dac[0][0];
  key.insert(key.end(), dac_bytes, dac_bytes + 768);
  if (f.mode == 0x13) {
    key.insert(key.end(), f.pixels, f.pixels + 320 * 200);
    return;
  }
  key.insert(key.end(), f.attr_palette, f.attr_palette + 16);
  const int bytes = (f.rows == 50 ? 50 : 25) * 160;
  key.insert(key.end(), f.text, f.text + bytes);
  bool blinking = false;
  for (int i = 1; i < bytes && !blinking; i += 2) blinking = (f.text[i] & 0x80) != 0;
  key.push_back(blinking && f.blink_visible);
  bool cursor = f.cursor_visible && f.cursor_blink_visible;
  key.push_back(cursor);
  key.push_back(static_cast<unsigned char>(cursor ? f.cursor_col : 0));
  key.push_back(static_cast<unsigned char>(cursor ? f.cursor_row : 0));
}

const char* program_name() {
  const char* name = ::program_invocation_short_name;  // glibc: the program's file name
  return name && *name ? name : "viewer";
}

}  // namespace

// --- Opening ----------------------------------------------------------------------------

std::unique_ptr<Backend> make_window_backend(const WindowOptions& options, std::string& error) {
  // The program's own handlers decide what a signal does; SDL would turn them into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 1024, 768};
  int w, h;
  initial_window_size(usable.w, usable.h, options.square_dots, w, h);
  SDL_Window* window =
      SDL_CreateWindow(program_name(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, 160, 100);
  SDL_Renderer* renderer = SDL_CreateRenderer(
      window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return nullptr;
  }
  return std::make_unique<WindowBackend>(options, window, renderer);
}

bool display_available() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

WindowBackend::WindowBackend(const WindowOptions& options, SDL_Window* window, SDL_Renderer* renderer)
    : options_(options), window_(window), renderer_(renderer) {
  // Drivers without a display (dummy, offscreen) cannot wait for events: sleep instead.
  const char* driver = SDL_GetCurrentVideoDriver();
  real_waits_ = !(driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0));
  display_fd_ = display_connection_fd(window_);
  SDL_DisplayMode mode;
  int hz = 60;
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) hz = mode.refresh_rate;
  flip_interval_ns_ = 1000000000LL / hz;
  catch_signals();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  last_flip_ns_ = steady_ns();
}

WindowBackend::~WindowBackend() { close(); }

void WindowBackend::close() {
  if (closed_) return;
  closed_ = true;
  if (scaled_texture_) SDL_DestroyTexture(scaled_texture_);
  if (frame_texture_) SDL_DestroyTexture(frame_texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  scaled_texture_ = frame_texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  SDL_Quit();
  release_signals();
}

// --- Presenting -------------------------------------------------------------------------

void WindowBackend::present(const Frame& frame) {
  if (closed_) return;
  frame_key(frame, next_);
  if (!have_image_ || next_ != shown_) {
    render_frame(frame, image_);
    shown_.swap(next_);
    have_image_ = true;
    upload();
    dirty_ = true;
  }
  if (dirty_ && flush_due()) show();
}

// A frame is shown no sooner than one refresh period after the last, so that the vsync'd
// present never waits on the one before it: at a 60 Hz monitor the newest of the 70 Hz frames
// is shown at each refresh.
bool WindowBackend::flush_due() const {
  return steady_ns() - last_flip_ns_ >= flip_interval_ns_ - 1000000;
}

void WindowBackend::upload() {
  if (frame_texture_ && (frame_texture_w_ != image_.width || frame_texture_h_ != image_.height)) {
    SDL_DestroyTexture(frame_texture_);
    frame_texture_ = nullptr;
  }
  if (!frame_texture_) {
    frame_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, image_.width, image_.height);
    if (!frame_texture_) return;
    SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
    frame_texture_w_ = image_.width;
    frame_texture_h_ = image_.height;
  }
  SDL_UpdateTexture(frame_texture_, nullptr, image_.pixels.data(), image_.width * 4);
}

Rect WindowBackend::picture_rect() const {
  int w = 0, h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
  return fit_picture(w, h, image_.width ? image_.width : 720, image_.height ? image_.height : 400,
                     options_.square_dots);
}

// Draws the picture into the back buffer: enlarged by whole factors with hard dot edges, then
// brought to the target size smoothly, so that every dot keeps its sharp shape at any size.
void WindowBackend::draw() {
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (!frame_texture_) return;
  Rect r = picture_rect();
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  int fx, fy;
  prescale_factors(image_.width, image_.height, r, fx, fy);
  bool exact = r.w == image_.width * fx && r.h == image_.height * fy;
  if (exact || !SDL_RenderTargetSupported(renderer_)) {
    SDL_RenderCopy(renderer_, frame_texture_, nullptr, &dst);
    return;
  }
  int sw = image_.width * fx, sh = image_.height * fy;
  if (scaled_texture_ && (scaled_w_ != sw || scaled_h_ != sh)) {
    SDL_DestroyTexture(scaled_texture_);
    scaled_texture_ = nullptr;
  }
  if (!scaled_texture_) {
    scaled_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, sw, sh);
    if (!scaled_texture_) {
      SDL_RenderCopy(renderer_, frame_texture_, nullptr, &dst);
      return;
    }
    SDL_SetTextureScaleMode(scaled_texture_, SDL_ScaleModeLinear);
    scaled_w_ = sw;
    scaled_h_ = sh;
  }
  SDL_SetRenderTarget(renderer_, scaled_texture_);
  SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, scaled_texture_, nullptr, &dst);
}

void WindowBackend::show() {
  draw();
  SDL_RenderPresent(renderer_);
  last_flip_ns_ = steady_ns();
  dirty_ = false;
}

bool WindowBackend::read_window(Image& out) {
  if (closed_) return false;
  draw();
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  out.width = w;
  out.height = h;
  out.pixels.assign(static_cast<size_t>(w) * h, 0);
  bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, out.pixels.data(), w * 4) == 0;
  dirty_ = true;  // the back buffer now holds an unshown drawing; show it at the next chance
  return ok;
}

bool WindowBackend::fullscreen() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

// --- Input and waiting ------------------------------------------------------------------

void WindowBackend::handle_event(const SDL_Event& event, bool& got_keys) {
  switch (event.type) {
    case SDL_QUIT:
      pc_exit(128 + SIGTERM);
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          pc_exit(128 + SIGTERM);
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          dirty_ = true;
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
          SDL_DisplayMode mode;
          if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
            flip_interval_ns_ = 1000000000LL / mode.refresh_rate;
          break;
        }
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (have_image_) upload();
      dirty_ = true;
      break;
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT: {
      KeyTranslator::Result r = keys_.translate(event);
      if (r.toggle_fullscreen) {
        bool to_full = !fullscreen();
        SDL_SetWindowFullscreen(window_, to_full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        SDL_ShowCursor(to_full ? SDL_DISABLE : SDL_ENABLE);
        dirty_ = true;
      }
      for (uint16_t w : r.words) {
        keyboard_push(w);
        got_keys = true;
      }
      break;
    }
    default:
      break;
  }
}

void WindowBackend::wait(Clock& clock, nanos deadline) {
  if (closed_) {
    clock.sleep_until(deadline);
    return;
  }
  bool pump = true;
  for (;;) {
    // Pumping asks the display server for news, which is most of what idling costs: once per
    // wait, and again only when the connection has something to read.
    bool got_keys = false;
    SDL_Event event;
    if (pump) SDL_PumpEvents();
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
      handle_event(event, got_keys);
    if (pending_signal) pc_exit(128 + pending_signal);
    if (dirty_ && have_image_ && flush_due()) show();
    nanos now = clock.now();
    if (got_keys || now >= deadline) return;

    // Sleep until input, the deadline, or the moment the waiting frame may be shown.
    nanos wake = deadline;
    if (dirty_ && have_image_) {
      int64_t due = last_flip_ns_ + flip_interval_ns_ - 1000000 - steady_ns();
      wake = std::min(wake, now + std::max<int64_t>(due, 0));
    }
    if (display_fd_ >= 0) {
      pollfd p{display_fd_, POLLIN, 0};
      nanos rest = wake - now;
      timespec ts{static_cast<time_t>(rest / 1000000000), static_cast<long>(rest % 1000000000)};
      int ready = ppoll(&p, 1, &ts, nullptr);
      pump = ready != 0;  // input, or an interruption by a signal
      if (!pump && wake >= deadline) return;
    } else if (real_waits_) {
      // Whole milliseconds, rounded up: the frame may start up to 1 ms late, but deadlines
      // stay absolute, so nothing drifts.
      int ms = static_cast<int>((rest_ms_ceil(wake - now)));
      pump = SDL_WaitEventTimeout(nullptr, ms) != 0;
      if (!pump && wake >= deadline) return;
    } else {
      clock.sleep_until(wake);
      pump = true;
    }
  }
}

// --- The end ----------------------------------------------------------------------------

std::string final_screen_text(const Frame& frame) {
  if (frame.mode == 0x13 || !frame.text) return {};
  const int rows = frame.rows == 50 ? 50 : 25;
  std::vector<std::string> lines;
  for (int row = 0; row < rows; ++row) {
    std::string line;
    size_t kept = 0;
    for (int col = 0; col < 80; ++col) {
      unsigned char ch = frame.text[row * 160 + col * 2];
      line += cp437_utf8(ch);
      if (ch != ' ' && ch != 0 && ch != 0xFF) kept = line.size();
    }
    line.resize(kept);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

void WindowBackend::restore(const Frame& final, bool keep_screen) {
  std::string text = keep_screen ? final_screen_text(final) : std::string();
  close();
  if (!text.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

}  // namespace pc
