// The MOD-player kit's outputs in the web page. The mixer is the desktop's (mixer.cpp on
// libxmp 4.5.0, built for the page by cmake/libxmp-web.cmake), so the page mixes the same
// samples; the page's Web Audio plays them (web/tune.js): the device output tells the page the
// mixing rate, and the page's player, whenever its queue runs low, has the program mix the
// next buffer through oxil_tune_mix. The silent output mixes nothing: nothing would hear it.
#include <emscripten.h>

#include <cstdint>

#include "mixer.h"
#include "output.h"

namespace modkit {

namespace {

// The mixer the page's player takes sound from: set while a device output is open.
Mixer* playing = nullptr;

// Frames mixed at most per call: 0.8 s at the loader's 10,000 Hz.
constexpr int MAX_MIX_FRAMES = 8192;
int16_t mixed[MAX_MIX_FRAMES * 2];

}  // namespace

}  // namespace modkit

// The next `frames` stereo frames of the playing tune (signed 16-bit, left and right), or null
// when no tune plays or the count is out of range. Called by the page between the program's
// steps, never from inside them.
extern "C" EMSCRIPTEN_KEEPALIVE int16_t* oxil_tune_mix(int frames) {
  using namespace modkit;
  if (!playing || frames <= 0 || frames > MAX_MIX_FRAMES) return nullptr;
  playing->mix(mixed, frames);
  return mixed;
}

namespace modkit {

namespace {

class PageOutput : public Output {
 public:
  explicit PageOutput(Mixer& mixer) {
    playing = &mixer;
    // The page's player pulls the mixed sound: a copy of each buffer, as the heap may move.
    EM_ASM(
        {
          Module.oxilPlayTune(
              $0, function(frames) {
                var at = Module._oxil_tune_mix(frames);
                return at ? HEAP16.slice(at >> 1, (at >> 1) + frames * 2) : null;
              });
        },
        mixer.rate());
  }
  const char* name() const override { return "Web Audio"; }
  ~PageOutput() override {
    playing = nullptr;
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
  if (!device.empty() || !has_web_audio() || playing) return nullptr;
  return std::make_unique<PageOutput>(mixer);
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
