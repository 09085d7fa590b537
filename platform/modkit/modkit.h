// The MOD-player kit: finds the sound output devices, offers them in a menu on the console,
// and plays a four-channel MOD module in the background, on its own thread, until stopped.
//
// libxmp reads and mixes the module; SDL2 audio plays it on a real device. The system's
// default output is always offered (like the PC speaker of old), then each device SDL reports.
// On a machine without sound the default output still "plays": the music is mixed in real time
// and discarded, so a program runs exactly as it would with sound.
#pragma once

#include <cstdint>
#include <string>

// The menu's no-sound entry.
constexpr uint16_t MOD_NO_SOUND = 255;
// At most this many devices are offered, numbered 0 (the default output) to 15.
constexpr int MOD_MAX_DEVICES = 16;
// End mode: when the tune ends it starts again from its beginning, until stopped. Any other
// end mode plays the tune once and then silence, until stopped.
constexpr uint16_t MOD_END_LOOP = 4;

// modplay's status.
constexpr uint16_t MOD_PLAYING = 0;          // playing in the background
constexpr uint16_t MOD_CANNOT_READ = 1;      // missing, unreadable, empty, truncated, not a MOD
constexpr uint16_t MOD_ALREADY_PLAYING = 2;  // a tune already plays: nothing changed
constexpr uint16_t MOD_NO_MEMORY = 4;        // the kit cannot obtain the memory it needs

// Looks for the sound output devices and makes the system default output the default choice.
// Must run before modselect.
void modinit();

// Shows the device menu at the console cursor: one line per device with a lower-case letter,
// a "No sound" line, then the prompt "Select an output device : ". Waits until one of those
// letters is typed (capitals count too), echoes it and ends the line. `device` becomes the
// chosen device's index, 0 to 15, or MOD_NO_SOUND.
void modselect(uint16_t& device);

// Volume scale of each of the four channels, 0 silent to 255 full. Takes effect at once and
// holds for later tunes.
void modvolume(uint8_t channel1, uint8_t channel2, uint8_t channel3, uint8_t channel4);

// Opens `file_name` (a DOS name in the current directory), starts it playing in the background
// on `device` at `rate` samples a second and returns at once with `status` MOD_PLAYING. On
// failure `status` is 1, 2 or 4 and nothing plays. `effects` 0 keeps the full effect
// handling (the only kind this kit has). A device that cannot be opened falls back to the
// default output, and that to the silent output; an index without a device (MOD_NO_SOUND
// included) plays silently.
void modplay(uint16_t& status, uint16_t device, uint16_t rate, uint16_t effects, uint16_t end_mode,
             const char* file_name);

// Stops the music if it plays and releases the sound device and the mixing thread. Does
// nothing when nothing plays. Once it returns no more sound is made.
void modstop();

namespace modkit {

// What the kit is doing: for tests, benchmarks and diagnostics. Safe to call at any time.
struct Playback {
  bool playing = false;
  std::string output;         // "SDL audio (<driver>)" or "silent", "" when nothing plays
  int rate = 0;               // mixing rate in Hz
  uint64_t frames_mixed = 0;  // stereo frames mixed since modplay
  int peak = 0;               // highest |sample| mixed since modplay or reset_peak()
  int loops = 0;              // times the tune has come round to its start again
};
Playback playback();
void reset_peak();

// The devices modinit found: names as the menu shows them (code page 437).
int device_count();
const char* device_name(int index);

}  // namespace modkit
