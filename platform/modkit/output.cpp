// The silent output, and SDL audio devices through the sound module.
#include "output.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/pc/cp437.h"
#include "platform/dos/modules.h"
#include "sound_module.h"

namespace modkit {

namespace {

// Runs the mixer on its own thread at the mixer's rate and throws the samples away, so a tune
// advances in real time with no device.
class SilentOutput : public Output {
 public:
  explicit SilentOutput(Mixer& mixer) : mixer_(mixer) {
    // The thread starts in the body, after every member it reads has been constructed.
    thread_ = std::thread([this] { run(); });
  }
  ~SilentOutput() override {
    {
      // Setting stop_ under the lock means the thread cannot check its predicate and then miss the
      // notification.
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    // After the join the mixer is never called again, so it may be destroyed next.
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
      // Mixing runs without the lock, so the destructor can set stop_ at once.
      hold.unlock();
      mixer_.mix(chunk, OUTPUT_CHUNK_FRAMES);
      hold.lock();
      // Deadlines advance from the previous deadline, not from now, so mixing time causes no
      // drift; a late thread returns from the wait at once and catches up.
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

namespace {

// The sound module, loaded by the first audio_up(); null until then, and when there is none.
const SoundModule* sound = nullptr;

// The sound module calls back with the pointer it was handed, which is the Mixer given to
// open_device_output.
void mix_into(void* mixer, int16_t* out, int frames) {
  static_cast<Mixer*>(mixer)->mix(out, frames);
}

}  // namespace

bool audio_up() {
#if WITH_SOUND
  // The module is looked for only once; later calls reuse the result.
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::string error;
    void* entry = pc::load_module_entry("oxil-sound.so", "oxil_sound_module", error);
    const SoundModule* module =
        entry ? reinterpret_cast<const SoundModule* (*)()>(entry)() : nullptr;
    // A module of another version is ignored, leaving sound null, so every function below reports
    // no sound.
    if (module && module->version == SOUND_MODULE_VERSION) sound = module;
  }
#endif
  return sound && sound->audio_up();
}

void audio_down() {
  if (sound) sound->audio_down();
}

int audio_device_count() { return sound ? sound->audio_device_count() : 0; }

std::vector<std::string> audio_devices(int limit) {
  return sound ? sound->audio_devices(limit) : std::vector<std::string>();
}

bool default_output_opens() { return sound && sound->default_output_opens(); }

std::string audio_driver() { return sound ? sound->audio_driver() : ""; }

std::unique_ptr<Output> open_device_output(const std::string& device, Mixer& mixer) {
  // A true audio_up leaves sound non-null.
  if (!audio_up()) return nullptr;
  return sound->open_device_output(device, mixer.rate(), &mix_into, &mixer);
}

std::unique_ptr<Output> open_silent_output(Mixer& mixer) {
  // Starting the thread can throw; the null result lets modplay report no memory.
  try {
    return std::make_unique<SilentOutput>(mixer);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Turns each UTF-8 character into one code page 437 byte, stopping at width bytes; a malformed
// byte becomes '?' and only it is skipped.
std::string console_name(const std::string& utf8, size_t width) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size() && out.size() < width) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0;
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    bool ok = extra >= 0 && i + extra < utf8.size();
    if (ok) {
      // The lead byte keeps 0x1F, 0x0F or 0x07 bits; "é" (C3 A9) gives 0x03 << 6 | 0x29 = 0xE9.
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
      // Control characters, and characters that have no code page 437 byte (a 0 result), stay '?'.
      if (unsigned char c = cp437_from_unicode(cp)) shown = static_cast<char>(c);
    }
    out += shown;
  }
  return out;
}

}  // namespace modkit
