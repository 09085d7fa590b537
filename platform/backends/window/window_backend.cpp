// The SDL2 window: a display thread that owns SDL, and the program's side that hands it frames
// and takes keys from it while the program waits.
#include "window_backend.h"

#include <SDL.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/dos/final_screen.h"
#include "platform/pc/keyboard.h"
#include "platform/machine/machine.h"
#include "display_fd.h"
#include "key_map.h"

namespace pc {

namespace {

// --- Signals ----------------------------------------------------------------------------
// While the window is open, SIGTERM, SIGINT and SIGHUP only note themselves and wake the
// display thread, which wakes the program's side; its wait ends the program through pc_exit,
// which closes the window first.
volatile sig_atomic_t pending_signal = 0;
volatile sig_atomic_t signal_wake_fd = -1;  // the display thread's eventfd
const int caught_signals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previous_actions[3];

extern "C" void note_signal(int sig) {
  pending_signal = sig;
  if (signal_wake_fd >= 0) {
    uint64_t one = 1;
    ssize_t r = write(signal_wake_fd, &one, sizeof one);  // async-signal-safe
    (void)r;
  }
}

void catch_signals() {
  pending_signal = 0;
  struct sigaction sa {};
  sa.sa_handler = note_signal;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(caught_signals[i], &sa, &previous_actions[i]);
}

void release_signals() {
  signal_wake_fd = -1;
  for (int i = 0; i < 3; ++i) sigaction(caught_signals[i], &previous_actions[i], nullptr);
}

// The display thread leaves the signals to the program's thread.
void block_signals_in_this_thread() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : caught_signals) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// A wait longer than this is the program sleeping on a still screen.
constexpr nanos IDLE_SLEEP = 100'000'000;

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t process_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

const char* program_name() {
  const char* name = ::program_invocation_short_name;  // glibc: the program's file name
  return name && *name ? name : "viewer";
}

}  // namespace

// --- The display thread -----------------------------------------------------------------

struct WindowBackend::Display {
  explicit Display(const WindowOptions& o) : options(o) {}

  const WindowOptions options;
  std::thread thread;
  int wake_fd = -1;  // eventfd: the program's side has something for the display thread

  // Shared between the threads, under `mutex`.
  std::mutex mutex;
  std::condition_variable program_cv;  // wakes the program's side
  bool set_up = false;
  std::string error;           // why the window could not be opened
  FrameCopy slot;              // the newest frame handed over
  uint64_t slot_number = 0;    // counts the frames handed over
  std::vector<uint16_t> keys;  // typed, not yet in the BIOS buffer
  bool quit_requested = false;
  bool stop = false;
  bool read_requested = false, read_done = false, read_ok = false;
  Image read_image;
  Rect rect;
  std::atomic<bool> is_fullscreen{false};
  std::atomic<bool> program_idle{false};  // the program's side sleeps long (a still screen)

  // The display thread's own.
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame_texture = nullptr;
  SDL_Texture* scaled_texture = nullptr;
  int frame_texture_w = 0, frame_texture_h = 0, scaled_w = 0, scaled_h = 0;
  int display_fd = -1;
  bool no_display = false;
  FrameCopy shown;
  uint64_t shown_number = 0;
  Image image;
  KeyTranslator translator;
  int64_t rest_until_ns = 0;  // steady time before which no frame is drawn

  void wake() {
    uint64_t one = 1;
    if (write(wake_fd, &one, sizeof one) < 0) {
      // The counter is full: the display thread has plenty to wake it.
    }
  }

  void run();
  bool set_up_sdl(std::string& why);
  void tear_down_sdl();
  void handle_event(const SDL_Event& event, std::vector<uint16_t>& typed, bool& quit, bool& redraw);
  void upload();
  void draw();
  void sleep(int64_t limit_ns);
};

bool WindowBackend::Display::set_up_sdl(std::string& why) {
  // The program's own handlers decide what a signal does; SDL would turn them into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    why = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  // When no display can be reached SDL falls back to drivers that show nothing; those only
  // when asked for by name (the tests ask for the dummy driver).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  no_display =
      driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
  if (no_display && !(asked && std::strstr(asked, driver))) {
    why = "cannot open a window: no display could be reached";
    SDL_Quit();
    return false;
  }
  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 1024, 768};
  int w, h;
  initial_window_size(usable.w, usable.h, options.square_dots, w, h);
  window = SDL_CreateWindow(program_name(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    why = std::string("cannot open a window: ") + SDL_GetError();
    SDL_Quit();
    return false;
  }
  SDL_SetWindowMinimumSize(window, 160, 100);
  renderer = SDL_CreateRenderer(
      window, -1,
      SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    why = std::string("cannot draw in the window: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    window = nullptr;
    SDL_Quit();
    return false;
  }
  display_fd = display_connection_fd(window);
  end_process_when_display_lost();
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  return true;
}

void WindowBackend::Display::tear_down_sdl() {
  if (scaled_texture) SDL_DestroyTexture(scaled_texture);
  if (frame_texture) SDL_DestroyTexture(frame_texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  scaled_texture = frame_texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  SDL_Quit();
}

void WindowBackend::Display::run() {
  block_signals_in_this_thread();
  std::string why;
  bool ok = set_up_sdl(why);
  {
    std::lock_guard<std::mutex> lock(mutex);
    set_up = true;
    error = why;
  }
  program_cv.notify_all();
  if (!ok) return;

  bool redraw = false;
  std::vector<uint16_t> typed;
  for (;;) {
    bool quit = false;
    typed.clear();
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
      handle_event(event, typed, quit, redraw);

    bool new_frame = false, read = false, signalled = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stop) break;
      // Looked at under the lock, so that the notice below cannot fall between the program's
      // look at it and its wait.
      signalled = pending_signal != 0;
      keys.insert(keys.end(), typed.begin(), typed.end());
      quit_requested = quit_requested || quit;
      if (slot_number != shown_number) {
        shown.take(slot.frame);
        shown_number = slot_number;
        new_frame = true;
      }
      read = read_requested;
    }
    if (!typed.empty() || quit || signalled) program_cv.notify_all();

    if (new_frame) {
      render_frame(shown.frame, image);
      upload();
      redraw = true;
    }
    if (read) {
      draw();
      int w = 0, h = 0;
      SDL_GetRendererOutputSize(renderer, &w, &h);
      Image out;
      out.width = w;
      out.height = h;
      out.pixels.assign(static_cast<size_t>(w) * h, 0);
      bool read_ok_now = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                              out.pixels.data(), w * 4) == 0;
      {
        std::lock_guard<std::mutex> lock(mutex);
        read_image = std::move(out);
        read_ok = read_ok_now;
        read_requested = false;
        read_done = true;
      }
      program_cv.notify_all();
      redraw = true;  // the back buffer holds a drawing that was not shown
      continue;
    }
    const int64_t now = steady_ns();
    if (redraw && now >= rest_until_ns) {
      // With vsync this waits for the monitor; the loop then takes the newest frame. Where
      // drawing costs much CPU (a display without graphics hardware), the thread rests as
      // long as the frame cost before it draws the next, so that it never takes more than
      // about half the machine; with graphics hardware it does not rest at all.
      const int64_t cpu = process_cpu_ns();
      draw();
      SDL_RenderPresent(renderer);
      const int64_t cost = process_cpu_ns() - cpu;
      rest_until_ns = cost > 2000000 ? steady_ns() + cost : 0;
      redraw = false;
      continue;
    }
    sleep(redraw ? rest_until_ns - now : -1);
  }
  tear_down_sdl();
}

// Sleeps until the display server or the program's side has something, or `limit_ns` has
// passed (when not negative): on X11 on both at once (and every 50 ms, for input that reaches
// SDL by other ways, such as an input method); elsewhere, events are looked at every 4 ms,
// and every 20 ms where no display can send any (the dummy driver). While the program sleeps
// on a still screen, X11 and the dummy driver are looked at only every 250 ms besides.
void WindowBackend::Display::sleep(int64_t limit_ns) {
  pollfd fds[2] = {{wake_fd, POLLIN, 0}, {display_fd, POLLIN, 0}};
  const int count = display_fd >= 0 ? 2 : 1;
  int timeout_ms = display_fd >= 0 ? 50 : no_display ? 20 : 4;
  if (program_idle.load() && (display_fd >= 0 || no_display)) timeout_ms = 250;
  if (limit_ns >= 0) timeout_ms = std::min<int64_t>(timeout_ms, (limit_ns + 999999) / 1000000);
  if (poll(fds, count, timeout_ms) > 0 && (fds[0].revents & POLLIN)) {
    uint64_t n;
    if (read(wake_fd, &n, sizeof n) < 0) {
      // Nothing to clear.
    }
  }
}

void WindowBackend::Display::handle_event(const SDL_Event& event, std::vector<uint16_t>& typed,
                                          bool& quit, bool& redraw) {
  switch (event.type) {
    case SDL_QUIT: quit = true; break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: quit = true; break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED: redraw = true; break;
        default: break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (image.width) upload();
      redraw = true;
      break;
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT: {
      KeyTranslator::Result r = translator.translate(event);
      if (r.toggle_fullscreen) {
        bool to_full = !is_fullscreen.load();
        if (SDL_SetWindowFullscreen(window, to_full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) {
          is_fullscreen = to_full;
          SDL_ShowCursor(to_full ? SDL_DISABLE : SDL_ENABLE);
        }
        redraw = true;
      }
      typed.insert(typed.end(), r.words.begin(), r.words.end());
      break;
    }
    default: break;
  }
}

void WindowBackend::Display::upload() {
  if (frame_texture && (frame_texture_w != image.width || frame_texture_h != image.height)) {
    SDL_DestroyTexture(frame_texture);
    frame_texture = nullptr;
  }
  if (!frame_texture) {
    frame_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, image.width, image.height);
    if (!frame_texture) return;
    SDL_SetTextureScaleMode(frame_texture, SDL_ScaleModeNearest);
    frame_texture_w = image.width;
    frame_texture_h = image.height;
  }
  SDL_UpdateTexture(frame_texture, nullptr, image.pixels.data(), image.width * 4);
}

// Draws the picture into the back buffer: enlarged by whole factors with hard dot edges, then
// brought to the target size smoothly, so that every dot keeps its sharp shape at any size.
void WindowBackend::Display::draw() {
  SDL_SetRenderTarget(renderer, nullptr);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  if (!frame_texture) return;
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
  // The monitor's shape as the program set it, else as the user chose.
  const int shape = shown.frame.shape;
  const bool square = shape == SHAPE_SQUARE || (shape == SHAPE_AS_SET && options.square_dots);
  Rect r = fit_picture(out_w, out_h, image.width, image.height, square);
  {
    std::lock_guard<std::mutex> lock(mutex);
    rect = r;
  }
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  int fx, fy;
  prescale_factors(image.width, image.height, r, fx, fy);
  bool exact = r.w == image.width * fx && r.h == image.height * fy;
  if (exact || !SDL_RenderTargetSupported(renderer)) {
    SDL_RenderCopy(renderer, frame_texture, nullptr, &dst);
    return;
  }
  int sw = image.width * fx, sh = image.height * fy;
  if (scaled_texture && (scaled_w != sw || scaled_h != sh)) {
    SDL_DestroyTexture(scaled_texture);
    scaled_texture = nullptr;
  }
  if (!scaled_texture) {
    scaled_texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sw, sh);
    if (!scaled_texture) {
      SDL_RenderCopy(renderer, frame_texture, nullptr, &dst);
      return;
    }
    SDL_SetTextureScaleMode(scaled_texture, SDL_ScaleModeLinear);
    scaled_w = sw;
    scaled_h = sh;
  }
  SDL_SetRenderTarget(renderer, scaled_texture);
  SDL_RenderCopy(renderer, frame_texture, nullptr, nullptr);
  SDL_SetRenderTarget(renderer, nullptr);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, scaled_texture, nullptr, &dst);
}

// --- The program's side -----------------------------------------------------------------

std::unique_ptr<Backend> open_sdl_window(const WindowOptions& options, std::string& error) {
  auto backend = std::make_unique<WindowBackend>(options);
  if (!backend->open(error)) return nullptr;
  return backend;
}

WindowBackend::WindowBackend(const WindowOptions& options)
    : display_(std::make_unique<Display>(options)) {}

WindowBackend::~WindowBackend() { close(); }

bool WindowBackend::open(std::string& error) {
  Display& d = *display_;
  d.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (d.wake_fd < 0) {
    error = std::string("cannot open a window: ") + std::strerror(errno);
    return false;
  }
  d.thread = std::thread([&d] { d.run(); });
  std::unique_lock<std::mutex> lock(d.mutex);
  d.program_cv.wait(lock, [&d] { return d.set_up; });
  if (!d.error.empty()) {
    error = d.error;
    lock.unlock();
    d.thread.join();
    ::close(d.wake_fd);
    d.wake_fd = -1;
    return false;
  }
  signal_wake_fd = d.wake_fd;
  catch_signals();
  return true;
}

void WindowBackend::close() {
  Display& d = *display_;
  if (!d.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.stop = true;
  }
  d.wake();
  d.thread.join();
  ::close(d.wake_fd);
  d.wake_fd = -1;
  release_signals();
}

void WindowBackend::present(const Frame& frame) {
  Display& d = *display_;
  if (!d.thread.joinable()) return;
  frame_identity(frame, next_key_);
  if (have_frame_ && next_key_ == kept_key_) return;  // looks the same as the last one
  kept_key_.swap(next_key_);
  have_frame_ = true;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.slot.take(frame);
    ++d.slot_number;
  }
  d.wake();
}

void WindowBackend::wait(Clock& clock, nanos deadline) {
  Display& d = *display_;
  std::vector<uint16_t> typed;
  for (;;) {
    if (pending_signal) pc_exit(128 + pending_signal);
    bool quit = false;
    if (d.thread.joinable()) {
      std::lock_guard<std::mutex> lock(d.mutex);
      typed.swap(d.keys);
      quit = d.quit_requested;
    }
    for (uint16_t w : typed) keyboard_push(w);
    if (quit) pc_exit(128 + SIGTERM);
    if (!typed.empty()) return;
    const nanos now = clock.now();
    if (now >= deadline) return;
    if (clock.is_virtual() || !d.thread.joinable()) {
      clock.sleep_until(deadline);
      continue;
    }
    // The real clock and the steady clock are both the monotonic clock: the deadline stays
    // absolute.
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(deadline - now);
    d.program_idle = deadline - now > IDLE_SLEEP;
    std::unique_lock<std::mutex> lock(d.mutex);
    d.program_cv.wait_until(
        lock, until, [&d] { return !d.keys.empty() || d.quit_requested || pending_signal != 0; });
    d.program_idle = false;
  }
}

bool WindowBackend::fullscreen() const { return display_->is_fullscreen.load(); }

Rect WindowBackend::picture_rect() const {
  std::lock_guard<std::mutex> lock(display_->mutex);
  return display_->rect;
}

bool WindowBackend::read_window(Image& out) {
  Display& d = *display_;
  if (!d.thread.joinable()) return false;
  std::unique_lock<std::mutex> lock(d.mutex);
  d.read_requested = true;
  d.read_done = false;
  lock.unlock();
  d.wake();
  lock.lock();
  if (!d.program_cv.wait_for(lock, std::chrono::seconds(5), [&d] { return d.read_done; }))
    return false;
  out = std::move(d.read_image);
  return d.read_ok;
}

// --- The end ----------------------------------------------------------------------------

void WindowBackend::restore(const Frame& final, bool keep_screen) {
  std::string text = keep_screen ? final_screen_text(final) : std::string();
  close();
  if (!text.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

}  // namespace pc
