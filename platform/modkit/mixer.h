// The kit's mixer: one loaded module and its player (libxmp), mixing signed 16-bit stereo.
//
// mix() runs on the sound thread while set_scale() may be called from the program's thread;
// a lock keeps them apart. The counters can be read from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace modkit {

class Mixer {
 public:
  Mixer();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // Loads a module from memory. Returns 0, 1 (not a whole four-channel MOD, or the player
  // refuses it) or 4 (out of memory).
  int load(const unsigned char* data, size_t size);
  // Starts the loaded module at `rate` Hz (kept within what the player can do), looping at its
  // end or going silent there. False when nothing is loaded or the player cannot start.
  bool start(int rate, bool loop);
  // Channel volume scale, 0 to 255, for channel 0 to 3.
  void set_scale(int channel, int scale);
  // Fills `frames` stereo frames (left, right) of signed 16-bit samples.
  void mix(int16_t* out, int frames);
  // From now on mix() gives silence: the first step of a stop, taken before the device is
  // released (which can take a buffer or two), so that the music ends at once.
  void mute() { muted_.store(true); }

  int rate() const { return rate_; }
  uint64_t frames_mixed() const { return frames_mixed_.load(); }
  int peak() const { return peak_.load(); }
  void reset_peak() { peak_.store(0); }
  int loops() const { return loops_.load(); }
  // True once a tune that does not loop has played to its end.
  bool ended() const { return ended_.load(); }
  // The module's length in milliseconds as the player reckons it (0 before start).
  int length_ms() const { return length_ms_; }

 private:
  void apply_scale(int channel);

  void* context_ = nullptr;  // xmp_context
  bool loaded_ = false;
  bool started_ = false;
  bool loop_ = true;
  int rate_ = 0;
  int length_ms_ = 0;
  int scale_[4] = {255, 255, 255, 255};
  std::mutex lock_;
  std::atomic<uint64_t> frames_mixed_{0};
  std::atomic<int> peak_{0};
  std::atomic<int> loops_{0};
  std::atomic<bool> ended_{false};
  std::atomic<bool> muted_{false};
};

}  // namespace modkit
