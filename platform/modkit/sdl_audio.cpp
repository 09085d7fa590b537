// SDL audio devices: the module oxil-sound.so (sound_module.h).
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "sound_module.h"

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

struct Source {
  FillSound fill;
  void* user;
};

class DeviceOutput : public Output {
 public:
  DeviceOutput(Source source, std::string name) : source_(source), name_(std::move(name)) {}
  ~DeviceOutput() override {
    if (id_ == 0) return;
    QuietStderr quiet;
    SDL_CloseAudioDevice(id_);  // waits for a callback under way, then calls none again
  }
  const char* name() const override { return name_.c_str(); }

  // Opens the device, still paused; false when it cannot be opened.
  bool open(const std::string& device, int rate) {
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = OUTPUT_CHUNK_FRAMES;
    want.callback = &DeviceOutput::fill;
    want.userdata = &source_;
    QuietStderr quiet;
    // No changes allowed: SDL converts our rate and format to whatever the hardware takes.
    id_ = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &want, &have, 0);
    return id_ != 0;
  }
  void start() { SDL_PauseAudioDevice(id_, 0); }

 private:
  static void SDLCALL fill(void* source, Uint8* stream, int bytes) {
    const Source& s = *static_cast<const Source*>(source);
    s.fill(s.user, reinterpret_cast<int16_t*>(stream), bytes / 4);
  }

  Source source_;
  std::string name_;
  SDL_AudioDeviceID id_ = 0;
};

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

std::unique_ptr<Output> open_device_output(const std::string& device, int rate, FillSound fill,
                                           void* user) {
  if (!audio_up()) return nullptr;
  auto out =
      std::make_unique<DeviceOutput>(Source{fill, user}, "SDL audio (" + audio_driver() + ")");
  if (!out->open(device, rate)) return nullptr;
  out->start();
  return out;
}

const SoundModule sound_module = {
    SOUND_MODULE_VERSION,  &audio_up,     &audio_down,         &audio_device_count, &audio_devices,
    &default_output_opens, &audio_driver, &open_device_output,
};

}  // namespace

}  // namespace modkit

extern "C" __attribute__((visibility("default"))) const modkit::SoundModule* oxil_sound_module() {
  return &modkit::sound_module;
}
