// Whole scripted runs of the viewer and the loader under strace: neither program writes,
// creates, renames, removes or changes any file. Every system call that names a file or writes
// to a descriptor is logged (one log per thread), and each is checked against the few places a
// program may write to: its standard output (a pipe here), pipes, sockets and event descriptors
// of its own, and /dev/null.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <regex>
#include <set>

#include "programs.h"
#include "tmux_pane.h"

namespace {

using namespace hostile;

// Files a program may open for writing. Each is named with why:
//  /dev/null  the sound kit points standard error at it while ALSA and SDL look for devices, so
//             that their chatter does not land on the screen the program draws.
bool writable_path(const std::string& path) { return path == "/dev/null"; }

// Descriptors a program may write to, as strace shows them (-y): pipes (standard output here,
// and the wake-up pipes of threads), sockets, event descriptors, and the writable files above.
bool writable_target(const std::string& target) {
  return target.rfind("pipe:[", 0) == 0 || target.rfind("socket:[", 0) == 0 ||
         target.rfind("anon_inode:", 0) == 0 || writable_path(target);
}

// System calls that change the file system by name or through a descriptor.
const std::set<std::string> changing_calls = {
    "creat",     "rename",      "renameat",     "renameat2",    "unlink",    "unlinkat",
    "mkdir",     "mkdirat",     "rmdir",        "link",         "linkat",    "symlink",
    "symlinkat", "mknod",       "mknodat",      "chmod",        "fchmod",    "fchmodat",
    "chown",     "lchown",      "fchown",       "fchownat",     "truncate",  "ftruncate",
    "utime",     "utimes",      "utimensat",    "futimesat",    "setxattr",  "lsetxattr",
    "fsetxattr", "removexattr", "lremovexattr", "fremovexattr", "fallocate", "swapon",
    "mount",     "umount2"};
const std::set<std::string> open_calls = {"open", "openat", "openat2"};
const std::set<std::string> write_calls = {"write", "writev", "pwrite64", "pwritev", "pwritev2"};

// What a logged call writes to, when that is not allowed; "" when it is fine. A line reads
// `name(arguments) = result`; strace -y shows a descriptor as `3</path/of/it>`.
std::string forbidden(const std::string& line) {
  size_t open_paren = line.find('(');
  if (open_paren == std::string::npos) return "";
  std::string name = line.substr(0, open_paren), args = line.substr(open_paren + 1);
  // The first quoted file name, and where the arguments after it start.
  std::string path;
  size_t after_path = 0;
  if (size_t q = args.find('"'); q != std::string::npos) {
    size_t i = q + 1;
    for (; i < args.size() && args[i] != '"'; ++i)
      path += args[i] == '\\' && i + 1 < args.size() ? args[++i] : args[i];
    after_path = i + 1;
  }
  // The target of a descriptor given first.
  std::string fd_target;
  size_t digits = args.find_first_not_of("0123456789");
  if (digits > 0 && digits != std::string::npos && args[digits] == '<')
    fd_target = args.substr(digits + 1, args.find('>', digits) - digits - 1);

  if (open_calls.count(name)) {
    std::string flags = args.substr(std::min(after_path, args.size()));
    flags = flags.substr(0, flags.find(')'));
    for (const char* w : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND", "O_TMPFILE"})
      if (flags.find(w) != std::string::npos && !writable_path(path))
        return "opens " + path + " with " + w;
  } else if (changing_calls.count(name)) {
    std::string what = path.empty() ? fd_target : path;
    if (!writable_path(what)) return name + " on " + (what.empty() ? args.substr(0, 60) : what);
  } else if (write_calls.count(name)) {
    if (!writable_target(fd_target))
      return "writes to " + (fd_target.empty() ? args.substr(0, 60) : fd_target);
  }
  return "";
}

class NoWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    ASSERT_EQ(access(viewer_path.c_str(), X_OK), 0) << "build the viewer first: " << viewer_path;
    ASSERT_EQ(access(loader_path.c_str(), X_OK), 0) << "build the loader first: " << loader_path;
    for (const auto& f : std::filesystem::directory_iterator(PROJECT_ROOT "/examples/art"))
      std::filesystem::copy_file(f.path(), art / f.path().filename().string());
  }

  // Runs the program headless with the key script under strace; returns the run and fills
  // `calls` with every logged call of every thread.
  Result traced(const std::string& program, const std::string& script,
                std::vector<std::string>& calls, const std::vector<std::string>& more_args = {}) {
    ScratchDir logs("hostile-strace");
    Options o = headless(program, art.path(), script, "state");
    o.argv.insert(o.argv.end(), more_args.begin(), more_args.end());
    o.argv.insert(o.argv.begin(),
                  {strace, "-f", "-ff", "-qq", "-y", "-s", "256", "-e", "signal=none", "-e",
                   "trace=%file,write,writev,pwrite64,pwritev,pwritev2,ftruncate,fchmod,fchown,"
                   "fallocate,fsetxattr,fremovexattr",
                   "-o", logs / "call"});
    // A sanitized program's leak check traces the program itself, which a traced program cannot.
    const char* asan = getenv("ASAN_OPTIONS");
    o.env.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"});
    Result r = run(o);
    for (const auto& f : std::filesystem::directory_iterator(logs.path())) {
      std::istringstream in(read_file(f.path()));
      std::string line;
      while (std::getline(in, line)) calls.push_back(line);
    }
    return r;
  }

  void expect_no_writes(const std::vector<std::string>& calls, const std::string& what) {
    ASSERT_GT(calls.size(), 10u) << what << ": nothing was logged";
    for (const std::string& line : calls) EXPECT_EQ(forbidden(line), "") << what << ": " << line;
  }

  std::string strace = [] {
    std::string path = shell_output("command -v strace");
    return path.substr(0, path.find('\n'));
  }();
  ScratchDir art{"hostile-art"};
};

TEST_F(NoWrites, TheCheckSeesEveryKindOfWrite) {
  const struct {
    const char* line;
    bool allowed;
  } cases[] = {
      {R"(openat(AT_FDCWD</tmp/a>, "x.ans", O_RDONLY|O_NONBLOCK|O_NOCTTY|O_CLOEXEC) = 3</tmp/a/x.ans>)",
       true},
      {R"(openat(AT_FDCWD</tmp/a>, "x.ans", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 3</tmp/a/x.ans>)",
       false},
      {R"(openat(AT_FDCWD</tmp/a>, "log", O_RDWR|O_CLOEXEC) = -1 ENOENT (No such file or directory))",
       false},
      {R"(openat(AT_FDCWD</tmp/a>, "/dev/null", O_WRONLY|O_CLOEXEC) = 4</dev/null>)", true},
      {R"(openat(AT_FDCWD</tmp/a>, "/dev/nullx", O_WRONLY|O_APPEND) = 4)", false},
      {R"(creat("/tmp/a/new", 0644) = 3</tmp/a/new>)", false},
      {R"(unlink("x.ans") = 0)", false},
      {R"(renameat2(AT_FDCWD</tmp/a>, "a", AT_FDCWD</tmp/a>, "b", 0) = 0)", false},
      {R"(mkdir("/root/.config", 0700) = 0)", false},
      {R"(ftruncate(3</tmp/a/x.ans>, 0) = 0)", false},
      {R"(write(1<pipe:[123]>, "mode 3\n", 7) = 7)", true},
      {R"(write(5<anon_inode:[eventfd]>, "\1\0\0\0\0\0\0\0", 8) = 8)", true},
      {R"(write(3</tmp/a/x.ans>, "data", 4) = 4)", false},
      {R"(write(1</tmp/out.txt>, "data", 4) = 4)", false},
      {R"(newfstatat(AT_FDCWD</tmp/a>, "x.ans", {st_mode=S_IFREG|0644, st_size=4, ...}, 0) = 0)",
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(forbidden(c.line).empty(), c.allowed) << c.line;
}

TEST_F(NoWrites, AWholeRunOfTheViewerWritesNothing) {
  // Every display (paced replay in 80x25 and 80x50, the scrolling view, both VGA overviews),
  // every option, a mask change that rebuilds the catalogue, help, and the exit.
  const std::string script =
      "Down,Enter,Space,F2,Enter,Down,PgDn,Escape,F2,F4,Enter,Space,F4,Enter,Space,F4,Enter,"
      "Space,F4,F3,F3,F3,F3,F3,F5,*,.,*,Enter,F5,Enter,F6,F7,F8,Left,Right,F6,F1,Space,PgDn,"
      "PgUp,Up,Escape,Space";
  std::vector<std::string> calls;
  Result r = traced(viewer_path, script, calls);
  ASSERT_TRUE(r.exited && r.status == 1) << r.how();
  expect_no_writes(calls, "viewer");
  // The run read the art: the check saw the program's own file work.
  size_t art_opens = 0;
  for (const std::string& line : calls)
    if (line.rfind("openat(", 0) == 0 && line.find(".ANS\"") != std::string::npos) ++art_opens;
  EXPECT_GT(art_opens, 10u);

  // The one file the viewer writes when asked (--dump-vga) is seen by the same check.
  calls.clear();
  ScratchDir out("hostile-out");
  r = traced(viewer_path, "F4,F4,Enter", calls, {"--dump-vga", out / "picture.ppm"});
  ASSERT_TRUE(r.exited && r.status == 124) << r.how();
  size_t seen = 0;
  for (const std::string& line : calls)
    if (forbidden(line).find("picture.ppm") != std::string::npos) ++seen;
  EXPECT_GT(seen, 0u);
}

TEST_F(NoWrites, TheLoaderWritesNothingWithoutSoundOrWithIt) {
  // The device menu names its entries with letters: find the no-sound entry's.
  Result menu = run(headless(loader_path, art.path(), "", "text"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(menu.out, m, std::regex("([a-z])  No sound"))) << menu.out;
  const struct {
    const char* what;
    std::string script;
    int status;
  } cases[] = {{"no sound", m[1].str(), 1}, {"the first device", "a,wait:70,Space", 0}};
  for (const auto& c : cases) {
    std::vector<std::string> calls;
    Result r = traced(loader_path, c.script, calls);
    ASSERT_TRUE(r.exited && r.status == c.status) << c.what << ": " << r.how();
    expect_no_writes(calls, c.what);
  }
}

}  // namespace
