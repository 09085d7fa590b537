// A real terminal for the tests: a tmux server of its own with one pane running a job-control
// shell; what the pane shows, its title and modes, its raw output, and the processes in it.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "programs.h"

namespace hostile {

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string shell_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline bool have_tmux() { return !shell_output("tmux -V").empty(); }

// Polls until `done` holds; false after `timeout_ms`.
inline bool wait_for(const std::function<bool()>& done, int timeout_ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Each line without its trailing blanks: tmux leaves them out of a capture.
inline std::string trim_lines(const std::string& text) {
  std::string out, line;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line;
      if (i < text.size()) out += '\n';
      line.clear();
    } else {
      line += text[i];
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The first `rows` lines of a screen's text.
inline std::string first_rows(const std::string& text, int rows) {
  size_t at = 0;
  for (int i = 0; i < rows && at != std::string::npos; ++i) at = text.find('\n', at + (i ? 1 : 0));
  return trim_lines(text.substr(0, at));
}

// The text screen (its first `rows` rows) of a headless run of the viewer in `dir` after a key
// script, as tmux would capture it.
inline std::string headless_text(const std::string& dir, const std::string& script, int rows = 25) {
  Result r = run(headless(viewer_path, dir, script, "text"));
  EXPECT_TRUE(r.exited && r.status == 124) << script << ": " << r.how();
  return first_rows(r.out, rows);
}

class TmuxPane {
 public:
  TmuxPane(int cols, int rows, const std::string& cwd) : dir_("hostile-tmux") {
    socket_ = dir_ / "socket";
    std::string shell = access("/bin/dash", X_OK) == 0 ? "/bin/dash" : "/bin/sh";
    // No display to open a window on (nor the stand-in driver of the tests); a prompt that is
    // easy to find; a shell that leaves the terminal modes alone, so that whatever a program
    // leaves behind shows.
    tmux("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
         " -c " + quote(cwd) + " " +
         quote("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER PS1='$ ' " + shell + " -i"));
    tmux("set-option -g status off");
    started_ = wait_for_text("$");
  }
  ~TmuxPane() { tmux("kill-server"); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool started() const { return started_; }
  std::string tmux(const std::string& args) {
    return shell_output("tmux -S " + quote(socket_) + " " + args);
  }
  std::string screen() { return trim_lines(tmux("capture-pane -p")); }
  std::string screen_with_attributes() { return tmux("capture-pane -p -e"); }
  std::string show(const std::string& format) {
    std::string s = tmux("display-message -p " + quote(format));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void keys(const std::string& names) { tmux("send-keys " + names); }
  void line(const std::string& text) {
    tmux("send-keys -l " + quote(text) + " \\; send-keys Enter");
  }
  bool wait_for_text(const std::string& text, int timeout_ms = 5000) {
    return wait_for([&] { return screen().find(text) != std::string::npos; }, timeout_ms);
  }
  bool alternate_screen() { return show("#{alternate_on}") == "1"; }
  bool cursor_on() { return show("#{cursor_flag}") == "1"; }
  void resize(int cols, int rows) {
    tmux("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }

  // Everything written to the pane from now on, byte for byte, collects in a file.
  void log_output() {
    log_ = dir_ / "output";
    tmux("pipe-pane -O " + quote("cat >> " + quote(log_)));
  }
  std::string logged_output() { return read_file(log_); }

  // Runs a shell command line in the pane and waits until it has finished.
  bool shell(const std::string& command, int timeout_ms = 5000) {
    std::string mark = "mark" + std::to_string(++marks_);
    // Quoted apart, so that the typed line itself does not contain the mark.
    line(command + "; echo " + mark.substr(0, 4) + "''" + mark.substr(4));
    return wait_for([&] { return screen().find("\n" + mark) != std::string::npos; }, timeout_ms);
  }

  // `stty -a` of the pane's terminal, as the shell sees it now.
  std::string stty() {
    std::string file = dir_ / ("stty-" + std::to_string(++marks_));
    if (!shell("stty -a > " + quote(file))) return "(the shell did not answer)";
    return read_file(file);
  }

  // The process called `comm` that the pane's shell started, or 0.
  pid_t child(const std::string& comm) {
    pid_t shell_pid = static_cast<pid_t>(std::atoi(show("#{pane_pid}").c_str()));
    DIR* proc = opendir("/proc");
    pid_t found = 0;
    while (dirent* e = proc ? readdir(proc) : nullptr) {
      std::string stat = read_file(std::string("/proc/") + e->d_name + "/stat");
      size_t close = stat.rfind(')');
      if (close == std::string::npos || stat.find("(" + comm + ")") == std::string::npos) continue;
      int ppid = 0;
      char state = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
          ppid == shell_pid && state != 'Z')
        found = static_cast<pid_t>(std::atoi(e->d_name));
    }
    if (proc) closedir(proc);
    return found;
  }

  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
  std::string socket_, log_;
  int marks_ = 0;
  bool started_ = false;
};

// CPU time (user + system) of a process so far, in clock ticks; -1 when it is gone.
inline long cpu_ticks(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  char state = 0;
  long utime = 0, stime = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld",
                  &state, &utime, &stime) != 3 ||
      state == 'Z')
    return -1;
  return utime + stime;
}

// The first thing in a program's terminal output that the terminal renderer never writes
// itself, described for a failure message; "" when there is none. The renderer writes: CSI
// sequences for colours (m), cursor moves (H, C), the clear (2J), its modes (?25, ?7, ?1049,
// ?2026 with h or l), the device-attributes query (c); CAN before its closing sequence; CR and
// LF; and UTF-8 text without control characters. A name or art byte passed through to the
// terminal would show up here as anything else: OSC, DCS, C1 controls, other CSI commands,
// bare control bytes or broken UTF-8.
inline std::string foreign_output(const std::string& raw) {
  auto show = [&](size_t at, size_t len) {
    std::string s;
    for (size_t i = at; i < raw.size() && i < at + len; ++i) {
      unsigned char c = static_cast<unsigned char>(raw[i]);
      char hex[8];
      std::snprintf(hex, sizeof hex, c < 0x20 || c >= 0x7F ? "\\x%02X" : "%c", c);
      s += hex;
    }
    return "at byte " + std::to_string(at) + ": " + s;
  };
  for (size_t i = 0; i < raw.size();) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == 0x1B) {
      if (i + 1 >= raw.size() || raw[i + 1] != '[') return show(i, 12);
      size_t j = i + 2;
      bool priv = j < raw.size() && raw[j] == '?';
      if (priv) ++j;
      size_t params = j;
      while (j < raw.size() && (std::isdigit(static_cast<unsigned char>(raw[j])) || raw[j] == ';'))
        ++j;
      if (j >= raw.size()) return show(i, 12);
      std::string p = raw.substr(params, j - params);
      char final = raw[j];
      bool ok = priv ? (final == 'h' || final == 'l') &&
                           (p == "25" || p == "7" || p == "1049" || p == "2026")
                     : final == 'm' || final == 'H' ||
                           (final == 'C' && p.find(';') == std::string::npos) ||
                           (final == 'J' && p == "2") || (final == 'c' && p.empty());
      if (!ok) return show(i, j - i + 1);
      i = j + 1;
    } else if (c == 0x18) {
      if (i + 1 >= raw.size() || raw[i + 1] != 0x1B) return show(i, 8);
      ++i;
    } else if (c == '\r' || c == '\n') {
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      return show(i, 8);
    } else if (c < 0x80) {
      ++i;
    } else {
      // One UTF-8 character: its length from the lead byte, continuation bytes after it, and
      // not a C1 control (U+0080 to U+009F).
      size_t len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
      if (len == 0 || i + len > raw.size()) return show(i, 8);
      for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(raw[i + k]) & 0xC0) != 0x80) return show(i, 8);
      if (c == 0xC2 && static_cast<unsigned char>(raw[i + 1]) < 0xA0) return show(i, 8);
      i += len;
    }
  }
  return "";
}

}  // namespace hostile
