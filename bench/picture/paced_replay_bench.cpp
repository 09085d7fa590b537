// The paced replay on the real clock: 5,000 drawn characters at DELAY 1 and 3 should take 5 s
// and 15 s; a longer file shows whether the pacing drifts. Arguments: characters, DELAY,
// smoothoption. Counters: the error against characters x DELAY in percent, the time beyond it,
// and the number of scrolls (with smoothing each may add up to one frame, 14.3 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_art.h"
#include "bench/support/sleeping_backend.h"
#include "viewer/base/viewer_state.h"
#include "platform/machine/backend.h"
#include "platform/machine/machine.h"
#include "viewer/base/display_options.h"
#include "viewer/frontend/options_panel.h"
#include "viewer/picture/paced_replay.h"
#include "platform/dos/session.h"

namespace {

void BM_PacedReplay(benchmark::State& state) {
  const int characters = static_cast<int>(state.range(0));
  reset_viewer_state();
  DELAY = static_cast<int16_t>(state.range(1));
  smoothoption = static_cast<int16_t>(state.range(2));
  // Full rows of 80 characters, with colour changes and line ends between them that cost no
  // pause: the rows past the 25th scroll, each after a retrace wait.
  std::string art;
  for (int drawn = 0; drawn < characters; drawn += 80) {
    art += "\x1b[1;3" + std::to_string(drawn / 80 % 8) + "m";
    art += std::string(static_cast<size_t>(characters - drawn < 80 ? characters - drawn : 80), 'x');
  }
  bench_art::ScratchDir dir;
  dir.write("PACED.ANS", art);
  pc::start_with(std::make_unique<SleepingBackend>());
  double error = 0, extra_ms = 0;
  for (auto _ : state) {
    pc::nanos start = pc::now();
    ANSI pic;
    Show_ANSI_File("PACED.ANS", &pic);
    double elapsed_ms = static_cast<double>(pc::now() - start) / 1e6;
    double ideal_ms = static_cast<double>(characters) * DELAY;
    error = (elapsed_ms - ideal_ms) / ideal_ms * 100.0;
    extra_ms = elapsed_ms - ideal_ms;
    state.SetIterationTime(elapsed_ms / 1000.0);
  }
  pc::stop();
  state.counters["error_percent"] = error;
  state.counters["extra_ms"] = extra_ms;
  state.counters["scrolls"] = characters / 80 > 24 ? characters / 80 - 24 : 0;
  reset_viewer_state();
}
BENCHMARK(BM_PacedReplay)
    ->Args({5000, 1, 0})
    ->Args({5000, 3, 0})
    ->Args({15000, 1, 0})
    ->Args({5000, 1, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
