// End to end in tmux: the demonstration program in a real terminal, run from a job-control
// shell; what tmux shows, and the terminal after every way out.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/backends/terminal/colour.h"
#include "platform/pc/video.h"
#include "testkit/scratch_dir.h"

namespace {

// BUILD_ROOT is a string-literal macro joined to the rest at compile time; SetUp checks that the
// result is an executable file before any test uses it.
const std::string demo = BUILD_ROOT "/tools/terminal-demo/terminal-demo";

// Wraps a string for the shell in single quotes; each embedded quote closes the quoting, adds an
// escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The command goes through popen, so a shell runs it; stderr is dropped and only stdout is read,
// in 4096-byte chunks until end of file. The exit status is ignored, and if popen fails the result
// is an empty string.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// tmux -V prints its version on stdout, so empty output means tmux could not be run.
bool have_tmux() { return !run("tmux -V").empty(); }

// A file that cannot be opened or is empty gives an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One tmux server of its own, one window with a job-control shell in it.
class Tmux {
 public:
  // The directory name joins the pid and a per-process counter, so the instances created one after
  // another in a loop each get their own socket and never share a server. With -S, tmux uses that
  // socket instead of the user's default server, and -f /dev/null skips any configuration file.
  Tmux(int cols, int rows) {
    static int counter = 0;
    dir_ = testkit::temp_dir() + "/tdemo-" + std::to_string(getpid()) + "-" +
           std::to_string(counter++);
    run("mkdir -p " + quote(dir_));
    socket_ = dir_ + "/s";
    std::string shell = access("/bin/dash", X_OK) == 0 ? "/bin/dash" : "/bin/sh";
    // A shell that leaves the terminal modes alone, so that what the program leaves behind shows.
    tmux("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
         " " + quote("env PS1='$ ' " + shell + " -i"));
    // With the status line off, the pane fills every row of the window, so the captured screen has
    // exactly the rows given.
    tmux("set-option -g status off");
    wait_for_text("$");  // typed before the prompt, a command's output would share its line
  }
  // Killing the server also ends the pane's shell and any program still running in it. Only then
  // is the directory and its socket removed.
  ~Tmux() {
    tmux("kill-server");
    run("rm -rf " + quote(dir_));
  }

  std::string tmux(const std::string& args) {
    return run("tmux -S " + quote(socket_) + " " + args);
  }
  std::string screen() { return tmux("capture-pane -p"); }
  std::string screen_with_colours() { return tmux("capture-pane -p -e"); }
  // display-message -p prints the expanded format followed by a newline; the newlines are stripped
  // so the result can be compared with values such as "1".
  std::string show(const std::string& format) {
    std::string s = tmux("display-message -p " + quote(format));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // The argument is passed unquoted, so it may hold tmux key names such as C-c. line instead sends
  // the text literally with -l, then Enter as a second tmux command; the escaped semicolon reaches
  // tmux as its command separator.
  void keys(const std::string& keys) { tmux("send-keys " + keys); }
  void line(const std::string& text) {
    tmux("send-keys -l " + quote(text) + " \\; send-keys Enter");
  }
  const std::string& dir() const { return dir_; }

  // Polls until `done` holds; false after `timeout_ms`.
  bool wait_for(const std::function<bool()>& done, int timeout_ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    return done();
  }
  bool wait_for_text(const std::string& text, int timeout_ms = 5000) {
    return wait_for([&] { return screen().find(text) != std::string::npos; }, timeout_ms);
  }

  // Runs a shell command line and waits until it has finished.
  bool shell(const std::string& command) {
    std::string mark = "done-" + std::to_string(++marks_);
    line(command + "; echo " + mark.substr(0, 5) + "''" + mark.substr(5));
    return wait_for_text("\n" + mark);
  }

  // Saves `stty -a` of the pane into a file and returns it.
  std::string stty() {
    std::string file = dir_ + "/stty-" + std::to_string(++marks_);
    if (!shell("stty -a > " + quote(file))) return "(the shell did not answer)";
    return read_file(file);
  }

  // Starts the demonstration and waits for its first screen.
  bool start_demo(const std::string& colour = "truecolor") {
    line("VIEWER_COLOR=" + colour + " " + quote(demo));
    return wait_for_text("terminal-demo: the emulated PC");
  }

  // The process id of the demonstration (a child of the pane's shell), or 0.
  pid_t demo_pid() {
    pid_t shell_pid = static_cast<pid_t>(std::atoi(show("#{pane_pid}").c_str()));
    DIR* proc = opendir("/proc");
    pid_t found = 0;
    while (dirent* e = proc ? readdir(proc) : nullptr) {
      std::string stat = read_file(std::string("/proc/") + e->d_name + "/stat");
      size_t close = stat.rfind(')');
      if (close == std::string::npos || stat.find("(terminal-demo)") == std::string::npos) continue;
      int ppid = 0;
      char state = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == shell_pid)
        found = static_cast<pid_t>(std::atoi(e->d_name));
    }
    if (proc) closedir(proc);
    return found;
  }

 private:
  std::string dir_, socket_;
  int marks_ = 0;
};

// Maps a VGA colour index through attr_palette to its entry in the default DAC table, then to RGB,
// and formats the 24-bit foreground SGR parameters as tmux's capture -e reports them.
std::string rgb_sgr(int vga_colour) {
  pc::term::Rgb c = pc::term::dac_rgb(text_default_dac()[attr_palette[vga_colour]]);
  return "38;2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b);
}

// Returns the whole line holding the first occurrence of `text`, or an empty string when it is
// absent. On a last line without a newline, find gives npos, and substr takes the rest of the
// screen.
std::string line_with(const std::string& screen, const std::string& text) {
  size_t at = screen.find(text);
  if (at == std::string::npos) return "";
  size_t start = screen.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  return screen.substr(start, screen.find('\n', at) - start);
}

class TerminalDemo : public ::testing::Test {
 protected:
  // TERM is set in this process's environment, which every tmux and shell command started by run
  // inherits.
  void SetUp() override {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(access(demo.c_str(), X_OK), 0) << "build terminal-demo first: " << demo;
    setenv("TERM", "xterm-256color", 1);
  }
};

TEST_F(TerminalDemo, ShowsGlyphsColoursCursorAndDecodedKeys) {
  Tmux t(100, 30);
  ASSERT_TRUE(t.start_demo());
  EXPECT_EQ(t.show("#{alternate_on}"), "1");
  std::string screen = t.screen();
  // Centred: 80x25 in 100x30 starts at column 11, row 3.
  std::string title = line_with(screen, "terminal-demo: the emulated PC");
  EXPECT_EQ(title.find(" terminal-demo"), 10u) << title;
  EXPECT_NE(line_with(screen, "0_").find("☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼"), std::string::npos);
  EXPECT_NE(line_with(screen, "1_").find("► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼"), std::string::npos);
  EXPECT_NE(line_with(screen, "7_").find("~ ⌂"), std::string::npos);
  EXPECT_NE(line_with(screen, "B_").find("░ ▒ ▓ │"), std::string::npos);
  EXPECT_NE(line_with(screen, "F_").find("≡ ± ≥ ≤"), std::string::npos);

  std::string colours = t.screen_with_colours();
  const char* names[16] = {" 0 black",     " 1 blue",          " 2 green",       " 3 cyan",
                           " 4 red",       " 5 magenta",       " 6 brown",       " 7 light grey",
                           " 8 dark grey", " 9 light blue",    "10 light green", "11 light cyan",
                           "12 light red", "13 light magenta", "14 yellow",      "15 white"};
  // Colour 0 is not checked; colours 1 to 15 must each show their 24-bit foreground on their named
  // line.
  for (int i = 1; i < 16; ++i)
    EXPECT_NE(line_with(colours, names[i]).find(rgb_sgr(i)), std::string::npos) << names[i];
  std::string blink = line_with(colours, "blinking");
  // Matches an SGR sequence with 5 among its parameters in any position, such as ESC[5m or
  // ESC[1;5;31m.
  EXPECT_TRUE(std::regex_search(blink, std::regex("\x1b\\[([0-9]+;)*5(;[0-9]+)*m"))) << blink;

  EXPECT_EQ(t.show("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 79 26");

  const struct {
    const char* key;
    const char* shows;
  } keys[] = {
      {"F1", "0x3B00 F1"},         {"S-F1", "0x5400 Shift+F1"},    {"C-F1", "0x5E00 Ctrl+F1"},
      {"M-F1", "0x6800 Alt+F1"},   {"C-Up", "0x8D00 Ctrl+Up"},     {"F11", "0x8500 F11"},
      {"M-3", "0x3D00 F3"},        {"Escape", "0x011B Esc"},       {"BTab", "0x0F00 Shift+Tab"},
      {"PageDown", "0x5100 PgDn"}, {"BSpace", "0x0E08 Backspace"}, {"Enter", "0x1C0D Enter"},
      {"a", "0x1E61 a"},           {"C-a", "0x1E01 Ctrl+"}};
  // Each expected text is the key word shown in hex followed by its name. For C-a, only the prefix
  // "Ctrl+" is matched.
  for (const auto& k : keys) {
    t.keys(k.key);
    EXPECT_TRUE(t.wait_for_text(std::string("Last key: ") + k.shows, 2000)) << k.key << ":\n"
                                                                            << t.screen();
  }

  // The mode-13h picture: half blocks; any key brings the text back.
  t.keys("v");
  EXPECT_TRUE(t.wait_for_text("▀▀▀▀▀▀▀▀")) << t.screen();
  t.keys("z");
  EXPECT_TRUE(t.wait_for_text("Last key: 0x2C7A z")) << t.screen();

  t.keys("x");
  // Quitting must leave the alternate screen and make the cursor visible again.
  EXPECT_TRUE(t.wait_for([&] { return t.show("#{alternate_on}") == "0"; }));
  EXPECT_EQ(t.show("#{cursor_flag}"), "1");
}

TEST_F(TerminalDemo, NoticeWhenTooSmallAndThePictureBackWhenLargeEnough) {
  Tmux t(100, 30);
  ASSERT_TRUE(t.start_demo());
  // 60x20 is smaller than the 80x25 picture, so a notice naming both sizes is expected instead.
  t.tmux("resize-window -x 60 -y 20");
  EXPECT_TRUE(t.wait_for([&] {
    std::string s = t.screen();
    return s.find("80 x 25") != std::string::npos && s.find("60 x 20") != std::string::npos;
  })) << t.screen();
  t.tmux("resize-window -x 90 -y 26");
  EXPECT_TRUE(t.wait_for_text("terminal-demo: the emulated PC")) << t.screen();
  // At 90 columns the offset is (90 − 80) / 2 = 5.
  EXPECT_EQ(line_with(t.screen(), "terminal-demo: the emulated PC").find(" terminal-demo"), 5u);
  // 80x50 needs 50 rows.
  t.keys("l");
  EXPECT_TRUE(t.wait_for_text("80 x 50")) << t.screen();
  t.tmux("resize-window -x 80 -y 50");
  EXPECT_TRUE(t.wait_for_text("This is the 80x50 mode")) << t.screen();
  t.keys("x");
}

TEST_F(TerminalDemo, EveryWayOutGivesTheTerminalBackIntact) {
  struct Case {
    const char* name;
    std::function<void(Tmux&)> end;
  } cases[] = {
      {"SIGTERM", [](Tmux& t) { kill(t.demo_pid(), SIGTERM); }},
      {"Ctrl-C", [](Tmux& t) { t.keys("C-c"); }},
      {"Ctrl-\\ (SIGQUIT)", [](Tmux& t) { t.keys("C-\\\\"); }},
      {"SIGHUP", [](Tmux& t) { kill(t.demo_pid(), SIGHUP); }},
      {"x: the program's own end", [](Tmux& t) { t.keys("x"); }},
  };
  // Each way out gets a fresh server and shell, so a failure in one case cannot carry over into
  // the next.
  for (const auto& k : cases) {
    Tmux t(100, 30);
    // This turns off core dumps for the shell and its children, so the SIGQUIT case leaves no core
    // file behind.
    ASSERT_TRUE(t.shell("ulimit -c 0")) << k.name << ":\n" << t.screen();
    std::string before = t.stty();
    ASSERT_TRUE(t.start_demo()) << k.name;
    ASSERT_NE(t.demo_pid(), 0) << k.name;
    k.end(t);
    // The test waits for both the process to be gone and the alternate screen to be off; checking
    // stty earlier could catch the modes before they are put back.
    EXPECT_TRUE(t.wait_for([&] { return t.demo_pid() == 0 && t.show("#{alternate_on}") == "0"; }))
        << k.name;
    EXPECT_EQ(t.show("#{cursor_flag}"), "1") << k.name;
    EXPECT_EQ(t.stty(), before) << k.name;
    // The user's own screen is back: the command line that started the program shows.
    EXPECT_NE(t.screen().find("VIEWER_COLOR=truecolor"), std::string::npos) << k.name << ":\n"
                                                                            << t.screen();
  }
}

TEST_F(TerminalDemo, StopAndContinue) {
  Tmux t(100, 30);
  std::string before = t.stty();
  ASSERT_TRUE(t.start_demo());
  // In the job-control shell, Ctrl-Z stops the program. The program must restore the normal
  // screen, cursor and modes before it stops, and take them again on fg.
  t.keys("C-z");
  EXPECT_TRUE(t.wait_for([&] { return t.show("#{alternate_on}") == "0"; }));
  EXPECT_TRUE(t.wait_for_text("Stopped")) << t.screen();
  EXPECT_EQ(t.show("#{cursor_flag}"), "1");
  EXPECT_EQ(t.stty(), before);
  t.line("fg");
  EXPECT_TRUE(t.wait_for([&] {
    return t.show("#{alternate_on}") == "1" &&
           t.screen().find("terminal-demo: the emulated PC") != std::string::npos;
  })) << t.screen();
  // In raw mode again: a key is decoded, not echoed.
  t.keys("F2");
  EXPECT_TRUE(t.wait_for_text("Last key: 0x3C00 F2")) << t.screen();
  t.keys("x");
  // Wait for the process to be gone, not only the alternate screen: the terminal modes are put
  // back after it, and a line typed in between would be taken by the program.
  EXPECT_TRUE(t.wait_for([&] { return t.demo_pid() == 0 && t.show("#{alternate_on}") == "0"; }));
  EXPECT_EQ(t.stty(), before);
}

TEST_F(TerminalDemo, ClosingLinesStayAfterTheEnd) {
  // Each colour depth runs in its own server; q ends the program and leaves closing lines on the
  // normal screen.
  for (const char* depth : {"truecolor", "256", "16"}) {
    Tmux t(100, 30);
    ASSERT_TRUE(t.start_demo(depth)) << depth;
    t.keys("q");
    EXPECT_TRUE(t.wait_for([&] { return t.show("#{alternate_on}") == "0"; })) << depth;
    EXPECT_TRUE(t.wait_for_text("terminal-demo has ended.")) << depth << ":\n" << t.screen();
    std::string colours = t.screen_with_colours();
    std::string second = line_with(colours, "These two lines stay in the terminal.");
    // Light cyan at each depth: 24-bit, the palette entry, or the bright ANSI cyan.
    pc::term::Rgb cyan = pc::term::dac_rgb(text_default_dac()[attr_palette[11]]);
    // In truecolor mode the expected code is the 24-bit SGR; at 256 colours it is 38;5;n with n
    // from nearest_256; at 16 colours it is 96, the bright cyan foreground.
    std::string want = std::string(depth) == "truecolor" ? rgb_sgr(11)
                       : std::string(depth) == "256"
                           ? "38;5;" + std::to_string(pc::term::nearest_256(cyan))
                           : "96";
    EXPECT_NE(second.find(want), std::string::npos) << depth << ": " << second;
  }
}

}  // namespace
