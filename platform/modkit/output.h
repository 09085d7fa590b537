// Where the mixed music goes: an SDL audio device, whose own thread asks for sound, or the
// silent output, a thread of ours that mixes in real time and throws the sound away.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mixer.h"

namespace modkit {

// Frames mixed per call: 256 frames are 25.6 ms at 10,000 Hz, so a stop is heard at once.
constexpr int OUTPUT_CHUNK_FRAMES = 256;

class Output {
 public:
  virtual ~Output() = default;  // stops: once the destructor returns, mix() is not called again
  virtual const char* name() const = 0;
};

// SDL audio, started on demand: loads the sound module (sound_module.h) the first time, then
// the subsystem (quietly: audio back ends chatter on stderr, which would draw over a terminal
// screen). False when there is no sound system at all, no module, or the build has no sound.
bool audio_up();
// Shuts the subsystem down again if audio_up() started it.
void audio_down();
// How many output devices the sound system lists (SDL's own count).
int audio_device_count();
// The devices the sound system reports, as SDL names them (UTF-8), at most `limit`.
std::vector<std::string> audio_devices(int limit);
// Whether the default output can be opened. Asked when the sound system lists no device: ALSA
// without a sound card starts but can play nothing.
bool default_output_opens();
// The name of the sound system in use ("pulseaudio", "alsa", "dummy"), or "".
std::string audio_driver();

// Opens an SDL device (`device` empty: the default output) and starts it asking `mixer` for
// sound at the mixer's rate, in stereo. Null when the device cannot be opened.
std::unique_ptr<Output> open_device_output(const std::string& device, Mixer& mixer);
// Starts the silent output. Null when no thread can be started.
std::unique_ptr<Output> open_silent_output(Mixer& mixer);

// A device name as the console can show it: code page 437, no control characters, at most
// `width` characters. Characters without a CP437 glyph become '?'.
std::string console_name(const std::string& utf8, size_t width);

}  // namespace modkit
