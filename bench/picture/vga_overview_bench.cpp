// The VGA overview of a 400-line picture: the drawing alone (mode switch and 32,000 cells),
// and the whole display with its decoding (a key is queued, so nothing waits).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench_art.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/pc/keyboard.h"
#include "platform/machine/machine.h"
#include "viewer/base/display_options.h"
#include "viewer/picture/decoder.h"
#include "viewer/picture/vga_overview.h"
#include "platform/dos/session.h"

namespace {

void BM_DrawOverview400Lines(benchmark::State& state) {
  bench_art::ScratchDir dir;
  dir.write("TALL.ANS", bench_art::tall_art(399));
  pc::start_with(std::make_unique<pc::HeadlessBackend>());
  reset_viewer_state();
  mode = DISPLAY_320X200;
  ANSI pic;
  // Decoding happens once, outside the timed loop; the 399 rows of tall_art are expected to yield
  // exactly 400 lines, and anything else aborts the run.
  if (Read_ANSI_File("TALL.ANS", &pic) != 0 || pic.lines != 400) std::abort();
  for (auto _ : state) {
    // The mode switch is redone on every iteration so that each timed pass includes it.
    Set_320x200();
    // Each cell takes two bytes, glyph then attribute, so cell (x, y) starts at (y * 80 + x) * 2;
    // cell (1, 1) is at byte 162.
    long coff = 0;
    for (int16_t y = 0; y < pic.lines; ++y)
      for (int16_t x = 0; x < 80; ++x, coff += 2)
        Draw_Char(x, y, pic.Ansi[coff], pic.Ansi[coff + 1]);
    // Stops the compiler from dropping the drawing as unused work.
    benchmark::ClobberMemory();
  }
  std::free(pic.Ansi);
  pc::stop();
}
BENCHMARK(BM_DrawOverview400Lines)->Unit(benchmark::kMicrosecond);

void BM_DisplayOverview400Lines(benchmark::State& state) {
  bench_art::ScratchDir dir;
  dir.write("TALL.ANS", bench_art::tall_art(399));
  pc::start_with(std::make_unique<pc::HeadlessBackend>());
  reset_viewer_state();
  mode = DISPLAY_320X200;
  for (auto _ : state) {
    // Pushed on every iteration, so each display finds a key already queued.
    keyboard_push(0x1C0D);
    Display_ANSI_320x200("TALL.ANS");
  }
  pc::stop();
}
BENCHMARK(BM_DisplayOverview400Lines)->Unit(benchmark::kMicrosecond);

}  // namespace
