// The terminal backend.
//
//   FullScreen      a full 80x25 screen of the bundled art, drawn on a cleared terminal
//   OneCellChange   one cell of that screen changes
//   FadeStep        one step of the exit fade: DAC entries 1, 3, 4 and 5 one level darker
//   IdleCpu         CPU time of a program that waits for a key for TERMINAL_BENCH_IDLE_SECONDS
//                   (10 by default), polling kbhit or blocked in getch, on a pseudo-terminal
// The counter `bytes` is the output of one frame. Goals: one-cell change < 64 bytes, a full
// truecolor screen of typical art < 25 KB, idle CPU < 1 %.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/pc/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/backends/terminal/colour.h"
#include "platform/backends/terminal/renderer.h"
#include "platform/backends/terminal/terminal_backend.h"
#include "platform/pc/video.h"
#include "platform/dos/session.h"

namespace {

using pc::term::ColourDepth;

const char* const art_files[] = {"LAKE.ANS", "cat.ans", "fire.ans", "night city skyline.ans",
                                 "dive.ans"};

// The bundled art on an 80x25 screen: a small ANSI interpreter for what the pieces use
// (colours, cursor forward, clear, line ends), enough to lay the first screen out.
struct Screen {
  unsigned char text[8000];
  unsigned char dac[256][3];
  unsigned char attr[16];
  pc::Frame frame() const {
    pc::Frame f;
    f.text = text;
    f.dac = dac;
    f.attr_palette = attr;
    f.cursor_visible = false;
    return f;
  }
};

Screen load_art(const char* name) {
  Screen s;
  for (int i = 0; i < 8000; i += 2) s.text[i] = ' ', s.text[i + 1] = 0x07;
  std::memcpy(s.dac, text_default_dac(), sizeof s.dac);
  std::memcpy(s.attr, attr_palette, sizeof s.attr);
  std::ifstream in(std::string(PROJECT_ROOT "/examples/art/") + name, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  std::string d = buf.str();
  int x = 0, y = 0, fg = 7, bg = 0;
  bool bold = false, blink = false;
  for (size_t i = 0; i < d.size() && y < 25; ++i) {
    auto c = static_cast<unsigned char>(d[i]);
    if (c == 0x1A) break;
    if (c == 0x1B && i + 1 < d.size() && d[i + 1] == '[') {
      size_t j = i + 2;
      int params[16] = {}, n = 0;
      for (; j < d.size() && (std::isdigit(static_cast<unsigned char>(d[j])) || d[j] == ';'); ++j) {
        if (d[j] == ';') {
          if (n < 15) ++n;
        } else {
          params[n] = params[n] * 10 + (d[j] - '0');
        }
      }
      ++n;
      char final = j < d.size() ? d[j] : 0;
      if (final == 'm') {
        for (int k = 0; k < n; ++k) {
          int p = params[k];
          if (p == 0)
            fg = 7, bg = 0, bold = blink = false;
          else if (p == 1)
            bold = true;
          else if (p == 5)
            blink = true;
          else if (p >= 30 && p <= 37)
            fg = pc::term::vga_to_ansi(p - 30);
          else if (p >= 40 && p <= 47)
            bg = pc::term::vga_to_ansi(p - 40);
        }
      } else if (final == 'C') {
        x += params[0] ? params[0] : 1;
      } else if (final == 'J') {
        x = y = 0;
      }
      i = j;
      continue;
    }
    if (c == '\r') {
      x = 0;
      continue;
    }
    if (c == '\n') {
      ++y;
      continue;
    }
    if (x >= 80) x = 0, ++y;
    if (y >= 25) break;
    s.text[y * 160 + x * 2] = c;
    s.text[y * 160 + x * 2 + 1] =
        static_cast<unsigned char>((blink ? 0x80 : 0) | (bg << 4) | fg | (bold ? 8 : 0));
    ++x;
  }
  return s;
}

ColourDepth depth_of(int64_t n) {
  return n == 0 ? ColourDepth::Truecolor : n == 1 ? ColourDepth::Palette256 : ColourDepth::Ansi16;
}

void FullScreen(benchmark::State& state) {
  Screen s = load_art(art_files[state.range(0)]);
  pc::term::Renderer r(depth_of(state.range(1)));
  std::string out;
  for (auto _ : state) {
    r.invalidate();
    out.clear();
    r.render(s.frame(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(art_files[state.range(0)]) + " " +
                 pc::term::colour_depth_name(depth_of(state.range(1))));
  state.counters["bytes"] = static_cast<double>(out.size());
}

void OneCellChange(benchmark::State& state) {
  Screen s = load_art(art_files[state.range(0)]);
  pc::term::Renderer r(depth_of(state.range(1)));
  std::string out;
  r.render(s.frame(), out);
  size_t largest = 0;
  unsigned step = 0;
  for (auto _ : state) {
    // A different cell each time, with a glyph and colours of its own.
    int cell = static_cast<int>((step * 37) % 2000);
    s.text[cell * 2] = static_cast<unsigned char>(0xB0 + step % 4);
    s.text[cell * 2 + 1] = static_cast<unsigned char>(step * 29);
    ++step;
    out.clear();
    r.render(s.frame(), out);
    largest = std::max(largest, out.size());
  }
  state.SetLabel(std::string(art_files[state.range(0)]) + " " +
                 pc::term::colour_depth_name(depth_of(state.range(1))));
  state.counters["bytes"] = static_cast<double>(largest);
}

void FadeStep(benchmark::State& state) {
  Screen s = load_art(art_files[state.range(0)]);
  pc::term::Renderer r(depth_of(state.range(1)));
  std::string out;
  r.render(s.frame(), out);
  double total = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bool any = false;
    for (int e : {1, 3, 4, 5})
      for (int c = 0; c < 3; ++c)
        if (s.dac[e][c] > 0) --s.dac[e][c], any = true;
    if (!any) std::memcpy(s.dac, text_default_dac(), sizeof s.dac);
    state.ResumeTiming();
    out.clear();
    r.render(s.frame(), out);
    total += static_cast<double>(out.size());
    ++steps;
  }
  state.SetLabel(std::string(art_files[state.range(0)]) + " " +
                 pc::term::colour_depth_name(depth_of(state.range(1))));
  state.counters["bytes"] = steps ? total / static_cast<double>(steps) : 0;
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A program at rest with art on the screen: range(0) 0 polls kbhit, 1 waits in getch.
void IdleCpu(benchmark::State& state) {
  const char* env = std::getenv("TERMINAL_BENCH_IDLE_SECONDS");
  double seconds = env ? std::atof(env) : 10.0;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  grantpt(master);
  unlockpt(master);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  // Drain what the backend writes, as a terminal would.
  std::thread terminal([master] {
    char buf[4096];
    while (read(master, buf, sizeof buf) > 0) {
    }
  });
  Screen s = load_art(art_files[0]);
  for (auto _ : state) {
    pc::TerminalOptions o;
    o.in_fd = o.out_fd = slave;
    o.handle_signals = false;
    o.ask_attributes = false;
    std::string error;
    auto backend = pc::make_terminal_backend(o, error);
    if (!backend) {
      state.SkipWithError(error.c_str());
      break;
    }
    pc::start_with(std::move(backend));
    std::memcpy(text_memory, s.text, sizeof s.text);
    double before = cpu_seconds();
    // The key comes after the idle time; until then the program polls or waits for it.
    std::thread typist([master, seconds] {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      ssize_t n = write(master, "a", 1);
      (void)n;
    });
    if (state.range(0) == 0) {
      while (!pc::poll_for_key()) {
      }
    } else {
      pc::wait_for_key();
    }
    typist.join();
    double used = cpu_seconds() - before;
    pc::stop();
    state.counters["cpu_percent"] = 100.0 * used / seconds;
  }
  state.SetLabel(state.range(0) == 0 ? "kbhit polling" : "getch");
  close(slave);
  close(master);
  terminal.join();
}

void art_and_depths(benchmark::internal::Benchmark* b) {
  for (int art = 0; art < static_cast<int>(std::size(art_files)); ++art)
    for (int depth = 0; depth < 3; ++depth) b->Args({art, depth});
}

BENCHMARK(FullScreen)->Apply(art_and_depths);
BENCHMARK(OneCellChange)->Apply(art_and_depths);
BENCHMARK(FadeStep)->Apply(art_and_depths);
BENCHMARK(IdleCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
