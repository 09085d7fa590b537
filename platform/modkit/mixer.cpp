// The mixer on libxmp.
#include "mixer.h"

#include <xmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "mod_check.h"

namespace modkit {

namespace {
xmp_context ctx(void* p) { return static_cast<xmp_context>(p); }
}  // namespace

Mixer::Mixer() = default;

Mixer::~Mixer() {
  if (!context_) return;
  if (started_) xmp_end_player(ctx(context_));
  if (loaded_) xmp_release_module(ctx(context_));
  xmp_free_context(ctx(context_));
}

int Mixer::load(const unsigned char* data, size_t size) {
  if (loaded_ || !is_whole_mod(data, size)) return 1;
  if (!context_) {
    context_ = xmp_create_context();
    if (!context_) return 4;
  }
  errno = 0;
  // libxmp's loader takes the buffer as read-only despite the signature.
  int r = xmp_load_module_from_memory(ctx(context_), const_cast<unsigned char*>(data),
                                      static_cast<long>(size));
  if (r == -XMP_ERROR_SYSTEM && errno == ENOMEM) return 4;
  if (r != 0) return 1;
  loaded_ = true;
  return 0;
}

bool Mixer::start(int rate, bool loop) {
  if (!loaded_ || started_) return false;
  rate = std::clamp(rate, XMP_MIN_SRATE, 48000);
  if (xmp_start_player(ctx(context_), rate, 0) != 0) return false;
  started_ = true;
  rate_ = rate;
  loop_ = loop;
  xmp_module_info info;
  xmp_get_module_info(ctx(context_), &info);
  length_ms_ = info.num_sequences > 0 ? info.seq_data[0].duration : 0;
  // Starting the player sets every channel volume to full; the scales go on top.
  for (int c = 0; c < 4; ++c) apply_scale(c);
  return true;
}

void Mixer::apply_scale(int channel) {
  // libxmp's channel volume runs from 0 to 100; only a scale of 0 silences a channel.
  xmp_channel_vol(ctx(context_), channel, (scale_[channel] * 100 + 254) / 255);
}

void Mixer::set_scale(int channel, int scale) {
  if (channel < 0 || channel > 3) return;
  std::lock_guard<std::mutex> hold(lock_);
  scale_[channel] = std::clamp(scale, 0, 255);
  if (started_) apply_scale(channel);
}

void Mixer::mix(int16_t* out, int frames) {
  std::lock_guard<std::mutex> hold(lock_);
  int bytes = frames * 4;
  const bool sounding = started_ && !ended_.load() && !muted_.load();
  int r = sounding ? xmp_play_buffer(ctx(context_), out, bytes, loop_ ? 0 : 1) : -XMP_END;
  if (r != 0) {
    // The tune has ended, never started or was muted: silence.
    std::memset(out, 0, static_cast<size_t>(bytes));
    if (sounding) ended_.store(true);
  } else {
    xmp_frame_info info;
    xmp_get_frame_info(ctx(context_), &info);
    loops_.store(info.loop_count);
  }
  int peak = peak_.load();
  for (int i = 0; i < frames * 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(out[i])));
  peak_.store(peak);
  frames_mixed_.fetch_add(static_cast<uint64_t>(frames));
}

}  // namespace modkit
