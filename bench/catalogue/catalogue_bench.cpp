// The catalogue build over 1,759 art files with SAUCE records (metadata kind 1), beside the
// floor: a loop that only opens each file by its DOS name, seeks to its last 129 bytes and
// reads them. Goal: the build within 1.5x of the floor. And the list panel redraw (names,
// metadata, bar), goal under 50 microseconds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dosfiles.h"
#include "testkit/scratch_dir.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/catalogue/list_panel.h"
#include "viewer/frontend/options_panel.h"

namespace {

constexpr int kFiles = 1759;

std::string padded(const std::string& s, size_t n) {
  std::string out = s.substr(0, n);
  out.resize(n, ' ');
  return out;
}

// A directory of art files: 4 KB of picture text, the end mark and a SAUCE record each.
// Made once per run; the benchmarks run inside it.
class ArtDirectory {
 public:
  ArtDirectory() {
    const std::string& path_ = dir_.path();
    std::string body;
    while (body.size() < 4096) body += "\x1b[1;33m\xdb\xdb\xb2\xb1\xb0 bench \x1b[0m\r\n";
    body.resize(4096);
    for (int i = 0; i < kFiles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "P%05d.ANS", i);
      std::string record = std::string("SAUCE00") + padded(name, 35) + padded("Bench", 20) +
                           padded("Crew", 20) + "20240101" + std::string(38, '\0');
      std::ofstream(path_ + "/" + name, std::ios::binary) << body << '\x1a' << record;
      names_.push_back(name);
    }
  }
  const std::vector<std::string>& names() const { return names_; }

 private:
  testkit::ScratchDir dir_;  // made current for the run
  std::vector<std::string> names_;
};

ArtDirectory& art() {
  static ArtDirectory dir;
  return dir;
}

void BM_CatalogueBuild(benchmark::State& state) {
  art();
  alloc_lists();
  testoption = 1;
  std::strcpy(mask, "*.ans");
  for (auto _ : state) {
    getlist();
    benchmark::DoNotOptimize(filelist[0]);
  }
  state.counters["files"] = kFiles;
}
BENCHMARK(BM_CatalogueBuild)->Unit(benchmark::kMillisecond);

void BM_Floor(benchmark::State& state) {
  const std::vector<std::string>& names = art().names();
  ffblk block;
  findfirst("*.ans", &block, FA_NORMAL);  // the listing dos_fopen resolves names against
  unsigned char tail[129];
  for (auto _ : state) {
    for (const std::string& name : names) {
      FILE* f = dos_fopen(name.c_str(), "rb");
      std::fseek(f, -129, SEEK_END);
      benchmark::DoNotOptimize(std::fread(tail, 1, sizeof tail, f));
      std::fclose(f);
    }
  }
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);

// The two directory searches a build makes ("*.ans", then "*.dbl"), on their own: the part of
// the build that the floor does not do.
void BM_DirectorySearches(benchmark::State& state) {
  art();
  ffblk block;
  for (auto _ : state) {
    int found = 0;
    for (const char* m : {"*.ans", "*.dbl"})
      for (int r = findfirst(m, &block, FA_NORMAL); r == 0; r = findnext(&block)) ++found;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_DirectorySearches)->Unit(benchmark::kMillisecond);

void BM_PanelRedraw(benchmark::State& state) {
  art();
  alloc_lists();
  testoption = 1;
  getlist();
  filenum = 100;
  barpos = 8;
  for (auto _ : state) {
    setlist(filenum);
    setdatalist(filenum);
    drawbar();
  }
}
BENCHMARK(BM_PanelRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
