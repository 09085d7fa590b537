// The real clock under the console library's delay: 1 ms pauses laid end to end. The counters
// report how far the total strays from the ideal.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/sleeping_backend.h"
#include "platform/machine/backend.h"
#include "platform/dos/conio.h"
#include "platform/machine/machine.h"
#include "platform/dos/session.h"

namespace {

void BM_Delay1ms(benchmark::State& state) {
  const int pauses = static_cast<int>(state.range(0));
  pc::start_with(std::make_unique<SleepingBackend>());
  double worst = 0, total_error = 0;
  for (auto _ : state) {
    pc::nanos start = pc::now();
    for (int i = 0; i < pauses; ++i) delay(1);
    double elapsed_ms = static_cast<double>(pc::now() - start) / 1e6;
    double error = (elapsed_ms - pauses) / pauses * 100.0;
    total_error += error;
    if (error > worst) worst = error;
  }
  pc::stop();
  state.counters["error_percent"] = total_error / static_cast<double>(state.iterations());
  state.counters["worst_error_percent"] = worst;
}
BENCHMARK(BM_Delay1ms)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
