// The SDL2 audio side of the kit is the module oxil-sound.so, loaded the first time the kit
// looks for sound devices, so that a program that never does loads no audio library. This is
// its entry point: a table of the functions output.h offers, with C linkage so that it is
// found by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output.h"

namespace modkit {

// Fills `frames` stereo frames of signed 16-bit samples; called on the device's own thread.
using FillSound = void (*)(void* user, int16_t* out, int frames);

// The number changes whenever the table or the classes it passes change.
constexpr int SOUND_MODULE_VERSION = 1;
struct SoundModule {
  int version;
  bool (*audio_up)();
  void (*audio_down)();
  int (*audio_device_count)();
  std::vector<std::string> (*audio_devices)(int limit);
  bool (*default_output_opens)();
  std::string (*audio_driver)();
  std::unique_ptr<Output> (*open_device_output)(const std::string& device, int rate, FillSound fill,
                                                void* user);
};

}  // namespace modkit

extern "C" const modkit::SoundModule* oxil_sound_module();
