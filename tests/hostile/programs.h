// Running the built programs from the tests: a child process in a chosen directory with a
// chosen environment, its output collected through pipes, a time limit, and optionally under
// another user or with a file removed at the moment the program opens it.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pc/video.h"
#include "testkit/scratch_dir.h"

namespace hostile {

inline const std::string viewer_path = BUILD_ROOT "/viewer/viewer";
inline const std::string loader_path = BUILD_ROOT "/loader/loader";

// The tests run the programs of the build they belong to; in the sanitized build those are
// sanitized too, and slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized_build = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized_build = true;
#else
constexpr bool sanitized_build = false;
#endif
#else
constexpr bool sanitized_build = false;
#endif

constexpr uid_t NOBODY = 65534;

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end. Open to
// every user, so that a program run as nobody can work in it.
class ScratchDir {
 public:
  explicit ScratchDir(const char* tag = "hostile") {
    std::string tmpl = testkit::temp_dir() + "/" + tag + ".XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (mkdtemp(buf.data()) == nullptr) {
      ADD_FAILURE() << "no scratch directory in " << testkit::temp_dir();
      return;
    }
    path_ = buf.data();
    chmod(path_.c_str(), 0755);
  }
  ~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Subdirectories made unreadable by a test must not stop the removal.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A small art file: coloured rows of text, the end mark 0x1A and a SAUCE record whose title is
// `title`, so that both the picture and the catalogue entry name the file.
inline std::string art_file(const std::string& text, const std::string& title, int rows = 3) {
  std::string body;
  for (int r = 0; r < rows; ++r)
    body += "\x1b[1;3" + std::to_string(1 + r % 7) + "m" + text + "\r\n";
  body += '\x1a';
  std::string sauce = "SAUCE00";
  auto field = [&sauce](const std::string& s, size_t n) {
    sauce += (s + std::string(n, ' ')).substr(0, n);
  };
  field(title, 35);
  field("Hostile", 20);
  field("Tests", 20);
  field("19941224", 8);
  sauce.resize(128, '\0');
  return body + sauce;
}

// "Down,Down,Down" for n = 3; `before` and `after` are joined on with commas.
inline std::string keys(const std::string& before, const std::string& key, int n,
                        const std::string& after = "") {
  std::string out = before;
  for (int i = 0; i < n; ++i) out += (out.empty() ? "" : ",") + key;
  if (!after.empty()) out += (out.empty() ? "" : ",") + after;
  return out;
}

struct Result {
  bool exited = false;  // ended by exit(); otherwise by `signal`
  int status = -1;
  int signal = 0;
  bool timed_out = false;
  std::string out, err;
  double seconds = 0;
  int watched_opens = 0;  // opens of Options::remove_at_open seen (traced runs)

  // For failure messages.
  std::string how() const {
    std::string s = timed_out ? "timed out and was killed; " : "";
    s += exited ? "exit status " + std::to_string(status)
                : "killed by signal " + std::to_string(signal);
    if (!err.empty()) s += "; stderr: " + err.substr(0, 2000);
    return s;
  }
};

struct Options {
  std::vector<std::string> argv;
  std::string cwd;
  std::vector<std::pair<std::string, std::optional<std::string>>> env;  // set, or unset
  int timeout_ms = 60000;
  bool as_nobody = false;  // real and effective user and group 65534, no other groups
  // Removed (unlink) when the program enters its open of this name for the
  // `remove_at_open_count`-th time; the program is traced for that (see run()), and the run
  // counts the opens of the name. A count of 0 only counts.
  std::string remove_at_open;
  int remove_at_open_count = 0;
};

namespace detail {

// Follows the traced child from one system call stop to the next; at the entry of the chosen
// open of the chosen name, removes that file. Returns the child's final wait status.
inline int trace_and_remove(pid_t pid, const Options& o, int& opens) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return status;  // at its exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  bool entering = true;
  int pass_signal = 0;
  for (;;) {
    ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass_signal)));
    pass_signal = 0;
    if (waitpid(pid, &status, 0) != pid) return status;
    if (WIFEXITED(status) || WIFSIGNALED(status)) return status;
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass_signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
      continue;
    }
    bool entry = entering;
    entering = !entering;
#if defined(__x86_64__)
    if (!entry) continue;
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) continue;
    unsigned long path_address = 0;
    if (regs.orig_rax == SYS_openat)
      path_address = regs.rsi;
    else if (regs.orig_rax == SYS_open)
      path_address = regs.rdi;
    if (!path_address) continue;
    std::string path;
    for (unsigned long at = path_address; path.size() < 4096; at += sizeof(long)) {
      errno = 0;
      long word = ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(at), nullptr);
      if (errno) break;
      const char* bytes = reinterpret_cast<const char*>(&word);
      size_t n = strnlen(bytes, sizeof word);
      path.append(bytes, n);
      if (n < sizeof word) break;
    }
    if (path == o.remove_at_open && ++opens == o.remove_at_open_count)
      unlink((o.cwd + "/" + path).c_str());
#else
    (void)entry;
#endif
  }
}

}  // namespace detail

// The leak checker of a sanitized program cannot work while the program is traced (it traces
// the program itself): it is switched off for traced runs, keeping every other check.
inline void with_leak_check_off(std::vector<std::string>& env) {
  for (auto& kv : env)
    if (kv.rfind("ASAN_OPTIONS=", 0) == 0) {
      kv += ":detect_leaks=0";
      return;
    }
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
}

// Tracing a child to remove a file at its open needs the x86-64 register layout.
inline bool can_remove_at_open() {
#if defined(__x86_64__)
  return true;
#else
  return false;
#endif
}

// Whether this process may run a child as the unprivileged user (it is root and the system
// lets it change to user 65534), and that user may execute `program` when one is given.
inline bool can_run_as_nobody(const std::string& program = "") {
  if (geteuid() != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    bool ok = setgroups(0, nullptr) == 0 && setresgid(NOBODY, NOBODY, NOBODY) == 0 &&
              setresuid(NOBODY, NOBODY, NOBODY) == 0 &&
              (program.empty() || access(program.c_str(), X_OK) == 0);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline Result run(const Options& o) {
  Result r;
  auto started = std::chrono::steady_clock::now();
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    r.err = "cannot make pipes";
    return r;
  }
  bool traced = !o.remove_at_open.empty();
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    std::string key = kv.substr(0, kv.find('='));
    bool replaced = false;
    for (const auto& [k, v] : o.env) replaced = replaced || k == key;
    if (!replaced) env_strings.push_back(kv);
  }
  for (const auto& [k, v] : o.env)
    if (v) env_strings.push_back(k + "=" + *v);
  if (traced) with_leak_check_off(env_strings);
  std::vector<char*> envp, argv;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = o.argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    setpgid(0, 0);
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    if (o.as_nobody && (setgroups(0, nullptr) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
                        setresuid(NOBODY, NOBODY, NOBODY) != 0))
      _exit(126);
    if (traced) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);

  // A watchdog ends a run that takes too long: a hang is a failure, not a stuck test.
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  std::atomic<bool> killed{false};
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::milliseconds(o.timeout_ms), [&] { return finished; })) {
      killed = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
    }
  });

  int status = 0;
  auto drain = [&](bool until_closed) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
      if (poll(fds, 2, until_closed ? -1 : 0) <= 0) break;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buf[65536];
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          sinks[i]->append(buf, static_cast<size_t>(n));
        } else {
          fds[i].fd = -1;
          --open_pipes;
        }
      }
    }
  };
  if (traced) {
    // The output of a traced run is small (a dump) and waits in the pipes until the end.
    status = detail::trace_and_remove(pid, o, r.watched_opens);
    drain(false);
  } else {
    drain(true);
    waitpid(pid, &status, 0);
  }
  {
    std::lock_guard<std::mutex> lock(m);
    finished = true;
  }
  cv.notify_all();
  watchdog.join();
  close(out_pipe[0]);
  close(err_pipe[0]);
  r.timed_out = killed;
  r.exited = WIFEXITED(status);
  r.status = r.exited ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return r;
}

// A headless run of `program` in `dir` with a key script and dumps.
inline Options headless(const std::string& program, const std::string& dir,
                        const std::string& key_script, const std::string& dumps) {
  Options o;
  o.argv = {program, "--headless"};
  if (!key_script.empty()) o.argv.insert(o.argv.end(), {"--keys", key_script});
  if (!dumps.empty()) o.argv.insert(o.argv.end(), {"--dump", dumps});
  o.cwd = dir;
  o.env = {{"SDL_AUDIODRIVER", "dummy"}, {"SDL_VIDEODRIVER", "dummy"}};
  o.timeout_ms = sanitized_build ? 120000 : 30000;
  return o;
}

// The 80x25 text screen of a `--dump screen`: 4,000 bytes, character then attribute.
struct Screen {
  std::string cells;
  bool ok() const { return cells.size() == 4000; }
  unsigned char ch(int col, int row) const {
    return static_cast<unsigned char>(cells[cell_offset(col, row)]);
  }
  unsigned char attr(int col, int row) const {
    return static_cast<unsigned char>(cells[cell_offset(col, row) + 1]);
  }
  std::string chars(int row, int from, int to) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(ch(c, row));
    return s;
  }
};

// Reads the first 25 rows of a screen dump at the start of `dump`.
inline Screen parse_screen(const std::string& dump) {
  Screen s;
  std::istringstream in(dump);
  std::string line;
  for (int row = 0; row < 25 && std::getline(in, line); ++row) {
    if (line.size() != 80 * 5 - 1) return {};
    for (int col = 0; col < 80; ++col) {
      unsigned v = static_cast<unsigned>(std::stoul(line.substr(col * 5, 4), nullptr, 16));
      s.cells += static_cast<char>(v >> 8);
      s.cells += static_cast<char>(v & 0xFF);
    }
  }
  if (!s.ok()) return {};
  return s;
}

// The row of the selection bar in the list panel (rows 6 to 11): its 13 name cells are green,
// or cyan for a .DBL name. 0 when no row is.
inline int bar_row(const Screen& s) {
  for (int row = 6; row <= 11; ++row) {
    bool bar = true;
    for (int col = 3; col <= 15; ++col)
      bar = bar && (s.attr(col, row) == 2 || s.attr(col, row) == 3);
    if (bar) return row;
  }
  return 0;
}

// The name in the 13 name cells of `row`, up to its first zero byte.
inline std::string name_on_row(const Screen& s, int row) {
  std::string name = s.chars(row, 3, 15);
  return name.substr(0, name.find('\0'));
}

}  // namespace hostile
