// The terminal device, raw mode and the signal handlers.
#include "tty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace pc::term {

namespace {

// Alternate screen, autowrap off, cursor hidden, default colours, cleared.
const char ENTER[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
// Where a frame was cut short: CAN ends a control sequence that it may have left open, and the
// synchronized update ends. A frame that went out whole ended its own.
const char LEAVE_CUT[] = "\x18\x1b[?2026l";
const char LEAVE[] = "\x1b[0m\x1b[?25h\x1b[?7h";
const char LEAVE_SCREEN[] = "\x1b[?1049l";

volatile sig_atomic_t taken = 0;
volatile sig_atomic_t output_cut = 0;
// What else gives the terminal back (tty_set_restore): written before the normal screen.
char restore_bytes[256];
volatile sig_atomic_t restore_size = 0;
int in_fd = -1, out_fd = -1;
termios saved_modes{}, raw_modes{};
int pipe_read = -1, pipe_write = -1;
std::atomic<unsigned> events{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the handlers need a lock-free atomic");
bool atexit_registered = false;

const int terminating_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const int all_signals[] = {SIGINT,   SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT,
                           SIGWINCH, SIGSEGV, SIGBUS, SIGFPE,  SIGILL,  SIGABRT};
constexpr int SIGNAL_SLOTS = 65;
struct sigaction previous[SIGNAL_SLOTS];
bool installed[SIGNAL_SLOTS] = {};

void post(unsigned bits) {
  events.fetch_or(bits);
  if (pipe_write >= 0) {
    char c = 1;
    ssize_t r = write(pipe_write, &c, 1);  // a full pipe already wakes the reader
    (void)r;
  }
}

// Both of these are async-signal-safe.
void leave_screen() {
  // A terminal that has not taken the output queued for it would hold the way back up behind
  // that: it was for the alternate screen, which goes now, so it is dropped. The sequences
  // start by cancelling one cut short.
  pollfd p{out_fd, POLLOUT, 0};
  bool cut = output_cut != 0;
  if (poll(&p, 1, 0) == 0) {
    tcflush(out_fd, TCOFLUSH);
    cut = true;
  }
  if (cut) write_all(out_fd, LEAVE_CUT, sizeof LEAVE_CUT - 1);
  write_all(out_fd, LEAVE, sizeof LEAVE - 1);
  int extra = restore_size;
  if (extra > 0) write_all(out_fd, restore_bytes, static_cast<size_t>(extra));
  write_all(out_fd, LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
  output_cut = 0;
  tcsetattr(in_fd, TCSANOW, &saved_modes);
}

void enter_screen() {
  tcsetattr(in_fd, TCSANOW, &raw_modes);
  write_all(out_fd, ENTER, sizeof ENTER - 1);
}

void on_terminate(int sig) {
  int saved_errno = errno;
  if (taken) leave_screen();
  taken = 0;
  // The signal goes on with what it did before (normally: end the process). It is blocked
  // while this handler runs and arrives as soon as the handler returns.
  sigaction(sig, &previous[sig], nullptr);
  raise(sig);
  errno = saved_errno;
}

void on_stop(int) {
  int saved_errno = errno;
  if (taken) leave_screen();
  // Stop as the shell expects: the default action of SIGTSTP, let through for a moment.
  struct sigaction ours {};
  sigaction(SIGTSTP, nullptr, &ours);
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  // ... stopped here until SIGCONT ...
  sigprocmask(SIG_BLOCK, &set, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (taken) {
    enter_screen();
    post(TTY_REDRAW | TTY_RESIZED);
  }
  errno = saved_errno;
}

void on_continue(int) {
  int saved_errno = errno;
  // Also after a stop by SIGSTOP, which no handler sees: the shell may have changed the modes.
  if (taken) {
    enter_screen();
    post(TTY_REDRAW | TTY_RESIZED);
  }
  errno = saved_errno;
}

void on_resize(int) {
  int saved_errno = errno;
  post(TTY_RESIZED);
  errno = saved_errno;
}

void at_exit() {
  // A way out that passed the backend by (exit() called directly).
  if (taken) leave_screen();
  taken = 0;
}

void install(int sig, void (*handler)(int), bool keep_ignored) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  if (keep_ignored && old.sa_handler == SIG_IGN) return;
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  for (int s : all_signals) sigaddset(&act.sa_mask, s);
  act.sa_flags = SA_RESTART;
  if (sigaction(sig, &act, &previous[sig]) == 0) installed[sig] = true;
}

void uninstall() {
  for (int s : all_signals) {
    if (installed[s]) sigaction(s, &previous[s], nullptr);
    installed[s] = false;
  }
}

void close_pipe() {
  if (pipe_read >= 0) close(pipe_read);
  if (pipe_write >= 0) close(pipe_write);
  pipe_read = pipe_write = -1;
}

}  // namespace

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

bool tty_take(int in, int out, bool handle_signals, std::string& error) {
  if (taken) {
    error = "the terminal is already in use";
    return false;
  }
  termios modes{};
  if (tcgetattr(in, &modes) != 0) {
    error = std::string("cannot read the terminal modes: ") + std::strerror(errno);
    return false;
  }
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  pipe_read = fds[0];
  pipe_write = fds[1];
  in_fd = in;
  out_fd = out;
  saved_modes = modes;
  raw_modes = modes;
  raw_modes.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw_modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw_modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_modes.c_cflag |= CS8;
  raw_modes.c_cc[VMIN] = 0;  // reads return at once with what is there
  raw_modes.c_cc[VTIME] = 0;
  if (tcsetattr(in, TCSANOW, &raw_modes) != 0) {
    error = std::string("cannot set the terminal modes: ") + std::strerror(errno);
    close_pipe();
    return false;
  }
  events.store(0);
  output_cut = 0;
  restore_size = 0;
  taken = 1;
  if (!atexit_registered) {
    std::atexit(at_exit);
    atexit_registered = true;
  }
  if (handle_signals) {
    for (int s : terminating_signals) install(s, on_terminate, true);
    install(SIGTSTP, on_stop, true);
    install(SIGCONT, on_continue, false);
    install(SIGWINCH, on_resize, false);
    for (int s : fault_signals) install(s, on_terminate, false);
  }
  write_all(out_fd, ENTER, sizeof ENTER - 1);
  return true;
}

void tty_give_back() {
  if (!taken) return;
  // Handlers first, so that none runs halfway through.
  sigset_t all, old;
  sigemptyset(&all);
  for (int s : all_signals) sigaddset(&all, s);
  sigprocmask(SIG_BLOCK, &all, &old);
  leave_screen();
  taken = 0;
  uninstall();
  close_pipe();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool tty_taken() { return taken != 0; }

void tty_set_output_cut(bool cut) { output_cut = cut ? 1 : 0; }

bool tty_set_restore(const std::string& bytes) {
  if (bytes.size() > sizeof restore_bytes) return false;
  // A handler that runs meanwhile sees the old bytes or none, never half of the new ones.
  restore_size = 0;
  std::memcpy(restore_bytes, bytes.data(), bytes.size());
  restore_size = static_cast<sig_atomic_t>(bytes.size());
  return true;
}

int tty_event_fd() { return pipe_read; }

unsigned tty_take_events(bool pipe_readable) {
  // The pipe is read only when something was posted (the handlers set the bits before they
  // write), or when a wait found it readable: no read that finds nothing, in the loop of a
  // program that waits a frame at a time.
  if (pipe_read >= 0 && (pipe_readable || events.load() != 0)) {
    char buf[64];
    while (read(pipe_read, buf, sizeof buf) > 0) {
    }
  }
  return events.exchange(0);
}

}  // namespace pc::term
