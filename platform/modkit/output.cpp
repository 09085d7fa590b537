// SDL audio devices and the silent output.
#include "output.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../cp437.h"

namespace modkit {

namespace {

// Points stderr at /dev/null for its lifetime. The ALSA library and SDL's log print to stderr
// when they look for sound hardware; on a terminal that text would land on the screen the
// program draws. Used only around calls into the sound system, on the program's thread.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

bool started_audio = false;

// The name SDL gives the one device of a sound system that has only a default output (the
// dummy and disk drivers). It is the default output, which the menu offers already.
constexpr const char* SDL_DEFAULT_ONLY_NAME = "System audio output device";

class DeviceOutput : public Output {
 public:
  DeviceOutput(SDL_AudioDeviceID id, std::string name) : id_(id), name_(std::move(name)) {}
  ~DeviceOutput() override {
    QuietStderr quiet;
    SDL_CloseAudioDevice(id_);  // waits for a callback under way, then calls none again
  }
  const char* name() const override { return name_.c_str(); }

  static void SDLCALL fill(void* mixer, Uint8* stream, int bytes) {
    static_cast<Mixer*>(mixer)->mix(reinterpret_cast<int16_t*>(stream), bytes / 4);
  }

 private:
  SDL_AudioDeviceID id_;
  std::string name_;
};

class SilentOutput : public Output {
 public:
  explicit SilentOutput(Mixer& mixer) : mixer_(mixer) {
    thread_ = std::thread([this] { run(); });
  }
  ~SilentOutput() override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  const char* name() const override { return "silent"; }

 private:
  // Mixes a chunk whenever a chunk's worth of time has passed, on absolute deadlines so that
  // the music keeps its tempo.
  void run() {
    using clock = std::chrono::steady_clock;
    int16_t chunk[OUTPUT_CHUNK_FRAMES * 2];
    const auto step = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(static_cast<double>(OUTPUT_CHUNK_FRAMES) / mixer_.rate()));
    auto deadline = clock::now();
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
      hold.unlock();
      mixer_.mix(chunk, OUTPUT_CHUNK_FRAMES);
      hold.lock();
      deadline += step;
      wake_.wait_until(hold, deadline, [this] { return stop_; });
    }
  }

  Mixer& mixer_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

bool audio_up() {
  if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  started_audio = true;
  return true;
}

void audio_down() {
  if (!started_audio) return;
  QuietStderr quiet;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  started_audio = false;
}

int audio_device_count() {
  if (!SDL_WasInit(SDL_INIT_AUDIO)) return 0;
  QuietStderr quiet;
  return SDL_GetNumAudioDevices(0);
}

std::vector<std::string> audio_devices(int limit) {
  std::vector<std::string> names;
  if (!SDL_WasInit(SDL_INIT_AUDIO)) return names;
  QuietStderr quiet;
  int n = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < n && static_cast<int>(names.size()) < limit; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    if (!name || std::string(name) == SDL_DEFAULT_ONLY_NAME) continue;
    names.emplace_back(name);
  }
  return names;
}

bool default_output_opens() {
  if (!SDL_WasInit(SDL_INIT_AUDIO)) return false;
  QuietStderr quiet;
  SDL_AudioSpec want{}, have{};
  want.freq = 10000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = OUTPUT_CHUNK_FRAMES;
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // stays paused
  if (id == 0) return false;
  SDL_CloseAudioDevice(id);
  return true;
}

std::string audio_driver() {
  const char* d = SDL_WasInit(SDL_INIT_AUDIO) ? SDL_GetCurrentAudioDriver() : nullptr;
  return d ? d : "";
}

std::unique_ptr<Output> open_device_output(const std::string& device, Mixer& mixer) {
  if (!audio_up()) return nullptr;
  SDL_AudioSpec want{}, have{};
  want.freq = mixer.rate();
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = OUTPUT_CHUNK_FRAMES;
  want.callback = &DeviceOutput::fill;
  want.userdata = &mixer;
  SDL_AudioDeviceID id;
  {
    QuietStderr quiet;
    // No changes allowed: SDL converts our rate and format to whatever the hardware takes.
    id = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &want, &have, 0);
  }
  if (id == 0) return nullptr;
  auto out = std::make_unique<DeviceOutput>(id, "SDL audio (" + audio_driver() + ")");
  SDL_PauseAudioDevice(id, 0);
  return out;
}

std::unique_ptr<Output> open_silent_output(Mixer& mixer) {
  try {
    return std::make_unique<SilentOutput>(mixer);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::string console_name(const std::string& utf8, size_t width) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size() && out.size() < width) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0;
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    bool ok = extra >= 0 && i + extra < utf8.size();
    if (ok) {
      cp = extra == 0 ? b : b & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k) {
        unsigned char c = static_cast<unsigned char>(utf8[i + k]);
        if ((c & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (c & 0x3F);
      }
    }
    i += ok ? static_cast<size_t>(extra) + 1 : 1;
    char shown = '?';
    if (ok && cp >= 0x20 && cp < 0x7F) {
      shown = static_cast<char>(cp);
    } else if (ok && cp >= 0x80) {
      for (int c = 0x80; c < 0xFF; ++c)
        if (cp437_unicode[c] == cp) shown = static_cast<char>(c);
    }
    out += shown;
  }
  return out;
}

}  // namespace modkit
