// Display and audio libraries are loaded only when a window or a sound device is opened: a
// headless or terminal run has none of them mapped, and `--window` loads them through the
// window module. The dynamic loader names every object it loads (LD_DEBUG=files), and a
// running program's /proc/<pid>/maps shows what is mapped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "programs.h"
#include "tmux_pane.h"

namespace {

using namespace hostile;

const char* const DISPLAY_AND_AUDIO[] = {"libSDL2", "libX11", "libwayland", "libpulse",
                                         "libasound"};

// The display and audio libraries named in `listing`, or "" when there are none.
std::string display_or_audio(const std::string& listing) {
  std::string found;
  for (const char* name : DISPLAY_AND_AUDIO)
    if (listing.find(name) != std::string::npos)
      found += std::string(found.empty() ? "" : ", ") + name;
  return found;
}

// A headless run with the dynamic loader telling on standard error what it loads.
Result traced_headless(const std::string& program, const std::string& dir, const std::string& keys,
                       const std::string& dumps) {
  Options o = headless(program, dir, keys, dumps);
  o.env.push_back({"LD_DEBUG", "files"});
  return run(o);
}

TEST(Libraries, HeadlessRunsLoadNoDisplayOrAudioLibrary) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir / "ART.ANS", art_file("hello", "Art")));
  const struct {
    const char* name;
    std::string program, keys, dumps;
    int status;
  } cases[] = {
      {"viewer start", viewer_path, "", "state", 124},
      {"viewer VGA overview", viewer_path, "F4,F4,Enter", "screen", 124},
  };
  for (const auto& c : cases) {
    Result r = traced_headless(c.program, dir.path(), c.keys, c.dumps);
    EXPECT_TRUE(r.exited && r.status == c.status) << c.name << ": " << r.how();
    EXPECT_NE(r.err.find("file=libc.so"), std::string::npos) << c.name << ": the listing works";
    EXPECT_EQ(display_or_audio(r.err), "") << c.name;
    EXPECT_EQ(r.err.find("oxil-"), std::string::npos) << c.name << ": no module loaded";
    EXPECT_EQ(r.err.find("libsixel"), std::string::npos) << c.name << ": no sixel encoder";
  }
}

// A headless run opens no sound device: the loader offers its silent output and "No sound";
// the first plays the tune silently behind the picture and ends with the credits, the second
// ends at the menu.
TEST(Libraries, HeadlessLoaderLoadsNoSoundSystem) {
  ScratchDir dir;
  ASSERT_TRUE(
      std::filesystem::copy_file(PROJECT_ROOT "/examples/loopsong.mod", dir / "loopsong.mod"));
  const struct {
    const char* name;
    std::string keys;
    int status;
    const char* shown;
  } cases[] = {
      {"default output", "a,Space", 0, "This intro was coded by Kestrel"},
      {"no sound", "b", 1, "a  Default output (silent: no sound device found)"},
  };
  for (const auto& c : cases) {
    Result r = traced_headless(loader_path, dir.path(), c.keys, "text");
    EXPECT_TRUE(r.exited && r.status == c.status) << c.name << ": " << r.how();
    EXPECT_NE(r.err.find("file=libxmp"), std::string::npos) << c.name << ": the listing works";
    EXPECT_EQ(display_or_audio(r.err), "") << c.name;
    EXPECT_EQ(r.err.find("oxil-"), std::string::npos) << c.name << ": no module loaded";
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.name << "\n" << r.out;
  }
}

TEST(Libraries, TerminalRunLoadsNoDisplayOrAudioLibrary) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir / "ART.ANS", art_file("hello", "Art")));
  TmuxPane t(80, 25, dir.path());
  ASSERT_TRUE(t.started());
  // With a display at hand, as on a desktop: the terminal is still what the viewer uses.
  t.line("DISPLAY=:0 SDL_VIDEODRIVER=dummy " + quote(viewer_path));
  pid_t pid = 0;
  ASSERT_TRUE(wait_for([&] { return (pid = t.child("viewer")) != 0; }));
  ASSERT_TRUE(t.wait_for_text("ART.ANS", sanitized_build ? 30000 : 10000)) << t.screen();
  std::string maps = read_file("/proc/" + std::to_string(pid) + "/maps");
  EXPECT_NE(maps.find("libc.so"), std::string::npos) << "the maps can be read";
  EXPECT_EQ(display_or_audio(maps), "");
  EXPECT_EQ(maps.find("oxil-"), std::string::npos) << "no module loaded";
  EXPECT_EQ(maps.find("libsixel"), std::string::npos) << "no sixel encoder before a sixel picture";
  kill(pid, SIGTERM);
  EXPECT_TRUE(wait_for([&] { return t.child("viewer") == 0; }));
}

// A program without its window module beside it (the terminal package installed alone): the
// window is refused in one line that says which package has it.
TEST(Libraries, AMissingWindowModuleSaysWhereToGetIt) {
  if (!WITH_WINDOW) GTEST_SKIP() << "a build without the window has no module to miss";
  ScratchDir dir;
  const std::string alone = dir.path() + "/oxil-viewer";
  std::filesystem::copy_file(viewer_path, alone);
  Options o;
  o.argv = {alone, "--window"};
  o.cwd = dir.path();
  o.env = {{"SDL_VIDEODRIVER", "dummy"}};
  Result r = run(o);
  EXPECT_TRUE(r.exited && r.status == 2) << r.how();
  EXPECT_EQ(r.err.rfind("oxil-viewer: cannot open a window: the window is not installed", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("apt install oxil-window\n"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Under SDL's stand-in video driver: the window opens through its module, and SIGTERM ends the
// program with 128 + 15 once the window is closed.
TEST(Libraries, WindowOpensThroughItsModule) {
  ScratchDir dir;
  Options o;
  o.argv = {viewer_path, "--window"};
  o.cwd = dir.path();
  o.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  if (!WITH_WINDOW) {
    Result r = run(o);
    EXPECT_TRUE(r.exited && r.status == 2) << r.how();
    EXPECT_EQ(r.err,
              "viewer: cannot open a window: this build has no window (built with "
              "WITH_WINDOW=OFF)\n");
    return;
  }
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(o.cwd.c_str()) != 0) _exit(127);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    execl(viewer_path.c_str(), viewer_path.c_str(), "--window", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The window is open once the module and SDL are mapped and the program catches SIGTERM
  // (bit 15 of the caught-signals mask), which it does from then on.
  std::string maps;
  bool loaded = wait_for(
      [&] {
        maps = read_file("/proc/" + std::to_string(pid) + "/maps");
        std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
        size_t caught = status.find("SigCgt:");
        unsigned long long mask = caught == std::string::npos
                                      ? 0
                                      : std::strtoull(status.c_str() + caught + 7, nullptr, 16);
        return maps.find("oxil-window.so") != std::string::npos &&
               maps.find("libSDL2") != std::string::npos && (mask & (1ull << (SIGTERM - 1))) != 0;
      },
      sanitized_build ? 30000 : 10000);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(loaded) << maps;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

}  // namespace
