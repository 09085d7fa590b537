// The real viewer in tmux, with the terminal misbehaving under it: resized to 40x10 and back,
// signalled, stopped and continued, closed, or not there at all. Each fault lands during one of
// the animations (the rising menu, the help slide, the paced replay, the exit fade); afterwards
// the screen is what the program meant to show, and once the program has ended the terminal is
// as it was: the same modes, the normal screen, the cursor on.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>

#include "programs.h"
#include "tmux_pane.h"

namespace {

using namespace hostile;

// The art file of the paced replay: 14 rows of 76 characters, so that at 28,800 BPS (a
// millisecond a character) the replay lasts about a second.
std::string replay_art() {
  std::string s;
  for (int row = 0; row < 14; ++row) {
    s += "\x1b[1;3" + std::to_string(1 + row % 7) + "m";
    for (int col = 0; col < 76; ++col) s += static_cast<char>('A' + (row + col) % 26);
    s += "\r\n";
  }
  return s + "\x1a";
}

// The long runs through every animation wait in real time, the same with or without
// sanitizers: the sanitized build leaves them to the other build, to keep the test time down.
const char* const LONG_RUN = "a long real-time run; the unsanitized build runs it";

class TerminalFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(access(viewer_path.c_str(), X_OK), 0) << "build the viewer first: " << viewer_path;
    ASSERT_TRUE(write_file(dir / "replay.ans", replay_art()));
    menu = headless_text(dir.path(), "");
    help = headless_text(dir.path(), "F1");
    fast_menu = headless_text(dir.path(), "F3");
    picture = headless_text(dir.path(), "F3,Enter", 24);
    exit_panel = headless_text(dir.path(), "F3,Escape");
  }

  // One animation of the viewer: how to get into it once the program runs (the fault comes
  // right after), whether it is still running, and how to see it through to the menu (or, for
  // the exit, to its key wait).
  struct Animation {
    const char* name;
    std::function<bool(TmuxPane&)> enter;
    std::function<bool(TmuxPane&)> finish;
  };

  std::vector<Animation> animations() {
    auto shows = [](TmuxPane& t, const std::string& screen) {
      return wait_for([&] { return t.screen() == screen; });
    };
    return {
        {"rise",
         [&](TmuxPane& t) {
           return wait_for([&] { return t.alternate_screen(); }) && t.screen() != menu;
         },
         [&](TmuxPane& t) { return shows(t, menu); }},
        {"help",
         [&](TmuxPane& t) {
           if (!shows(t, menu)) return false;
           t.keys("F1");
           return wait_for([&] { return t.screen() != menu; }) && t.screen() != help;
         },
         [&](TmuxPane& t) {
           if (!shows(t, help)) return false;
           t.keys("Space");
           return shows(t, menu);
         }},
        {"replay",
         [&](TmuxPane& t) {
           if (!shows(t, menu)) return false;
           t.keys("F3");
           if (!shows(t, fast_menu)) return false;
           t.keys("Enter");
           return wait_for([&] { return t.screen() != fast_menu; }) &&
                  first_rows(t.screen(), 24) != picture;
         },
         [&](TmuxPane& t) {
           if (!wait_for([&] { return first_rows(t.screen(), 24) == picture; })) return false;
           t.keys("Space");
           return shows(t, fast_menu);
         }},
        {"exit",
         [&](TmuxPane& t) {
           // From the start menu, or from the menu the replay left (at 28,800 BPS).
           if (!wait_for([&] { return t.screen() == menu || t.screen() == fast_menu; }))
             return false;
           if (t.screen() == menu) t.keys("F3");
           if (!shows(t, fast_menu)) return false;
           t.keys("Escape");
           if (!wait_for([&] { return t.screen() != fast_menu; })) return false;
           // The panels are drawn at once; the fade is in the colours, which change every
           // few milliseconds while it runs.
           std::string colours = t.screen_with_attributes();
           return wait_for([&] { return t.screen_with_attributes() != colours; }, 200);
         },
         [&](TmuxPane& t) { return shows(t, exit_panel); }},
    };
  }

  // Starts the viewer in the pane; `prefix` runs in the shell first.
  void launch(TmuxPane& t, const std::string& prefix = "") { t.line(prefix + quote(viewer_path)); }

  // The program has ended, with `status`, and left the terminal as it found it.
  void expect_terminal_given_back(TmuxPane& t, const std::string& modes, int status,
                                  const std::string& what) {
    EXPECT_TRUE(wait_for([&] { return t.child("viewer") == 0; }))
        << what << ": the program still runs";
    EXPECT_TRUE(wait_for([&] { return !t.alternate_screen(); }))
        << what << ": still on the alternate screen";
    EXPECT_TRUE(t.cursor_on()) << what << ": the cursor is off";
    std::string mark = "status=" + std::to_string(status);
    EXPECT_TRUE(t.shell("echo status=$?") && t.screen().find(mark) != std::string::npos)
        << what << ":\n"
        << t.screen();
    EXPECT_EQ(t.stty(), modes) << what;
  }

  ScratchDir dir;
  std::string menu, help, fast_menu, picture, exit_panel;
};

TEST_F(TerminalFaults, SignalsDuringEachAnimationEndTheProgramAndGiveTheTerminalBack) {
  if (sanitized_build) GTEST_SKIP() << LONG_RUN;
  TmuxPane t(80, 25, dir.path());
  ASSERT_TRUE(t.started());
  std::string modes = t.stty();
  const struct {
    const char* name;
    int signal;
    bool from_keyboard;  // typed as Ctrl-C in the terminal instead of sent with kill
  } faults[] = {
      {"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}, {"SIGINT (Ctrl-C)", SIGINT, true}};
  for (const Animation& a : animations()) {
    for (const auto& f : faults) {
      std::string what = std::string(f.name) + " during the " + a.name;
      launch(t);
      EXPECT_TRUE(a.enter(t)) << what << ": the animation was not running:\n" << t.screen();
      pid_t pid = t.child("viewer");
      ASSERT_NE(pid, 0) << what;
      if (f.from_keyboard)
        t.keys("C-c");
      else
        kill(pid, f.signal);
      expect_terminal_given_back(t, modes, 128 + f.signal, what);
    }
  }
}

TEST_F(TerminalFaults, StopAndContinueDuringEachAnimation) {
  if (sanitized_build) GTEST_SKIP() << LONG_RUN;
  TmuxPane t(80, 25, dir.path());
  ASSERT_TRUE(t.started());
  std::string modes = t.stty();
  launch(t);
  for (const Animation& a : animations()) {
    ASSERT_TRUE(a.enter(t)) << a.name << ": the animation was not running:\n" << t.screen();
    t.keys("C-z");
    // Stopped: the shell has the terminal back, as it was.
    EXPECT_TRUE(wait_for([&] {
      return !t.alternate_screen() && t.screen().find("Stopped") != std::string::npos;
    })) << a.name
        << ":\n"
        << t.screen();
    EXPECT_TRUE(t.cursor_on()) << a.name;
    EXPECT_EQ(t.stty(), modes) << a.name;
    t.line("fg");
    EXPECT_TRUE(wait_for([&] { return t.alternate_screen(); })) << a.name;
    // The animation goes on to its end, whole.
    EXPECT_TRUE(a.finish(t)) << a.name << ":\n" << t.screen();
  }
  t.keys("Space");  // on the exit panel
  expect_terminal_given_back(t, modes, 1, "after the stops");
}

TEST_F(TerminalFaults, ResizedSmallAndBackDuringEachAnimation) {
  if (sanitized_build) GTEST_SKIP() << LONG_RUN;
  TmuxPane t(80, 25, dir.path());
  ASSERT_TRUE(t.started());
  std::string modes = t.stty();
  launch(t);
  for (const Animation& a : animations()) {
    ASSERT_TRUE(a.enter(t)) << a.name << ": the animation was not running:\n" << t.screen();
    t.resize(40, 10);
    // Too small for the screen: a notice instead, within the 40 columns.
    EXPECT_TRUE(t.wait_for_text("40 x 10")) << a.name << ":\n" << t.screen();
    t.resize(80, 25);
    EXPECT_TRUE(a.finish(t)) << a.name << ":\n" << t.screen();
  }
  t.keys("Space");
  expect_terminal_given_back(t, modes, 1, "after the resizes");
}

// Closing the terminal (the tmux window with the pane) under the running program ends it
// within a few seconds, without spinning meanwhile; also when hangups are ignored, as under
// nohup, where only the dead terminal itself tells.
TEST_F(TerminalFaults, ClosingTheTerminalEndsTheProgramWithoutSpinning) {
  const struct {
    const char* name;
    const char* prefix;
  } cases[] = {{"hangup signal", ""}, {"hangups ignored", "trap '' HUP; "}};
  for (const auto& c : cases) {
    TmuxPane t(80, 25, dir.path());
    ASSERT_TRUE(t.started()) << c.name;
    launch(t, c.prefix);
    ASSERT_TRUE(wait_for([&] { return t.screen() == menu; })) << c.name << ":\n" << t.screen();
    pid_t pid = t.child("viewer");
    ASSERT_NE(pid, 0) << c.name;
    long ticks_before = cpu_ticks(pid);
    t.tmux("kill-window");
    // Sampled while it lasts: a program left spinning would use a CPU tick every 10 ms.
    long last = ticks_before;
    bool gone = wait_for(
        [&] {
          long now = cpu_ticks(pid);
          if (now < 0) return true;
          last = now;
          return false;
        },
        3000);
    EXPECT_TRUE(gone) << c.name << ": still running 3 s after its terminal closed";
    EXPECT_LT(last - ticks_before, 50) << c.name << ": CPU ticks used after the terminal closed";
    if (!gone) kill(pid, SIGKILL);
  }
}

// With standard output not a terminal and no display, there is nothing to run on: a clear
// message on standard error, status 2, not one byte in the output, the terminal untouched.
TEST_F(TerminalFaults, NoTerminalAndNoDisplayIsAClearErrorAndWritesNoEscapeCodes) {
  TmuxPane t(80, 25, dir.path());
  ASSERT_TRUE(t.started());
  std::string modes = t.stty();
  std::string out = t.dir() / "out";
  const struct {
    const char* name;
    std::string command;
    const char* message;
  } cases[] = {
      {"viewer to a file", quote(viewer_path) + " > " + quote(out), "there is no display"},
      {"viewer to a pipe", quote(viewer_path) + " | cat > " + quote(out), "there is no display"},
      {"viewer from /dev/null", quote(viewer_path) + " < /dev/null > " + quote(out),
       "there is no display"},
      {"loader to a file", quote(loader_path) + " > " + quote(out), "there is no display"},
      {"viewer --terminal to a file", quote(viewer_path) + " --terminal > " + quote(out),
       "needs standard input and output to be a terminal"},
      {"viewer --window without a display", quote(viewer_path) + " --window > " + quote(out),
       "cannot open a window"},
  };
  for (const auto& c : cases) {
    unlink(out.c_str());
    // The status of the program itself, also at the head of a pipe.
    std::string status_file = t.dir() / "status";
    std::string command = c.command;
    if (command.find(" | ") != std::string::npos)
      command = "{ " + command.substr(0, command.find(" | ")) + "; echo $? > " +
                quote(status_file) + "; }" + command.substr(command.find(" | "));
    else
      command += "; echo $? > " + quote(status_file);
    ASSERT_TRUE(t.shell(command)) << c.name << ":\n" << t.screen();
    EXPECT_EQ(read_file(status_file), "2\n") << c.name;
    EXPECT_NE(t.screen().find(c.message), std::string::npos) << c.name << ":\n" << t.screen();
    EXPECT_EQ(read_file(out), "") << c.name;
    EXPECT_FALSE(t.alternate_screen()) << c.name;
    EXPECT_TRUE(t.cursor_on()) << c.name;
    EXPECT_EQ(t.stty(), modes) << c.name;
  }
}

}  // namespace
