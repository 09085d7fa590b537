// The MOD-player kit's mixer and outputs in the web page. modkit.cpp (the menu, modplay,
// modstop) is the same as on the desktop; here the page's Web Audio plays the tune: the mixer
// checks and keeps the module, and the device output hands it to the page's player
// (Module.oxilPlayTune, libopenmpt in an AudioWorklet through chiptune3), which mixes it on
// the browser's audio thread. So mix() is never called in the page; it gives silence.
#include <emscripten.h>

#include <cstring>

#include "mixer.h"
#include "mod_check.h"
#include "output.h"

namespace modkit {

namespace {

// The tune of the one mixer the kit has at a time, and whether it loops.
std::vector<unsigned char> tune;
bool tune_loops = true;

}  // namespace

Mixer::Mixer() = default;
// No player context here: the page's player owns the tune.
Mixer::~Mixer() { (void)context_; }

int Mixer::load(const unsigned char* data, size_t size) {
  if (!is_whole_mod(data, size)) return 1;
  tune.assign(data, data + size);
  loaded_ = true;
  return 0;
}

bool Mixer::start(int rate, bool loop) {
  if (!loaded_) return false;
  rate_ = rate;
  loop_ = loop;
  tune_loops = loop;
  started_ = true;
  return true;
}

void Mixer::set_scale(int channel, int scale) {
  if (channel >= 0 && channel < 4) scale_[channel] = scale;
}

void Mixer::mix(int16_t* out, int frames) { std::memset(out, 0, sizeof(int16_t) * 2 * frames); }

void Mixer::apply_scale(int) {}

namespace {

class PageOutput : public Output {
 public:
  const char* name() const override { return "Web Audio"; }
  ~PageOutput() override {
    EM_ASM({ Module.oxilStopTune(); });
  }
};

class SilentOutput : public Output {
 public:
  const char* name() const override { return "silent"; }
};

bool has_web_audio() {
  return EM_ASM_INT({ return typeof AudioContext != 'undefined' && !!Module.oxilPlayTune; });
}

}  // namespace

bool audio_up() { return has_web_audio(); }
void audio_down() {}
int audio_device_count() { return 0; }
std::vector<std::string> audio_devices(int) { return {}; }
bool default_output_opens() { return has_web_audio(); }
std::string audio_driver() { return "Web Audio"; }

std::unique_ptr<Output> open_device_output(const std::string& device, Mixer& mixer) {
  if (!device.empty() || !has_web_audio()) return nullptr;
  (void)mixer;
  EM_ASM({ Module.oxilPlayTune(HEAPU8.slice($0, $0 + $1), $2 != 0); }, tune.data(), tune.size(),
         tune_loops ? 1 : 0);
  return std::make_unique<PageOutput>();
}

std::unique_ptr<Output> open_silent_output(Mixer&) { return std::make_unique<SilentOutput>(); }

// The page offers only its own output, whose name is plain ASCII: anything else shows as '?'.
std::string console_name(const std::string& utf8, size_t width) {
  std::string out;
  for (char c : utf8) {
    if (out.size() >= width) break;
    out += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return out;
}

}  // namespace modkit
