// The terminal device: raw mode taken and given back, the signal handlers, writing.
#include "platform/backends/terminal/tty.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <thread>

#include "pty_pair.h"
#include "testkit/screen_model.h"

namespace {

using termtest::PtyPair;
using termtest::ScreenModel;

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Takes the slave as both input and output with the third argument false; the tests that pass true
// check that signal handlers change, and this one checks only modes and the bytes written to the
// screen.
TEST(Tty, TakeSetsRawModeAndGiveBackRestoresEverything) {
  PtyPair pty(80, 25);
  ASSERT_TRUE(pty.ok());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  std::string error;
  ASSERT_TRUE(pc::term::tty_take(pty.slave, pty.slave, false, error)) << error;
  EXPECT_TRUE(pc::term::tty_taken());
  termios raw{};
  tcgetattr(pty.slave, &raw);
  EXPECT_FALSE(raw.c_lflag & ICANON);
  EXPECT_FALSE(raw.c_lflag & ECHO);
  EXPECT_TRUE(raw.c_lflag & ISIG) << "Ctrl-C, Ctrl-Z and Ctrl-\\ keep their signals";
  EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
  // With VMIN and VTIME both 0, a read returns at once with whatever bytes are waiting, possibly
  // none.
  EXPECT_EQ(raw.c_cc[VMIN], 0);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  ScreenModel m(80, 25);
  // The model replays what tty_take wrote to the master side: alternate screen on, autowrap off,
  // cursor hidden.
  ASSERT_TRUE(m.run(pty.read_output())) << m.error();
  EXPECT_TRUE(m.alternate());
  EXPECT_FALSE(m.autowrap());
  EXPECT_FALSE(m.cursor_visible());

  // One terminal, one owner.
  std::string second;
  // A second take while the terminal is held must fail and explain why in its error string.
  EXPECT_FALSE(pc::term::tty_take(pty.slave, pty.slave, false, second));
  EXPECT_FALSE(second.empty());

  pc::term::tty_give_back();
  EXPECT_FALSE(pc::term::tty_taken());
  termios after{};
  tcgetattr(pty.slave, &after);
  // same_modes compares only the flag words and control characters, so the speed fields play no
  // part in it.
  EXPECT_TRUE(same_modes(before, after));
  ASSERT_TRUE(m.run(pty.read_output())) << m.error();
  EXPECT_FALSE(m.alternate());
  EXPECT_TRUE(m.autowrap());
  EXPECT_TRUE(m.cursor_visible());
  EXPECT_FALSE(m.in_sync());
  // A second give back must write nothing, so no further bytes reach the master.
  pc::term::tty_give_back();  // a second time: nothing happens
  EXPECT_EQ(pty.read_output(10), "");
}

TEST(Tty, HandlersReportResizesAndAreRemovedAgain) {
  PtyPair pty(80, 25);
  ASSERT_TRUE(pty.ok());
  struct sigaction before_int {
  }, before_winch{}, during{}, after_int{}, after_winch{};
  sigaction(SIGINT, nullptr, &before_int);
  sigaction(SIGWINCH, nullptr, &before_winch);
  // SIGHUP is ignored before the take, so the test can see that the take leaves an ignored SIGHUP
  // ignored.
  signal(SIGHUP, SIG_IGN);  // as under nohup
  std::string error;
  ASSERT_TRUE(pc::term::tty_take(pty.slave, pty.slave, true, error)) << error;
  sigaction(SIGINT, nullptr, &during);
  EXPECT_NE(during.sa_handler, before_int.sa_handler);
  sigaction(SIGHUP, nullptr, &during);
  EXPECT_EQ(during.sa_handler, SIG_IGN) << "an ignored SIGHUP stays ignored";

  // raise delivers SIGWINCH before returning; its handler must make the event descriptor readable.
  raise(SIGWINCH);
  pollfd p{pc::term::tty_event_fd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 1000), 1) << "the self-pipe wakes a waiting poll";
  // tty_take_events hands back the flags gathered so far and clears them, so the second call sees
  // 0.
  EXPECT_EQ(pc::term::tty_take_events(), pc::term::TTY_RESIZED);
  EXPECT_EQ(pc::term::tty_take_events(), 0u);

  pc::term::tty_give_back();
  // Puts SIGHUP back to default because this test set it to ignored.
  signal(SIGHUP, SIG_DFL);
  sigaction(SIGINT, nullptr, &after_int);
  sigaction(SIGWINCH, nullptr, &after_winch);
  EXPECT_EQ(after_int.sa_handler, before_int.sa_handler);
  EXPECT_EQ(after_winch.sa_handler, before_winch.sa_handler);
  EXPECT_EQ(pc::term::tty_event_fd(), -1);
}

// Each signal runs in a forked child with its own pty, so the signal can end that process without
// ending the test runner.
TEST(Tty, EverySignalThatEndsTheProgramGivesTheTerminalBackFirst) {
  const struct {
    const char* name;
    int sig;
    bool dies_by_it;  // a sanitizer may catch the faults itself and end with a status instead
  } cases[] = {
      {"SIGINT", SIGINT, true},   {"SIGTERM", SIGTERM, true},  {"SIGHUP", SIGHUP, true},
      {"SIGQUIT", SIGQUIT, true}, {"SIGSEGV", SIGSEGV, false}, {"SIGBUS", SIGBUS, false},
      {"SIGFPE", SIGFPE, false},  {"SIGILL", SIGILL, false},   {"SIGABRT", SIGABRT, false}};
  for (const auto& k : cases) {
    PtyPair pty(80, 25);
    ASSERT_TRUE(pty.ok());
    termios before{};
    tcgetattr(pty.slave, &before);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Core dumps are turned off so the fault signals leave no core files.
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      int quiet = open("/dev/null", O_WRONLY);  // a sanitizer reports the faults it sees
      if (quiet >= 0) dup2(quiet, 2);
      std::string error;
      // Exit 3 means the take failed; exit 4 means the handler returned instead of letting the
      // signal end the child.
      if (!pc::term::tty_take(pty.slave, pty.slave, true, error)) _exit(3);
      raise(k.sig);
      _exit(4);  // not reached when the handler lets the signal end the process
    }
    std::string out;
    int status = 0;
    // Drains the master while polling the child with WNOHANG, collecting the bytes written at the
    // take and after the signal; the read after the loop picks up any that remain.
    for (;;) {
      out += pty.read_output(20);
      if (waitpid(child, &status, WNOHANG) == child) break;
    }
    out += pty.read_output(20);
    if (k.dies_by_it) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == k.sig)
          << k.name << " status " << status;
    } else {
      // A fault may end the child any way except a clean exit or exit 4.
      EXPECT_FALSE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 4))
          << k.name << " status " << status;
    }
    termios after{};
    tcgetattr(pty.slave, &after);
    EXPECT_TRUE(same_modes(before, after)) << k.name;
    // ESC[?1049l leaves the alternate screen; it must be among the bytes the dying child wrote.
    ASSERT_NE(out.find("\x1b[?1049l"), std::string::npos) << k.name;
    ScreenModel m(80, 25);
    ASSERT_TRUE(m.run(out)) << k.name << ": " << m.error();
    EXPECT_FALSE(m.alternate()) << k.name;
    EXPECT_TRUE(m.cursor_visible()) << k.name;
    EXPECT_TRUE(m.autowrap()) << k.name;
  }
}

TEST(Tty, WriteAllGoesOnThroughAFullNonBlockingDescriptor) {
  int fds[2];
  // The pipe is non-blocking and 1 MiB is more than a Linux pipe holds, so writes hit EAGAIN and
  // write_all must wait and go on.
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  std::string data(1 << 20, 'x');
  // A letter every 997 bytes makes a dropped, repeated or reordered chunk change the content.
  for (size_t i = 0; i < data.size(); i += 997) data[i] = static_cast<char>('a' + i % 26);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    while (got.size() < data.size()) {
      pollfd p{fds[0], POLLIN, 0};
      poll(&p, 1, 1000);
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
  });
  EXPECT_TRUE(pc::term::write_all(fds[1], data.data(), data.size()));
  reader.join();
  EXPECT_TRUE(got == data);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
