// The programs under the conditions of real use: a terminal that takes its output slowly (a
// poor ssh link, a serial console), an idle menu left alone for a while, a key typed at the
// exit panel that belongs to the shell, and light terminals that must show no black bands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

#include "programs.h"
#include "tmux_pane.h"

namespace {

using namespace hostile;
using Clock = std::chrono::steady_clock;

const std::string art_dir = PROJECT_ROOT "/examples/art";

// How often a process and its threads have gone to sleep and woken up so far.
long wakeups(pid_t pid) {
  long total = 0;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  while (dirent* e = dir ? readdir(dir) : nullptr) {
    if (e->d_name[0] == '.') continue;
    std::string status = read_file(tasks + "/" + e->d_name + "/status");
    size_t at = status.find("voluntary_ctxt_switches:");
    if (at != std::string::npos && (at == 0 || status[at - 1] == '\n'))
      total += std::atol(status.c_str() + at + 24);
  }
  if (dir) closedir(dir);
  return total;
}

// The viewer in a pseudo-terminal of its own, 100x30, as its controlling terminal; the test
// plays the terminal on the master side.
class PtyProgram {
 public:
  PtyProgram(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::string>& env_extra) {
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave_, &modes_before_);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      if (kv.rfind("DISPLAY=", 0) == 0 || kv.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
          kv.rfind("TERM=", 0) == 0 || kv.rfind("COLORTERM=", 0) == 0)
        continue;
      env.push_back(kv);
    }
    env.insert(env.end(), env_extra.begin(), env_extra.end());
    std::vector<char*> envp, args;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);
    started_ = Clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyProgram() {
    if (pid_ > 0 && !ended()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool ok() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  double seconds() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

  // Takes up to `limit` bytes of output (the terminal reading); returns how many it took.
  size_t take_output(size_t limit) {
    size_t taken = 0;
    char buf[4096];
    while (taken < limit) {
      ssize_t n = read(master_, buf, std::min(sizeof buf, limit - taken));
      if (n <= 0) break;
      output_.append(buf, static_cast<size_t>(n));
      taken += static_cast<size_t>(n);
    }
    return taken;
  }
  void type(const std::string& bytes) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    (void)n;
  }
  // Whether the program has ended; its end time and status are kept.
  bool ended() {
    if (ended_ < 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = seconds();
        status_ = status;
      }
    }
    return ended_ >= 0;
  }
  double end_seconds() const { return ended_; }
  int status() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  const std::string& output() const { return output_; }
  // Input typed that nobody has read.
  std::string unread_input() {
    std::string s;
    int n = 0;
    if (ioctl(slave_, FIONREAD, &n) != 0 || n <= 0) return s;
    int flags = fcntl(slave_, F_GETFL);
    fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
    char buf[256];
    ssize_t got = read(slave_, buf, sizeof buf);
    if (got > 0) s.assign(buf, static_cast<size_t>(got));
    fcntl(slave_, F_SETFL, flags);
    return s;
  }
  bool modes_as_before() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_iflag == modes_before_.c_iflag && now.c_oflag == modes_before_.c_oflag &&
           now.c_cflag == modes_before_.c_cflag && now.c_lflag == modes_before_.c_lflag &&
           std::memcmp(now.c_cc, modes_before_.c_cc, sizeof now.c_cc) == 0;
  }

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  Clock::time_point started_;
  double ended_ = -1;
  int status_ = 0;
  termios modes_before_{};
  std::string output_;
};

std::vector<std::string> viewer_in_truecolor() {
  return {"TERM=xterm-256color", "COLORTERM=truecolor"};
}

// The terminal modes that the output leaves set: for each private mode the program uses, the
// last h or l written.
std::string final_modes(const std::string& out) {
  std::string modes;
  for (const char* mode : {"?25", "?7", "?1049", "?2026"}) {
    std::string set = std::string("\x1b[") + mode;
    size_t h = out.rfind(set + "h"), l = out.rfind(set + "l");
    modes += std::string(mode) + (l != std::string::npos && (h == std::string::npos || l > h) ? "l "
                                  : h != std::string::npos                                    ? "h "
                                                           : "- ");
  }
  return modes;
}

// Esc at 1.5 s, a key 3 s later at the exit panel: the end comes as soon on a terminal that
// takes 10 KB a second as on one that takes everything at once, the terminal is given back the
// same way, and the key stays for the shell.
TEST(SlowTerminal, EscAndAKeyAtTheExitPanelEndTheProgramAsOnAFastTerminal) {
  ASSERT_EQ(access(viewer_path.c_str(), X_OK), 0) << "build the viewer first";
  struct Run {
    Run(const char* n, size_t rate) : name(n), bytes_per_second(rate) {}
    const char* name;
    size_t bytes_per_second;  // 0: all at once
    double end = -1;
    int status = -1;
    std::string output, left_for_shell;
    bool modes_back = false;
  } runs[] = {{"fast terminal", 0}, {"10 KB/s terminal", 10'000}};
  // Both at the same time, so that they share whatever load the machine has.
  std::vector<std::thread> terminals;
  for (Run& run : runs)
    terminals.emplace_back([&run] {
      PtyProgram p({viewer_path}, art_dir, viewer_in_truecolor());
      if (!p.ok()) return;
      size_t taken = 0;
      double esc_at = -1;
      while (!p.ended() && p.seconds() < 60) {
        double t = p.seconds();
        if (esc_at < 0 && t >= 1.5) {
          p.type("\x1b");
          esc_at = t;
        } else if (esc_at >= 0 && esc_at < 1e9 && t >= esc_at + 3.0) {
          p.type("q");
          esc_at = 1e9;
        }
        size_t room = run.bytes_per_second ? static_cast<size_t>(t * run.bytes_per_second) - taken
                                           : size_t{1} << 20;
        taken += p.take_output(room);
        std::this_thread::sleep_for(std::chrono::milliseconds(run.bytes_per_second ? 10 : 2));
      }
      run.end = p.end_seconds();
      run.status = p.status();
      // The terminal catches up with what it has not taken yet.
      for (int quiet = 0; quiet < 20;) {
        quiet = p.take_output(size_t{1} << 20) ? 0 : quiet + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      run.output = p.output();
      run.left_for_shell = p.unread_input();
      run.modes_back = p.modes_as_before();
    });
  for (auto& t : terminals) t.join();

  const Run &fast = runs[0], &slow = runs[1];
  for (const Run& run : runs) {
    ASSERT_GT(run.end, 0) << run.name << ": did not end";
    EXPECT_EQ(run.status, 1) << run.name;
    EXPECT_EQ(run.left_for_shell, "q") << run.name << ": the key for the shell";
    EXPECT_TRUE(run.modes_back) << run.name << ": the terminal modes";
    EXPECT_EQ(final_modes(run.output), "?25h ?7h ?1049l ?2026l ") << run.name;
    size_t leave = run.output.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << run.name;
    EXPECT_EQ(run.output.substr(leave + 8), "") << run.name << ": the normal screen";
  }
  EXPECT_LE(slow.end, fast.end + 0.5) << "fast terminal: " << fast.end << " s";
}

// Esc and a key typed 10 ms after it (type-ahead, keys bunched by ssh) are two keys: the Esc
// starts the exit, the key ends its panel, as if they had come a second apart. Taken together as
// Alt and the key, they did nothing.
TEST(TypeAhead, EscThenAKeyTenMillisecondsLaterStartsTheExit) {
  ASSERT_EQ(access(viewer_path.c_str(), X_OK), 0) << "build the viewer first";
  PtyProgram p({viewer_path}, art_dir, viewer_in_truecolor());
  ASSERT_TRUE(p.ok());
  double esc_at = -1;
  while (!p.ended() && p.seconds() < 30) {
    if (esc_at < 0 && p.seconds() >= 1.5) {
      p.type("\x1b");
      esc_at = p.seconds();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      p.type("x");
    }
    p.take_output(size_t{1} << 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(p.ended()) << "the exit never started";
  EXPECT_EQ(p.status(), 1);
  // The fades and the slide take about 1.7 s.
  EXPECT_LT(p.end_seconds() - esc_at, 4.0);
  EXPECT_TRUE(p.modes_as_before());
}

// In a locale that is not UTF-8 (LANG=C) every byte the viewer sends is ASCII: the menu's frames
// and lines through the DEC special graphics set, which the way back leaves again.
TEST(Locale, ACLocaleGetsOnlyAsciiAndDecGraphics) {
  ASSERT_EQ(access(viewer_path.c_str(), X_OK), 0) << "build the viewer first";
  std::vector<std::string> env = viewer_in_truecolor();
  env.push_back("LC_ALL=C");
  PtyProgram p({viewer_path}, art_dir, env);
  ASSERT_TRUE(p.ok());
  double esc_at = -1;
  while (!p.ended() && p.seconds() < 30) {
    if (esc_at < 0 && p.seconds() >= 1.5) {
      p.type("\x1b");
      esc_at = p.seconds();
    } else if (esc_at > 0 && esc_at < 1e9 && p.seconds() >= esc_at + 2.5) {
      p.type("q");
      esc_at = 1e9;
    }
    p.take_output(size_t{1} << 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(p.ended());
  p.take_output(size_t{1} << 20);
  const std::string& out = p.output();
  size_t high = 0;
  for (char c : out) high += static_cast<unsigned char>(c) >= 0x80;
  EXPECT_EQ(high, 0u) << "bytes above 127";
  EXPECT_NE(out.find("\x1b(0"), std::string::npos) << "line drawing through DEC graphics";
  size_t leave = out.rfind("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(out.rfind("\x1b(B"), leave) << "the ASCII set back before the normal screen";
  EXPECT_GT(out.rfind("\x1b(B"), out.rfind("\x1b(0"));
}

// Left alone at the menu, the viewer sleeps: in a terminal it does not wake once a second on
// average; in a window where nothing blinks, at most five times a second.
TEST(IdleProgram, TheMenuSleepsUntilAKeyComes) {
  ASSERT_EQ(access(viewer_path.c_str(), X_OK), 0) << "build the viewer first";
  constexpr int SECONDS = 10;
  struct Case {
    Case(const char* n, std::vector<std::string> a, std::vector<std::string> e, long m)
        : name(n), argv(std::move(a)), env(std::move(e)), most(m) {}
    const char* name;
    std::vector<std::string> argv, env;
    long most;
    long woken = -1;
  };
  std::vector<Case> cases;
  cases.emplace_back("terminal", std::vector<std::string>{viewer_path}, viewer_in_truecolor(),
                     SECONDS);
  // A build without the window has only the terminal to measure.
  if (WITH_WINDOW)
    cases.emplace_back("window", std::vector<std::string>{viewer_path, "--window"},
                       std::vector<std::string>{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                       5 * SECONDS);
  std::vector<std::thread> runs;
  for (Case& c : cases)
    runs.emplace_back([&c] {
      PtyProgram p(c.argv, art_dir, c.env);
      if (!p.ok()) return;
      // The terminal reads everything. The menu rises within half a second (longer in a
      // sanitized build): the count starts once a second has passed as quietly as the goal
      // asks, or after 20 s.
      auto pass = [&](double seconds) {
        double until = p.seconds() + seconds;
        while (p.seconds() < until && !p.ended()) {
          p.take_output(size_t{1} << 20);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      };
      pass(1);
      for (long last = wakeups(p.pid()); p.seconds() < 20 && !p.ended();) {
        pass(1);
        long now = wakeups(p.pid());
        if (now - last <= c.most / SECONDS) break;
        last = now;
      }
      if (p.ended()) return;
      long before = wakeups(p.pid());
      pass(SECONDS);
      if (!p.ended()) c.woken = wakeups(p.pid()) - before;
    });
  for (auto& t : runs) t.join();
  for (const Case& c : cases) {
    ASSERT_GE(c.woken, 0) << c.name << ": the viewer did not stay at its menu";
    EXPECT_LE(c.woken, c.most) << c.name << ": wakeups in " << SECONDS << " s at the idle menu";
  }
}

class TmuxConditions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(access(viewer_path.c_str(), X_OK), 0) << "build the viewer first";
    ASSERT_EQ(access(loader_path.c_str(), X_OK), 0) << "build the loader first";
  }
  // Runs `command` in the pane and waits until the program called `comm` has ended.
  static bool ended(TmuxPane& t, const std::string& comm) {
    return wait_for([&] { return t.child(comm) == 0 && !t.alternate_screen(); }, 10000);
  }
};

// The key that ends the exit panel is not read: once the viewer has ended it is on the shell's
// command line, as it was on DOS.
TEST_F(TmuxConditions, TheKeyThatEndsTheExitPanelReachesTheShell) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir / "one.ans", art_file("piece", "One")));
  std::string exit_panel = headless_text(dir.path(), "Escape");
  TmuxPane t(80, 25, dir.path());
  ASSERT_TRUE(t.started());
  t.line(quote(viewer_path));
  ASSERT_TRUE(wait_for([&] { return t.alternate_screen(); }));
  ASSERT_TRUE(wait_for([&] { return t.child("viewer") != 0; }));
  t.keys("Escape");
  ASSERT_TRUE(wait_for([&] { return t.screen() == exit_panel; })) << t.screen();
  t.keys("q");
  ASSERT_TRUE(ended(t, "viewer"));
  // The line now begins with the q: complete it to an assignment and show the variable.
  t.line("=kept; echo \"[$q]\"");
  EXPECT_TRUE(t.wait_for_text("[kept]")) << t.screen();
}

// The loader's missing-tune case leaves the menu, the letter and one empty line; the shell's
// prompt comes below that line.
TEST_F(TmuxConditions, TheLoadersEmptyLineStaysAfterTheEnd) {
  ScratchDir dir;  // no tune in it
  TmuxPane t(80, 25, dir.path());
  ASSERT_TRUE(t.started());
  t.line("SDL_AUDIODRIVER=dummy " + quote(loader_path));
  ASSERT_TRUE(t.wait_for_text("Select an output device :")) << t.screen();
  t.keys("a");
  ASSERT_TRUE(ended(t, "loader"));
  ASSERT_TRUE(t.wait_for_text("Select an output device : a\n\n$")) << t.screen();
}

// After the loader, its dark grey credit lines carry no black background: in a light terminal
// they show on the terminal's own background, with no black bands.
TEST_F(TmuxConditions, TheCreditLinesLeaveNoBlackBands) {
  ScratchDir dir;
  std::string tune = read_file(PROJECT_ROOT "/examples/loopsong.mod");
  ASSERT_FALSE(tune.empty());
  ASSERT_TRUE(write_file(dir / "loopsong.mod", tune));
  for (const char* depth : {"truecolor", "256", "16"}) {
    TmuxPane t(80, 25, dir.path());
    ASSERT_TRUE(t.started()) << depth;
    t.line(std::string("SDL_AUDIODRIVER=dummy VIEWER_COLOR=") + depth + " " + quote(loader_path));
    ASSERT_TRUE(t.wait_for_text("Select an output device :")) << depth << ":\n" << t.screen();
    t.keys("a");
    ASSERT_TRUE(wait_for([&] { return t.screen().find("Select") == std::string::npos; })) << depth;
    t.keys("Space");
    ASSERT_TRUE(ended(t, "loader")) << depth;
    ASSERT_TRUE(t.wait_for_text("Pure ANSI in 1994")) << depth << ":\n" << t.screen();
    std::string colours = t.screen_with_attributes();
    size_t first = colours.find("This intro was coded");
    size_t second = colours.find("Pure ANSI in 1994");
    ASSERT_NE(first, std::string::npos) << depth;
    size_t from = colours.rfind('\n', first);
    size_t to = colours.find('\n', second);
    std::string lines = colours.substr(from == std::string::npos ? 0 : from, to - from);
    // Any background in those lines would be black: 40, 48;5;0/16, 48;2;0;0;0.
    for (const char* black :
         {"[40m", ";40m", "[40;", ";40;", "48;5;16", "48;5;0m", "48;5;0;", "48;2;0;0;0"})
      EXPECT_EQ(lines.find(black), std::string::npos) << depth << ": " << black << " in\n" << lines;
    // Dark grey: the bright black of 16 colours, or a colour of the palette or 24-bit.
    EXPECT_TRUE(lines.find("90") != std::string::npos || lines.find("38;") != std::string::npos)
        << depth << ": the lines are not dark grey\n"
        << lines;
  }
}

// While the viewer runs in a terminal larger than its screen, the margin around the 80x25
// screen is black, as a monitor's border was, whatever the terminal's own background.
TEST_F(TmuxConditions, TheMarginAroundTheScreenIsTheBorderColour) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir / "one.ans", art_file("piece", "One")));
  TmuxPane t(100, 30, dir.path());
  ASSERT_TRUE(t.started());
  t.line("VIEWER_COLOR=256 " + quote(viewer_path));
  std::string menu = headless_text(dir.path(), "");
  ASSERT_TRUE(wait_for([&] { return t.alternate_screen(); }));
  // Risen: the menu's top row in the screen's third row, after ten columns of margin.
  std::string top_line = std::string(10, ' ') + menu.substr(0, menu.find('\n'));
  ASSERT_TRUE(wait_for([&] {
    std::string screen = t.screen() + "\n";
    size_t third = screen.find('\n', screen.find('\n') + 1) + 1;
    return screen.substr(third, screen.find('\n', third) - third) == top_line;
  })) << t.screen();
  // The screen's first row begins after ten columns of margin, black (palette entry 16). (A
  // capture leaves out rows that hold nothing but a background, as the two above it do.)
  std::string colours = t.screen_with_attributes();
  size_t row = colours.find_first_not_of('\n');
  ASSERT_NE(row, std::string::npos);
  const std::string margin = "\x1b[48;5;16m" + std::string(10, ' ');
  EXPECT_EQ(colours.substr(row, margin.size()), margin) << colours;
  std::string at_menu = t.screen();
  t.keys("Escape");
  ASSERT_TRUE(wait_for([&] { return t.screen() != at_menu; })) << "the exit did not begin";
  t.keys("q");
  ASSERT_TRUE(ended(t, "viewer"));
  // Given back: the shell's next output is on the terminal's own colours. (The q that ended
  // the exit panel begins the shell's line.)
  ASSERT_TRUE(t.shell("=x; echo plain"));
  std::string after = t.screen_with_attributes();
  size_t plain = after.rfind("plain");
  ASSERT_NE(plain, std::string::npos);
  size_t line = after.rfind('\n', plain);
  EXPECT_EQ(after.substr(line + 1, plain - line - 1), "") << after;
}

}  // namespace
