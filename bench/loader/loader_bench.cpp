// Benchmarks of the loader's music.
//
//   BM_MixOneSecond      libxmp mixing one second of loopsong at 10,000 Hz (the kit's mixer)
//   BM_PlayingCpu        process CPU while the kit plays in real time (SDL dummy driver or
//                        the silent output), as a share of one core
//   BM_KeyToSilence      modstop() while playing: how much sound still reaches the device after
//                        it (SDL's disk driver), and how long releasing the device takes
//   BM_LoaderInTerminal  the whole loader in a pseudo-terminal: CPU while the picture shows and
//                        the tune plays, and the time from the key to the program's end
//   BM_RenderVsOpenmpt   one round of loopsong rendered by libxmp and by openmpt123: lengths,
//                        peaks, clipped samples and how closely their loudness curves agree
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/modkit/modkit.h"
#include "platform/modkit/mixer.h"
#include "platform/modkit/output.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int RATE = 10000;
const std::string TUNE = std::string(PROJECT_ROOT) + "/examples/loopsong.mod";

std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Runs the kit from the examples folder, where the tune is, on the SDL dummy driver (0) or
// without a sound system, on the silent output (1).
void start_kit(int silent) {
  setenv("SDL_AUDIODRIVER", silent ? "no-such-driver" : "dummy", 1);
  fs::current_path(fs::path(PROJECT_ROOT) / "examples");
  modinit();
}

bool play_tune() {
  uint16_t status = 99;
  modvolume(255, 255, 255, 255);
  modplay(status, 0, RATE, 0, MOD_END_LOOP, "loopsong.mod");
  return status == MOD_PLAYING;
}

void BM_MixOneSecond(benchmark::State& state) {
  std::vector<unsigned char> bytes = read_file(TUNE);
  modkit::Mixer mixer;
  if (mixer.load(bytes.data(), bytes.size()) != 0 || !mixer.start(RATE, true)) {
    state.SkipWithError("cannot load examples/loopsong.mod");
    return;
  }
  int16_t chunk[modkit::OUTPUT_CHUNK_FRAMES * 2];
  auto start = Clock::now();
  for (auto _ : state) {
    for (int done = 0; done < RATE; done += modkit::OUTPUT_CHUNK_FRAMES)
      mixer.mix(chunk, modkit::OUTPUT_CHUNK_FRAMES);
    benchmark::DoNotOptimize(chunk);
  }
  // Share of one core that mixing in real time takes.
  state.counters["core_pct"] =
      seconds_since(start) / static_cast<double>(state.iterations()) * 100.0;
}
BENCHMARK(BM_MixOneSecond)->Unit(benchmark::kMicrosecond);

void BM_PlayingCpu(benchmark::State& state) {
  start_kit(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!play_tune()) {
      state.SkipWithError("modplay failed");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the device settle
    double cpu = process_cpu_seconds();
    uint64_t frames = modkit::playback().frames_mixed;
    auto wall = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double seconds = seconds_since(wall);
    state.counters["core_pct"] = (process_cpu_seconds() - cpu) / seconds * 100.0;
    // The music keeps its pace: about 10,000 frames a second.
    state.counters["frames_per_s"] =
        static_cast<double>(modkit::playback().frames_mixed - frames) / seconds;
    state.SetLabel(modkit::playback().output);
    modstop();
  }
}
BENCHMARK(BM_PlayingCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// With SDL's disk driver the "device" is a file that SDL writes at the pace of real time, one
// buffer after the other: the sound in it past the frames mixed before the key is what a
// listener would still hear, apart from a real device's own queue (one buffer, 25.6 ms).
void BM_KeyToSilence(benchmark::State& state) {
  const bool silent = state.range(0) != 0;
  fs::path file = fs::temp_directory_path() / ("loader-bench-" + std::to_string(getpid()) + ".raw");
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  double worst_after = 0, worst_release = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setenv("SDL_AUDIODRIVER", silent ? "no-such-driver" : "disk", 1);
    fs::current_path(fs::path(PROJECT_ROOT) / "examples");
    modinit();
    if (!play_tune()) {
      state.SkipWithError("modplay failed");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    state.SetLabel(modkit::playback().output);
    // The file holds every mixed frame in order (its writes are buffered, so its size lags).
    const size_t written_at_key = static_cast<size_t>(modkit::playback().frames_mixed) * 4;
    state.ResumeTiming();
    auto t = Clock::now();
    modstop();
    double release = seconds_since(t);
    state.SetIterationTime(release);
    worst_release = std::max(worst_release, release);
    if (!silent) {
      // The last sounding sample written after the key, in seconds of sound.
      std::vector<unsigned char> raw = read_file(file.string());
      size_t last = written_at_key;
      for (size_t i = written_at_key; i + 1 < raw.size(); i += 2)
        if (raw[i] || raw[i + 1]) last = i + 2;
      worst_after =
          std::max(worst_after, static_cast<double>(last - written_at_key) / (RATE * 4.0));
    }
  }
  fs::remove(file);
  if (!silent) state.counters["sound_after_key_ms"] = worst_after * 1000;
  state.counters["release_worst_ms"] = worst_release * 1000;
  state.counters["device_buffer_ms"] = 1000.0 * modkit::OUTPUT_CHUNK_FRAMES / RATE;
}
BENCHMARK(BM_KeyToSilence)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- The whole program in a pseudo-terminal -------------------------------------------------

// Reads and discards what the program draws, for `seconds`, so that it never blocks on a full
// terminal; returns the text seen.
std::string drain(int fd, double seconds) {
  std::string seen;
  auto until = Clock::now() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  char buf[4096];
  while (Clock::now() < until) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0)
      seen.append(buf, static_cast<size_t>(n));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return seen;
}

double child_cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::atol(f.c_str());
    if (i == 15) stime = std::atol(f.c_str());
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_LoaderInTerminal(benchmark::State& state) {
  for (auto _ : state) {
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
      state.SkipWithError("no pseudo-terminal");
      return;
    }
    if (pid == 0) {
      if (chdir(PROJECT_ROOT "/examples") != 0) _exit(127);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("TERM", "xterm-256color", 1);
      execl(LOADER_PROGRAM, "loader", "--terminal", static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    drain(master, 1.0);
    if (write(master, "a", 1) != 1) state.SkipWithError("cannot type");
    drain(master, 1.0);  // the tune starts, the picture shows
    double cpu = child_cpu_seconds(pid);
    auto wall = Clock::now();
    drain(master, 5.0);
    state.counters["core_pct"] = (child_cpu_seconds(pid) - cpu) / seconds_since(wall) * 100.0;

    auto key = Clock::now();
    if (write(master, " ", 1) != 1) state.SkipWithError("cannot type");
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) drain(master, 0.001);
    state.counters["key_to_exit_ms"] = seconds_since(key) * 1000.0;
    state.counters["exit_status"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(master);
  }
}
BENCHMARK(BM_LoaderInTerminal)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- libxmp beside openmpt123 ---------------------------------------------------------------

struct Render {
  std::vector<int16_t> samples;  // stereo frames
  size_t frames() const { return samples.size() / 2; }
};

// One round of the tune through libxmp, frame by frame, so that the length is exact.
bool render_libxmp(const std::vector<unsigned char>& bytes, Render& out) {
  xmp_context c = xmp_create_context();
  bool ok = xmp_load_module_from_memory(c, const_cast<unsigned char*>(bytes.data()),
                                        static_cast<long>(bytes.size())) == 0 &&
            xmp_start_player(c, RATE, 0) == 0;
  if (ok) {
    xmp_frame_info info;
    while (xmp_play_frame(c) == 0) {
      xmp_get_frame_info(c, &info);
      if (info.loop_count > 0) break;
      const auto* s = static_cast<const int16_t*>(info.buffer);
      out.samples.insert(out.samples.end(), s, s + info.buffer_size / 2);
    }
    xmp_end_player(c);
    xmp_release_module(c);
  }
  xmp_free_context(c);
  return ok;
}

// openmpt123 renders to a WAV file. Its default fades out for 100 ms after the end; "stop"
// ends where the tune ends.
bool render_openmpt(Render& out, std::string& error) {
  fs::path dir = fs::temp_directory_path() / ("loader-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(TUNE, dir / "loopsong.mod", fs::copy_options::overwrite_existing);
  std::string cmd =
      "openmpt123 --quiet --render --force --ctl play.at_end=stop --no-float --samplerate " +
      std::to_string(RATE) + " --output-type wav '" + (dir / "loopsong.mod").string() +
      "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    error = "openmpt123 failed (is it installed? scripts/install-deps)";
    fs::remove_all(dir);
    return false;
  }
  std::vector<unsigned char> wav = read_file((dir / "loopsong.mod.wav").string());
  fs::remove_all(dir);
  // RIFF: find the "fmt " chunk (16-bit stereo expected) and the "data" chunk.
  size_t at = 12;
  bool format_ok = false;
  while (at + 8 <= wav.size()) {
    uint32_t len = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                   static_cast<uint32_t>(wav[at + 7]) << 24;
    if (std::memcmp(&wav[at], "fmt ", 4) == 0 && at + 24 <= wav.size())
      format_ok = wav[at + 10] == 2 && wav[at + 22] == 16;  // channels, bits per sample
    if (std::memcmp(&wav[at], "data", 4) == 0 && format_ok) {
      size_t n = std::min<size_t>(len, wav.size() - at - 8) / 2;
      out.samples.resize(n);
      std::memcpy(out.samples.data(), &wav[at + 8], n * 2);
      return true;
    }
    at += 8 + len + (len & 1);
  }
  error = "openmpt123 wrote no 16-bit stereo WAV";
  return false;
}

int peak(const Render& r) {
  int p = 0;
  for (int16_t v : r.samples) p = std::max(p, std::abs(static_cast<int>(v)));
  return p;
}

int clipped(const Render& r) {
  return static_cast<int>(std::count_if(r.samples.begin(), r.samples.end(),
                                        [](int16_t v) { return v >= 32767 || v <= -32768; }));
}

// Loudness in windows of 50 ms.
std::vector<double> loudness(const Render& r) {
  const size_t window = RATE / 20;
  std::vector<double> out;
  for (size_t f = 0; f + window <= r.frames(); f += window) {
    double sum = 0;
    for (size_t i = f * 2; i < (f + window) * 2; ++i)
      sum += static_cast<double>(r.samples[i]) * r.samples[i];
    out.push_back(std::sqrt(sum / (window * 2)));
  }
  return out;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  size_t n = std::min(a.size(), b.size());
  if (n == 0) return 0;
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= n, mb /= n;
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

void BM_RenderVsOpenmpt(benchmark::State& state) {
  std::vector<unsigned char> bytes = read_file(TUNE);
  Render xmp, mpt;
  for (auto _ : state) {
    xmp = {};
    if (!render_libxmp(bytes, xmp)) {
      state.SkipWithError("libxmp cannot render examples/loopsong.mod");
      return;
    }
  }
  std::string error;
  if (!render_openmpt(mpt, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  state.counters["xmp_ms"] = 1000.0 * xmp.frames() / RATE;
  state.counters["openmpt_ms"] = 1000.0 * mpt.frames() / RATE;
  state.counters["length_diff_frames"] =
      static_cast<double>(xmp.frames()) - static_cast<double>(mpt.frames());
  state.counters["xmp_peak"] = peak(xmp);
  state.counters["openmpt_peak"] = peak(mpt);
  state.counters["clipped"] = clipped(xmp) + clipped(mpt);
  state.counters["loudness_corr"] = correlation(loudness(xmp), loudness(mpt));
}
BENCHMARK(BM_RenderVsOpenmpt)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
