// Window backend figures: render time per frame, and CPU use per second of a program that
// idles at its menu (polling the keyboard) or fades the palette once per frame.
//
// Run with a display (DISPLAY set, e.g. Xvfb) to measure a real window; without one the
// dummy video driver is used.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/pc/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/pc/video.h"
#include "platform/render/renderer.h"
#include "platform/backends/window/window_backend.h"
#include "platform/dos/session.h"
#include "platform/machine/ports.h"

namespace {

double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// A screen like the menu: boxes, text and shades in many colours, no blinking cells, and the
// cursor hidden through the CRTC as the viewer does.
void draw_menu_like_screen() {
  outportb(0x3D4, 0x0A);
  outportb(0x3D5, 0x20);
  for (int i = 0; i < 80 * 25; ++i) {
    int col = i % 80, row = i / 80;
    unsigned char ch = row < 12 ? static_cast<unsigned char>(0xB0 + (col + row) % 4)
                                : static_cast<unsigned char>('A' + (col * 7 + row) % 26);
    if (row == 12 || row == 24) ch = 0xCD;
    text_memory[i * 2] = ch;
    text_memory[i * 2 + 1] = static_cast<unsigned char>(((row % 7) << 4) | (1 + (col + row) % 15));
  }
}

void BM_RenderFrame(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  video_reset();
  bios_set_mode(mode);
  if (mode == MODE_VGA13) {
    for (int i = 0; i < 320 * 200; ++i) vga_memory[i] = static_cast<unsigned char>(i * 7);
  } else {
    draw_menu_like_screen();
  }
  pc::Frame f = pc::current_frame();
  pc::Image img;
  for (auto _ : state) {
    pc::render_frame(f, img);
    benchmark::DoNotOptimize(img.pixels.data());
  }
  state.SetLabel(mode == MODE_VGA13 ? "mode 13h" : mode == MODE_TEXT80X50 ? "80x50" : "80x25");
}
BENCHMARK(BM_RenderFrame)
    ->Arg(MODE_TEXT80)
    ->Arg(MODE_TEXT80X50)
    ->Arg(MODE_VGA13)
    ->Unit(benchmark::kMicrosecond);

// Runs `step` on the machine with the window backend for `seconds` of real time and reports
// the process's CPU time as a share of one core.
template <typename Step>
void run_in_window(benchmark::State& state, double seconds, Step step) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 0);
  std::string error;
  auto backend = pc::open_sdl_window({}, error);
  if (!backend) {
    state.SkipWithError(error.c_str());
    return;
  }
  pc::start_with(std::move(backend));
  draw_menu_like_screen();
  for (auto _ : state) {
    const pc::nanos end = pc::now() + static_cast<pc::nanos>(seconds * 1e9);
    const double cpu0 = process_cpu_seconds();
    const pc::nanos t0 = pc::now();
    int64_t frames0 = pc::frame_number();
    int64_t steps = 0;
    for (; pc::now() < end; ++steps) step();
    const double wall = (pc::now() - t0) / 1e9;
    state.counters["cpu_percent"] = 100.0 * (process_cpu_seconds() - cpu0) / wall;
    state.counters["frames_per_s"] = (pc::frame_number() - frames0) / wall;
    state.counters["steps_per_s"] = steps / wall;
  }
  pc::stop();
}

// The menu waits for a key by polling kbhit, as the program does; the key comes after 3 s
// (until then the program sleeps on its still screen).
void BM_IdleMenuCpu(benchmark::State& state) {
  std::thread typist([] {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
  });
  run_in_window(state, 3.0, [] { benchmark::DoNotOptimize(pc::poll_for_key()); });
  typist.join();
  keyboard_clear();
}
BENCHMARK(BM_IdleMenuCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A palette fade: every frame changes DAC entries 1, 3, 4 and 5, then waits for the next
// retrace (the exit sequence's fades, without end).
void BM_PaletteFadeCpu(benchmark::State& state) {
  int level = 0;
  run_in_window(state, 3.0, [&level] {
    level = (level + 1) % 64;
    for (int entry : {1, 3, 4, 5}) {
      outportb(0x3C8, static_cast<unsigned char>(entry));
      outportb(0x3C9, static_cast<unsigned char>(level));
      outportb(0x3C9, static_cast<unsigned char>(63 - level));
      outportb(0x3C9, static_cast<unsigned char>(level / 2));
    }
    pc::wait_until(pc::frame_start(pc::frame_number() + 1));
  });
}
BENCHMARK(BM_PaletteFadeCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
