// Decoding speed: Read_ANSI_File against the floor of reading the same bytes one at a time
// through stdio (the same open, fgetc per byte, close). The time is the decoding's alone;
// x_floor is decoding time over floor time. And a wide, long picture as drawn (--sauce,
// Read_ANSI_Picture at 160 columns and 4,000 rows) against the full 80 x 400 one: the bytes
// per second of the two should be within 1.5 times of each other.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_art.h"
#include "platform/dos/dosfiles.h"
#include "viewer/picture/decoder.h"

namespace {

// Reads every byte of each file through stdio; returns a checksum so nothing is optimised out.
unsigned read_floor(const std::vector<std::string>& names) {
  unsigned sum = 0;
  for (const std::string& name : names) {
    FILE* fp = dos_fopen(name.c_str(), "rb");
    if (!fp) std::abort();
    for (int c = std::fgetc(fp); c != EOF; c = std::fgetc(fp)) sum += static_cast<unsigned>(c);
    std::fclose(fp);
  }
  return sum;
}

// 0: the classic decoding; else the width of a long picture as drawn.
int drawn_width = 0;

void decode_all(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (drawn_width) {
      AnsiPicture pic;
      if (Read_ANSI_Picture(name.c_str(), long_layout(drawn_width, true), &pic) != 0) std::abort();
      benchmark::DoNotOptimize(pic.cells[0]);
      std::free(pic.cells);
      continue;
    }
    ANSI pic;
    if (Read_ANSI_File(name.c_str(), &pic) != 0) std::abort();
    benchmark::DoNotOptimize(pic.Ansi[0]);
    std::free(pic.Ansi);
  }
}

void run(benchmark::State& state, const std::vector<std::pair<std::string, std::string>>& files,
         int width = 0) {
  drawn_width = width;
  bench_art::ScratchDir dir;
  std::vector<std::string> names;
  size_t bytes = 0;
  for (const auto& [name, content] : files) {
    dir.write(name, content);
    bytes += content.size();
  }
  // Programs open files by their DOS names (long names have NAME~1.EXT aliases).
  for (const auto& [name, content] : files) {
    char dos_name[13];
    if (!pc::dos_name_of(name.c_str(), dos_name)) std::abort();
    names.push_back(dos_name);
  }
  using clock = std::chrono::steady_clock;
  clock::duration decoding{}, floor{};
  for (auto _ : state) {
    auto t0 = clock::now();
    decode_all(names);
    auto t1 = clock::now();
    benchmark::DoNotOptimize(read_floor(names));
    auto t2 = clock::now();
    decoding += t1 - t0;
    floor += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["x_floor"] = std::chrono::duration<double>(decoding).count() /
                              std::chrono::duration<double>(floor).count();
  state.counters["floor_MB/s"] = static_cast<double>(state.iterations() * bytes) / 1e6 /
                                 std::chrono::duration<double>(floor).count();
}

void BM_DecodeBundledArt(benchmark::State& state) { run(state, bench_art::bundled_art()); }
BENCHMARK(BM_DecodeBundledArt)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DecodeSynthetic1MB(benchmark::State& state) {
  run(state, {{"SYNTH.ANS", bench_art::overwriting_art(1 << 20)}});
}
BENCHMARK(BM_DecodeSynthetic1MB)->UseManualTime()->Unit(benchmark::kMillisecond);

// The longest picture of the classic decoding, 80 x 400, against one of 160 x 4,000 as drawn.
void BM_Decode80x400(benchmark::State& state) {
  run(state, {{"TALL.ANS", bench_art::tall_art(399)}});
}
BENCHMARK(BM_Decode80x400)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DecodeDrawn160x4000(benchmark::State& state) {
  run(state, {{"WIDE.ANS", bench_art::wide_art(160, 3999)}}, 160);
}
BENCHMARK(BM_DecodeDrawn160x4000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
