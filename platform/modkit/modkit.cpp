// The MOD-player kit's five operations, on the mixer (libxmp, mixer.cpp) and the outputs (SDL2
// audio or silent, output.cpp).
#include "modkit.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/dos/conio.h"
#include "platform/dos/dosfiles.h"
#include "mixer.h"
#include "mod_check.h"
#include "output.h"

namespace {

// Widest device name the menu shows: "  a  " and the name fit an 80-column row.
constexpr size_t MENU_NAME_WIDTH = 72;

struct Device {
  std::string sdl_name;  // "" for the default output
  std::string shown;     // as the menu shows it
};

std::vector<Device> devices;
uint8_t scales[4] = {255, 255, 255, 255};
std::unique_ptr<modkit::Mixer> mixer;
std::unique_ptr<modkit::Output> output;
bool exit_hook = false;

// A program may end while the music plays (an exit from anywhere): stop the sound thread
// before the rest of the process is torn down, and let the sound system go.
void shut_down_at_exit() {
  modstop();
  modkit::audio_down();
}

void hook_exit() {
  if (exit_hook) return;
  exit_hook = true;
  std::atexit(shut_down_at_exit);
}

// Reads the whole file, or as much of it as a MOD can hold. 0, 1 or 4 as modplay reports.
int read_tune(const char* name, std::vector<unsigned char>& bytes) {
  FILE* f = dos_fopen(name, "rb");
  if (!f) return MOD_CANNOT_READ;
  int result = MOD_PLAYING;
  try {
    unsigned char block[16384];
    size_t n;
    while (bytes.size() < modkit::MOD_MAX_BYTES && (n = std::fread(block, 1, sizeof block, f)) > 0)
      bytes.insert(bytes.end(), block, block + n);
    if (std::ferror(f)) result = MOD_CANNOT_READ;
  } catch (const std::bad_alloc&) {
    result = MOD_NO_MEMORY;
  }
  std::fclose(f);
  return result;
}

}  // namespace

void modinit() {
  hook_exit();
  devices.clear();
  bool sound = modkit::audio_up();
  // A sound system that lists no device and cannot open its default output has no sound.
  if (sound && modkit::audio_device_count() == 0 && !modkit::default_output_opens()) {
    modkit::audio_down();
    sound = false;
  }
  std::vector<std::string> found = modkit::audio_devices(MOD_MAX_DEVICES - 1);
  std::string driver = modkit::audio_driver();
  devices.push_back({"", sound ? "Default output (" + modkit::console_name(driver, 20) + ")"
                               : "Default output (silent: no sound device found)"});
  for (const std::string& name : found)
    devices.push_back({name, modkit::console_name(name, MENU_NAME_WIDTH)});
}

void modselect(uint16_t& device) {
  if (devices.empty()) modinit();
  const int count = static_cast<int>(devices.size());
  con_writeln("Sound output devices:");
  con_writeln("");
  for (int i = 0; i < count; ++i) {
    std::string line = std::string("  ") + static_cast<char>('a' + i) + "  " + devices[i].shown;
    con_writeln(line.c_str());
  }
  std::string none = std::string("  ") + static_cast<char>('a' + count) + "  No sound";
  con_writeln(none.c_str());
  con_writeln("");
  cputs("Select an output device : ");
  for (;;) {
    int key = getch();
    if (key == 0) {  // an extended key: its scan code follows
      getch();
      continue;
    }
    int choice = (key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key) - 'a';
    if (choice < 0 || choice > count) continue;
    putch('a' + choice);
    con_writeln("");
    device = choice == count ? MOD_NO_SOUND : static_cast<uint16_t>(choice);
    return;
  }
}

void modvolume(uint8_t channel1, uint8_t channel2, uint8_t channel3, uint8_t channel4) {
  const uint8_t v[4] = {channel1, channel2, channel3, channel4};
  for (int c = 0; c < 4; ++c) {
    scales[c] = v[c];
    if (mixer) mixer->set_scale(c, v[c]);
  }
}

// `effects` 0 asks for full effect handling, which is all this kit has.
void modplay(uint16_t& status, uint16_t device, uint16_t rate, uint16_t /*effects*/,
             uint16_t end_mode, const char* file_name) {
  if (mixer) {
    status = MOD_ALREADY_PLAYING;
    return;
  }
  hook_exit();
  std::vector<unsigned char> bytes;
  int r = read_tune(file_name ? file_name : "", bytes);
  std::unique_ptr<modkit::Mixer> m;
  if (r == MOD_PLAYING) {
    try {
      m = std::make_unique<modkit::Mixer>();
      r = m->load(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
      r = MOD_NO_MEMORY;
    }
  }
  if (r == MOD_PLAYING && !m->start(rate, end_mode == MOD_END_LOOP)) r = MOD_CANNOT_READ;
  if (r != MOD_PLAYING) {
    status = static_cast<uint16_t>(r);
    return;
  }
  for (int c = 0; c < 4; ++c) m->set_scale(c, scales[c]);

  std::unique_ptr<modkit::Output> out;
  if (device < devices.size()) {
    out = modkit::open_device_output(devices[device].sdl_name, *m);
    if (!out && device != 0) out = modkit::open_device_output("", *m);
  }
  if (!out) out = modkit::open_silent_output(*m);
  if (!out) {
    status = MOD_NO_MEMORY;
    return;
  }
  mixer = std::move(m);
  output = std::move(out);
  status = MOD_PLAYING;
}

void modstop() {
  if (!mixer) return;
  mixer->mute();   // silence from the next buffer the device asks for
  output.reset();  // the device is released: no more calls into the mixer
  mixer.reset();
  modkit::audio_down();
}

namespace modkit {

Playback playback() {
  Playback p;
  if (!mixer) return p;
  p.playing = true;
  p.output = output ? output->name() : "";
  p.rate = mixer->rate();
  p.frames_mixed = mixer->frames_mixed();
  p.peak = mixer->peak();
  p.loops = mixer->loops();
  return p;
}

void reset_peak() {
  if (mixer) mixer->reset_peak();
}

int device_count() { return static_cast<int>(devices.size()); }

const char* device_name(int index) {
  return index >= 0 && index < device_count() ? devices[index].shown.c_str() : "";
}

}  // namespace modkit
