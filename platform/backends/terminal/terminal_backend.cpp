// The real-terminal backend: frames out through the renderer at most 60 times a second and never
// waiting for the terminal, keys in through the decoder only as the program takes them, waits
// in ppoll on the terminal and the signal self-pipe.
//
// Output. Frames go out through a descriptor of their own that never blocks. What the terminal
// has not taken yet stays in memory, one frame's output at most: a frame that is half out is
// finished first, and meanwhile each newer frame replaces the one waiting behind it, so a slow
// terminal skips frames but always gets the last one, and the program's clock never waits for
// it. Nor does the device queue frames ahead of the terminal: once it has been found slower
// than the program (output_pace.h), a frame goes out only when the queue is nearly empty, and
// frames queued while that was not yet known are dropped and the newest one drawn in full.
//
// Input. The terminal's input queue is the keyboard buffer: "is a key there?" looks at the
// terminal without reading, and only a key the program takes is read, byte by byte up to its
// end. A key the program leaves when it ends stays for the shell, as keys left in the BIOS
// buffer did on a PC.
//
// Questions. At the start the terminal is asked whether it shows sixel images, and where the
// environment leaves it open, whether it draws 24-bit colour and lets its palette be set, and
// the size of its cells (terminal_queries.h); the primary device attributes come last, and
// until their answer (or for a second) everything the terminal sends is read. While the colours
// are asked, the first frame waits a moment for the answer, so that the screen is not drawn
// twice.
#include "terminal_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/pc/keyboard.h"
#include "key_decoder.h"
#include "output_pace.h"
#include "renderer.h"
#include "sixel_picture.h"
#include "terminal_queries.h"
#include "tty.h"

namespace pc {

namespace {

using term::Decoded;

constexpr nanos PRESENT_PERIOD = 1'000'000'000 / 60;
// The terminal answers the question about its graphics at once; until then (or until this
// long has passed) everything it sends is read, so that the answer never counts as a key.
constexpr nanos ATTRIBUTES_WINDOW = 1'000'000'000;
// How long the end waits for that answer, so that it does not land on the shell's command line.
constexpr nanos ATTRIBUTES_GRACE = 150'000'000;
// How long the first frame waits for the answer about the colours.
constexpr nanos COLOUR_HOLD = 200'000'000;
// Output kept for a frame beyond this is given back once the frame is out.
constexpr size_t OUTPUT_KEEP = 256 * 1024;
// Frames queued on a slow terminal that would take longer than this to go are dropped, when
// most of them are older than the frame on its way.
constexpr nanos DROP_AFTER = 200'000'000;
constexpr size_t STALE_MIN = 1024;
// A refused write is tried again after this long at the earliest.
constexpr nanos RETRY_AFTER = 8'000'000;

nanos monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<nanos>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The terminal that `fd` writes to, opened again for writes that never block. It has its own
// open file description, so that its non-blocking flag does not reach the shell, which shares
// `fd`. -1 when the terminal cannot be opened again (then writes block, as they do on `fd`).
int open_nonblocking_twin(int fd) {
  char name[256];
  if (ttyname_r(fd, name, sizeof name) != 0) return -1;
  int twin = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (twin < 0) return -1;
  struct stat a {
  }, b{};
  if (fstat(fd, &a) != 0 || fstat(twin, &b) != 0 || !S_ISCHR(b.st_mode) || a.st_rdev != b.st_rdev) {
    ::close(twin);
    return -1;
  }
  return twin;
}

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(const TerminalOptions& options)
      : options_(options), renderer_(options.depth, options.palette) {
    colours_.depth = options.depth;
    colours_.palette = options.palette;
    colours_.ask = options.ask_colours;
    renderer_.set_charset(options.charset);
  }

  ~TerminalBackend() override {
    if (took_ && !restored_) term::tty_give_back();
    if (frame_fd_ >= 0) ::close(frame_fd_);
  }

  bool open(std::string& error) {
    if (!term::tty_take(options_.in_fd, options_.out_fd, options_.handle_signals, error))
      return false;
    took_ = true;
    frame_fd_ = open_nonblocking_twin(options_.out_fd);
    term::TerminalSize size = query_size();
    renderer_.set_size(size);
    update_restore();
    unsigned which = 0;
    if (colours_.ask) which |= term::ASK_COLOUR;
    // The cell size matters for sixel pictures only; the answer about sixel comes with it.
    if (options_.ask_attributes && size.cell_width == 0 && term::sixel_encoder_available())
      which |= term::ASK_CELL_SIZE;
    if (options_.ask_attributes || which) {
      // The primary device attributes come last: the answer lists 4 when the terminal shows
      // sixel images.
      std::string q = term::questions(which);
      term::write_all(options_.out_fd, q.data(), q.size());
      attributes_pending_ = true;
      attributes_asked_ = monotonic_now();
      if (colours_.ask) hold_until_ = attributes_asked_ + COLOUR_HOLD;
    }
    return true;
  }

  const char* name() const override { return "terminal"; }
  bool wants_virtual_clock() const override { return false; }
  // Blinking characters go out with SGR 5 and the cursor is the terminal's own: the terminal
  // blinks them with its own timing.
  bool shows_blink_phases() const override { return false; }

  void present(const Frame& frame) override {
    handle_events();
    latest_.take(frame);
    have_latest_ = true;
    full_size_known_ = false;
    frame_waiting_ = true;
    send();
  }

  void wait(Clock& clock, nanos deadline) override {
    for (;;) {
      handle_events();
      send();
      if (read_keys()) return;
      nanos now = clock.now();
      if (now >= deadline) return;
      // Monotonic times of the backend's own deadlines, as times of `clock`.
      nanos until = deadline, mono = monotonic_now();
      auto no_later_than = [&](nanos at) {
        nanos t = now + (at - mono);
        if (t < until) until = t > now ? t : now;
      };
      if (decoder_.pending()) no_later_than(decoder_.deadline());
      if (frame_waiting_ && out_.empty()) {
        nanos at = next_present_ > hold_until_ ? next_present_ : hold_until_;
        if (pace_.slow()) at = std::max(at, pace_.ready_at(mono));
        no_later_than(at);
      }
      if (attributes_pending_) no_later_than(attributes_asked_ + ATTRIBUTES_WINDOW);
      pollfd fds[3];
      nfds_t count = 0;
      fds[count++] = {term::tty_event_fd(), POLLIN, 0};
      // Input is watched for its arrival only; once there it waits to be taken, and then only
      // a hangup is of interest.
      int in = -1;
      if (!input_closed_) {
        in = static_cast<int>(count);
        bool watch = taking_ || attributes_pending_ || !input_seen_;
        fds[count++] = {options_.in_fd, static_cast<short>(watch ? POLLIN : 0), 0};
      }
      // After a refusal the device may say it has room before it has enough to take anything:
      // it is asked again a little later.
      if (!out_.empty() && frame_fd_ >= 0) {
        if (mono >= retry_at_)
          fds[count++] = {frame_fd_, POLLOUT, 0};
        else
          no_later_than(retry_at_);
      }
      nanos span = until - now;
      timespec timeout{static_cast<time_t>(span / 1'000'000'000),
                       static_cast<long>(span % 1'000'000'000)};
      int r = ppoll(fds, count, &timeout, nullptr);
      if (r > 0 && (fds[0].revents & POLLIN)) events_ |= term::tty_take_events(true);
      if (r <= 0 || in < 0) continue;
      // A hung-up terminal also reports itself readable, for ever: waiting on goes nowhere.
      if (fds[in].revents & (POLLHUP | POLLERR | POLLNVAL)) terminal_gone();
      if ((fds[in].revents & POLLIN) && !taking_ && !attributes_pending_) {
        input_seen_ = true;  // a key for the program to see (key_waiting)
        return;
      }
    }
  }

  void key_wanted(Clock&) override {
    handle_events();
    read_keys();
  }

  bool key_waiting() override {
    handle_events();
    read_keys();
    if (keyboard_has_key() || decoder_.pending()) return true;
    if (input_closed_) return false;
    pollfd p{options_.in_fd, POLLIN, 0};
    input_seen_ = poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    return input_seen_;
  }

  void take_key() override {
    handle_events();
    taking_ = true;
    read_keys();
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
      read_all();
    }
    // What has not gone out is dropped: it was for the alternate screen, which goes now. The
    // sequence that gives the terminal back starts by cancelling a sequence cut short.
    // On a slow terminal what the device still holds goes too: the screen it draws is left.
    if (!out_.empty() && sent_ > 0) term::tty_set_output_cut(true);
    if (pace_.slow() && frame_fd_ >= 0) {
      tcflush(frame_fd_, TCOFLUSH);
      term::tty_set_output_cut(true);
    }
    out_.clear();
    sent_ = 0;
    term::tty_give_back();
    if (keep_screen) {
      std::string text = term::final_screen_text(final, colours_.depth, renderer_.charset());
      term::write_all(options_.out_fd, text.data(), text.size());
    }
    if (frame_fd_ >= 0) ::close(frame_fd_);
    frame_fd_ = -1;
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
    // Where the device does not know the pixels, the terminal's answer tells them.
    if (size.cell_width <= 0 || size.cell_height <= 0) {
      if (answers_.cell_width > 0 && answers_.cell_height > 0) {
        size.cell_width = answers_.cell_width;
        size.cell_height = answers_.cell_height;
      } else if (answers_.area_width > 0 && answers_.area_height > 0) {
        size.cell_width = answers_.area_width / size.cols;
        size.cell_height = answers_.area_height / size.rows;
      }
    }
    return size;
  }

  // What gives the terminal back besides the modes: its own palette, the ASCII set, the sixel
  // scrolling mode.
  void update_restore() {
    std::string bytes = term::palette_reset(renderer_.palette());
    if (renderer_.charset() == term::Charset::AsciiGraphics) bytes += "\x1b(B";
    if (renderer_.used_sixel_display_mode()) bytes += "\x1b[?80l";
    if (bytes != restore_) term::tty_set_restore(bytes);
    restore_ = bytes;
  }

  // The answers are in (or will never come): sixel, cell size, colours.
  void answers_done() {
    attributes_pending_ = false;
    hold_until_ = 0;
    if (colours_.ask) {
      colours_ = term::colours_from_answers(colours_, answers_);
      // The palette is given back on every way out before it is first set.
      renderer_.set_colours(colours_.depth, colours_.palette);
      update_restore();
    }
    // The cell size may have come with the answers; nothing else of the size changes here.
    term::TerminalSize size = query_size();
    const term::TerminalSize& now = renderer_.size();
    if (size.cols != now.cols || size.rows != now.rows || size.cell_width != now.cell_width ||
        size.cell_height != now.cell_height)
      renderer_.set_size(size);
    frame_waiting_ = have_latest_;
  }

  // What the signal handlers reported: a new size, or a redraw after a stop. Either way the
  // newest frame is drawn again in full, also while the program sleeps on a still screen.
  void handle_events() {
    unsigned events = term::tty_take_events() | events_;
    events_ = 0;
    if (events & term::TTY_RESIZED) renderer_.set_size(query_size());
    if (events & term::TTY_REDRAW) {
      // The terminal was given back and taken again meanwhile: the rest of a frame that was
      // half out means nothing now.
      renderer_.invalidate();
      out_.clear();
      sent_ = 0;
    }
    if (events) {
      next_present_ = 0;
      frame_waiting_ = have_latest_;
    }
  }

  // Writes what the terminal has not taken yet, as far as it takes it now. Returns whether all
  // of it is out.
  bool flush_output() {
    // A refused write is not tried again at once: the device may say it has room before it can
    // take anything.
    if (sent_ < out_.size() && frame_fd_ >= 0 && monotonic_now() < retry_at_) return false;
    while (sent_ < out_.size()) {
      if (frame_fd_ < 0) {
        term::write_all(options_.out_fd, out_.data() + sent_, out_.size() - sent_);
        break;
      }
      ssize_t n = write(frame_fd_, out_.data() + sent_, out_.size() - sent_);
      if (n > 0) {
        sent_ += static_cast<size_t>(n);
        pace_.wrote(static_cast<size_t>(n), monotonic_now());
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A frame half out: the way back must end what it left open.
        term::tty_set_output_cut(sent_ > 0);
        refused();
        return out_.empty();
      } else if (n < 0 && errno == EIO) {
        terminal_gone();
      } else {
        break;  // the terminal takes no output: nothing to keep it for
      }
    }
    out_.clear();
    sent_ = 0;
    if (!dropped_) term::tty_set_output_cut(false);
    if (out_.capacity() > OUTPUT_KEEP) out_.shrink_to_fit();
    return true;
  }

  // The device refused a write: the terminal is slower than the output. Once its rate is known,
  // frames queued before the one on its way that would hold it up are dropped, and the newest
  // frame is drawn in full.
  void refused() {
    nanos now = monotonic_now();
    retry_at_ = now + RETRY_AFTER;
    if (!pace_.slow() && pace_.capacity() == 0) {
      // Measured on a pseudo-terminal of our own; where none opens, a typical one.
      size_t capacity = term::pty_queue_capacity();
      pace_.set_capacity(capacity > 0 ? capacity : 16384);
    }
    pace_.refused(now, sent_);
    size_t queued = pace_.queued(now);
    if (!have_latest_ || pace_.rate() <= 0 || pace_.drain_time(now) < DROP_AFTER ||
        queued < sent_ + STALE_MIN)
      return;
    // Dropping is worth it only where what is dropped is more than drawing the newest frame in
    // full costs (measured once a frame: refusals may come every few milliseconds).
    if (!full_size_known_) {
      term::Renderer fresh = renderer_;
      fresh.invalidate();
      std::string full;
      fresh.render(latest_.frame, full);
      full_size_ = full.size();
      full_size_known_ = true;
    }
    if (queued - sent_ < full_size_ + STALE_MIN) return;
    tcflush(frame_fd_, TCOFLUSH);
    pace_.flushed(now);
    out_.clear();
    sent_ = 0;
    // The terminal may have been left in the middle of a sequence: the next frame cancels it.
    dropped_ = true;
    term::tty_set_output_cut(true);
    renderer_.invalidate();
    frame_waiting_ = have_latest_;
    next_present_ = 0;
  }

  // Sends what is due: the rest of the frame on its way, then the newest frame once the
  // terminal has taken that and its time slot has come.
  void send() {
    if (!flush_output() || !frame_waiting_) return;
    nanos t = monotonic_now();
    if (t < next_present_) return;  // the slot's frame will be the newest one then
    if (t < hold_until_) return;    // the colours are about to be known
    if (pace_.slow()) {
      // A device that counts what it holds says so; else the estimate.
      int held = 0;
      if (!queue_uncounted_ && ioctl(frame_fd_, TIOCOUTQ, &held) == 0 && held > 0) {
        queue_counted_ = true;
        pace_.counted(static_cast<size_t>(held), t);
      } else if (!queue_counted_ && pace_.queued(t) > STALE_MIN) {
        queue_uncounted_ = true;  // it holds something, by the estimate, and says nothing
      }
      if (pace_.ready_at(t) > t) return;  // the terminal has a frame to show yet
    }
    frame_waiting_ = false;
    if (dropped_) out_.assign(1, 0x18);  // CAN: ends what the dropped output left open
    if (!renderer_.render(latest_.frame, out_)) {
      out_.clear();
      return;
    }
    dropped_ = false;
    if (pace_.slow()) pace_.frame_sent(t);
    if (renderer_.used_sixel_display_mode() && restore_.find("?80l") == std::string::npos)
      update_restore();
    // On schedule: the next slot a period on. After a pause: a period from now, no burst.
    next_present_ =
        t - next_present_ >= PRESENT_PERIOD ? t + PRESENT_PERIOD : next_present_ + PRESENT_PERIOD;
    flush_output();
  }

  // The terminal is gone (its window closed, the line dropped): nothing can be shown and no key
  // can come. The hangup signal normally ends the program before this; where hangups are
  // ignored (nohup), the program ends here the same way, with the status a hangup gives.
  [[noreturn]] void terminal_gone() {
    restored_ = true;
    term::tty_give_back();
    _exit(128 + SIGHUP);
  }

  // Reads what the program may have now: everything while the terminal's answer about its
  // graphics is awaited, one key while the program takes one, else nothing. Keys go into the
  // BIOS buffer. Returns whether a key arrived.
  bool read_keys() {
    if (attributes_pending_ && monotonic_now() >= attributes_asked_ + ATTRIBUTES_WINDOW)
      answers_done();
    if (attributes_pending_) return read_all();
    if (taking_) return read_one_key();
    // Bytes read while the answer was awaited may still wait for their time to run out.
    decoded_.clear();
    decoder_.expire(monotonic_now(), decoded_);
    return deliver();
  }

  // Reads all the terminal has sent, without waiting, and decides a lone Esc whose time is up.
  bool read_all() {
    nanos now = monotonic_now();
    decoded_.clear();
    unsigned char buf[4096];
    while (!input_closed_) {
      ssize_t n = read(options_.in_fd, buf, sizeof buf);
      if (n > 0) {
        decoder_.feed(buf, static_cast<size_t>(n), now, decoded_);
        if (static_cast<size_t>(n) < sizeof buf) break;
      } else if (!read_failed(n)) {
        break;
      }
    }
    decoder_.expire(now, decoded_);
    return deliver();
  }

  // Reads byte by byte up to the end of one key, without waiting; a key cut short (a lone Esc)
  // is decided once its time is up.
  bool read_one_key() {
    while (taking_) {
      unsigned char byte = 0;
      ssize_t n = input_closed_ ? 0 : read(options_.in_fd, &byte, 1);
      nanos now = monotonic_now();
      decoded_.clear();
      if (n == 1) {
        decoder_.feed(&byte, 1, now, decoded_);
      } else if (read_failed(n)) {
        continue;
      } else {
        decoder_.expire(now, decoded_);
        return deliver();
      }
      deliver();
    }
    return true;
  }

  // After a read that gave no bytes: true when it is worth reading again at once.
  bool read_failed(ssize_t n) {
    if (n < 0 && errno == EINTR) return true;
    if (n < 0 && errno == EIO) terminal_gone();
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) input_closed_ = true;
    return false;
  }

  // Acts on what the decoder made of the bytes. Returns whether a key went into the buffer.
  bool deliver() {
    bool key = false;
    for (const Decoded& d : decoded_) {
      if (d.kind == Decoded::KEY) {
        keyboard_push(d.word);  // a full buffer drops the key, as the BIOS does
        key = true;
      } else if (d.kind == Decoded::REPORT) {
        term::take_report(d.report, answers_);
      } else if (d.kind == Decoded::DEVICE_ATTRIBUTES) {
        answers_.attributes_answered = true;
        answers_.attributes = d.attributes;
        renderer_.set_sixel((d.attributes & (1u << 4)) != 0);
        answers_done();
      }
    }
    if (key) {
      taking_ = false;
      input_seen_ = false;  // more may wait behind it: looked at again
    }
    return key;
  }

  TerminalOptions options_;
  term::Renderer renderer_;
  term::KeyDecoder decoder_;
  std::vector<Decoded> decoded_;
  int frame_fd_ = -1;  // the terminal again, for writes that never block
  std::string out_;    // output of the frame on its way; sent_ bytes of it are out
  size_t sent_ = 0;
  FrameCopy latest_;  // the newest frame handed over
  bool have_latest_ = false;
  bool frame_waiting_ = false;  // latest_ is not drawn yet
  nanos next_present_ = 0;
  bool took_ = false;
  bool restored_ = false;
  bool input_closed_ = false;
  bool taking_ = false;              // the program waits for a key: read up to the end of one
  bool input_seen_ = false;          // input waits that the program has been told of
  bool attributes_pending_ = false;  // the answers are awaited: all input is read
  nanos attributes_asked_ = 0;
  nanos hold_until_ = 0;  // the first frame waits for the colours until then
  unsigned events_ = 0;   // events taken while waiting, handled at the next look
  term::OutputPace pace_;
  nanos retry_at_ = 0;    // a refused write is not tried again before
  bool dropped_ = false;  // queued output was dropped: the next frame starts with CAN
  size_t full_size_ = 0;  // the newest frame drawn in full, in bytes, when known
  bool full_size_known_ = false;
  // Whether the device counts its queue (TIOCOUTQ): known once it has given a count, or found
  // to give none while slow.
  bool queue_counted_ = false, queue_uncounted_ = false;
  term::TerminalAnswers answers_;
  term::ColourSetting colours_;
  std::string restore_;  // what tty_set_restore was given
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
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  term::ColourSetting colours;
  if (!term::choose_colours(std::getenv("VIEWER_COLOR"), std::getenv("COLORTERM"),
                            std::getenv("TERM"), set("TMUX"), set("STY"), colours, error))
    return nullptr;
  options.depth = colours.depth;
  options.palette = colours.palette;
  options.ask_colours = colours.ask;
  // The locale's charset (setlocale was called at the start): UTF-8, or anything else.
  const char* codeset = nl_langinfo(CODESET);
  options.charset = codeset && std::strcmp(codeset, "UTF-8") == 0 ? term::Charset::Utf8
                                                                  : term::Charset::AsciiGraphics;
  return make_terminal_backend(options, error);
}

}  // namespace pc
