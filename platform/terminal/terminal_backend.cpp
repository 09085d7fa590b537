// The real-terminal backend: frames out through the renderer at most 60 times a second, keys in
// through the decoder, waits in poll() on the terminal and the signal self-pipe.
#include "terminal_backend.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "../keyboard.h"
#include "key_decoder.h"
#include "renderer.h"
#include "tty.h"

namespace pc {

namespace {

using term::Decoded;

constexpr nanos PRESENT_PERIOD = 1'000'000'000 / 60;
// How long the end waits for the terminal's answer about its graphics, so that the answer does
// not land on the shell's command line.
constexpr nanos ATTRIBUTES_GRACE = 150'000'000;

nanos monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<nanos>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(const TerminalOptions& options)
      : options_(options), renderer_(options.depth) {}

  ~TerminalBackend() override {
    if (took_ && !restored_) term::tty_give_back();
  }

  bool open(std::string& error) {
    if (!term::tty_take(options_.in_fd, options_.out_fd, options_.handle_signals, error))
      return false;
    took_ = true;
    renderer_.set_size(query_size());
    if (options_.ask_attributes) {
      // Primary device attributes: the answer lists 4 when the terminal shows sixel images.
      static const char DA1[] = "\x1b[c";
      term::write_all(options_.out_fd, DA1, sizeof DA1 - 1);
      attributes_pending_ = true;
      attributes_asked_ = monotonic_now();
    }
    return true;
  }

  const char* name() const override { return "terminal"; }
  bool wants_virtual_clock() const override { return false; }

  void present(const Frame& frame) override {
    handle_events();
    nanos t = monotonic_now();
    if (t < next_present_) return;  // the next frame brings the latest content
    out_.clear();
    if (!renderer_.render(frame, out_)) return;
    term::write_all(options_.out_fd, out_.data(), out_.size());
    // On schedule: the next slot a period on. After a pause: a period from now, no burst.
    next_present_ =
        t - next_present_ >= PRESENT_PERIOD ? t + PRESENT_PERIOD : next_present_ + PRESENT_PERIOD;
  }

  void wait(Clock& clock, nanos deadline) override {
    for (;;) {
      handle_events();
      if (read_input()) return;
      nanos now = clock.now();
      if (now >= deadline) return;
      nanos until = deadline;
      // The decoder keeps its own time: when an unfinished sequence must be decided.
      nanos pending = decoder_.deadline();
      if (pending >= 0) {
        nanos left = pending - monotonic_now();
        if (now + left < until) until = left > 0 ? now + left : now;
      }
      pollfd fds[2];
      nfds_t count = 0;
      fds[count++] = {term::tty_event_fd(), POLLIN, 0};
      if (!input_closed_) fds[count++] = {options_.in_fd, POLLIN, 0};
      nanos span = until - now;
      timespec timeout{static_cast<time_t>(span / 1'000'000'000),
                       static_cast<long>(span % 1'000'000'000)};
      int r = ppoll(fds, count, &timeout, nullptr);
      // A hung-up terminal also reports itself readable, for ever: waiting on goes nowhere.
      if (r > 0 && count == 2 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) terminal_gone();
    }
  }

  void key_wanted(Clock&) override {
    handle_events();
    read_input();
  }

  void restore(const Frame& final, bool keep_screen) override {
    if (restored_) return;
    restored_ = true;
    // The answer about graphics may still be on its way: take it off the line first.
    nanos give_up = attributes_asked_ + ATTRIBUTES_GRACE;
    while (attributes_pending_ && !input_closed_) {
      nanos now = monotonic_now();
      if (now >= give_up) break;
      pollfd p{options_.in_fd, POLLIN, 0};
      nanos span = give_up - now;
      timespec timeout{0, static_cast<long>(span)};
      if (ppoll(&p, 1, &timeout, nullptr) <= 0) break;
      read_input();
    }
    term::tty_give_back();
    if (keep_screen) {
      std::string text = term::final_screen_text(final, options_.depth);
      term::write_all(options_.out_fd, text.data(), text.size());
    }
  }

 private:
  term::TerminalSize query_size() const {
    term::TerminalSize size;
    winsize ws{};
    if (ioctl(options_.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      size.cols = ws.ws_col;
      size.rows = ws.ws_row;
      if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
        size.cell_width = ws.ws_xpixel / ws.ws_col;
        size.cell_height = ws.ws_ypixel / ws.ws_row;
      }
    }
    return size;
  }

  // What the signal handlers reported: a new size, or a redraw after a stop.
  void handle_events() {
    unsigned events = term::tty_take_events();
    if (events & term::TTY_RESIZED) renderer_.set_size(query_size());
    if (events & term::TTY_REDRAW) renderer_.invalidate();
    if (events) next_present_ = 0;
  }

  // The terminal is gone (its window closed, the line dropped): nothing can be shown and no key
  // can come. The hangup signal normally ends the program before this; where hangups are
  // ignored (nohup), the program ends here the same way, with the status a hangup gives.
  [[noreturn]] void terminal_gone() {
    restored_ = true;
    term::tty_give_back();
    _exit(128 + SIGHUP);
  }

  // Reads what the terminal has sent, without waiting, and decides a lone Esc whose time is
  // up. Keys go into the BIOS buffer. Returns whether a key arrived.
  bool read_input() {
    nanos now = monotonic_now();
    decoded_.clear();
    unsigned char buf[4096];
    while (!input_closed_) {
      ssize_t n = read(options_.in_fd, buf, sizeof buf);
      if (n > 0) {
        decoder_.feed(buf, static_cast<size_t>(n), now, decoded_);
        if (static_cast<size_t>(n) < sizeof buf) break;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EIO) {
        terminal_gone();
      } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        input_closed_ = true;
      } else {
        break;
      }
    }
    decoder_.expire(now, decoded_);
    bool key = false;
    for (const Decoded& d : decoded_) {
      if (d.kind == Decoded::KEY) {
        keyboard_push(d.word);  // a full buffer drops the key, as the BIOS does
        key = true;
      } else if (d.kind == Decoded::DEVICE_ATTRIBUTES) {
        attributes_pending_ = false;
        renderer_.set_sixel((d.attributes & (1u << 4)) != 0);
      }
    }
    return key;
  }

  TerminalOptions options_;
  term::Renderer renderer_;
  term::KeyDecoder decoder_;
  std::vector<Decoded> decoded_;
  std::string out_;
  nanos next_present_ = 0;
  bool took_ = false;
  bool restored_ = false;
  bool input_closed_ = false;
  bool attributes_pending_ = false;
  nanos attributes_asked_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_terminal_backend(const TerminalOptions& options, std::string& error) {
  auto backend = std::make_unique<TerminalBackend>(options);
  if (!backend->open(error)) return nullptr;
  return backend;
}

std::unique_ptr<Backend> make_terminal_backend(std::string& error) {
  TerminalOptions options;
  options.in_fd = STDIN_FILENO;
  options.out_fd = STDOUT_FILENO;
  if (!term::detect_colour_depth(std::getenv("VIEWER_COLOR"), std::getenv("COLORTERM"),
                                 std::getenv("TERM"), options.depth, error))
    return nullptr;
  return make_terminal_backend(options, error);
}

}  // namespace pc
