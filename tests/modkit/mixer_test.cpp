// The kit's mixer: loading, looping at the end or stopping there, and the channel scales.
#include "platform/modkit/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tiny_mods.h"

namespace {

// Frames per second; RATE / 10 is 100 ms of sound.
constexpr int RATE = 10000;

// Mixes `frames` frames and returns the highest |sample| among them.
int mix_peak(modkit::Mixer& m, int frames) {
  // Two int16 values per frame.
  std::vector<int16_t> buffer(static_cast<size_t>(frames) * 2);
  m.mix(buffer.data(), frames);
  int peak = 0;
  // Widened to int before abs, so that -32768 cannot overflow.
  for (int16_t v : buffer) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak;
}

TEST(Mixer, LoadsWholeModsAndRefusesBrokenOnes) {
  std::vector<uint8_t> good = tiny::bytes(tiny::song());
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  std::vector<uint8_t> empty;
  struct Case {
    const char* what;
    // A reference is safe here: the vectors it binds outlive the loop.
    const std::vector<uint8_t>& bytes;
    int result;
  };
  for (const Case& c :
       {Case{"whole", good, 0}, Case{"truncated", cut, 1}, Case{"empty", empty, 1}}) {
    modkit::Mixer m;
    EXPECT_EQ(m.load(c.bytes.data(), c.bytes.size()), c.result) << c.what;
    // start must succeed exactly when load returned 0.
    EXPECT_EQ(m.start(RATE, true), c.result == 0) << c.what;
  }
  modkit::Mixer twice;
  ASSERT_EQ(twice.load(good.data(), good.size()), 0);
  EXPECT_EQ(twice.load(good.data(), good.size()), 1) << "a mixer holds one module";
}

TEST(Mixer, LoopingTuneComesRoundAndKeepsSounding) {
  // 4 rows at speed 1: 80 ms a round.
  std::vector<uint8_t> bytes = tiny::bytes(tiny::song({0, 1, 2, 3}, 4, 1));
  modkit::Mixer m;
  ASSERT_EQ(m.load(bytes.data(), bytes.size()), 0);
  ASSERT_TRUE(m.start(RATE, true));
  EXPECT_EQ(m.rate(), RATE);
  // length_ms converted to frames: this tune's 80 ms gives 800 frames at 10000 Hz.
  int round_frames = m.length_ms() * RATE / 1000;
  ASSERT_GT(round_frames, 0);
  for (int round = 1; round <= 5; ++round) {
    EXPECT_GT(mix_peak(m, round_frames), 0) << "round " << round;
  }
  // Five rounds of mixing cover at least four wraps from the end back to the start.
  EXPECT_GE(m.loops(), 4);
  EXPECT_FALSE(m.ended());
  // Five rounds of 800 frames each give exactly 4000 frames counted.
  EXPECT_EQ(m.frames_mixed(), static_cast<uint64_t>(5 * round_frames));
}

TEST(Mixer, TuneThatDoesNotLoopFallsSilentAtItsEnd) {
  std::vector<uint8_t> bytes = tiny::bytes(tiny::song({0, 1, 2, 3}, 4, 1));
  modkit::Mixer m;
  ASSERT_EQ(m.load(bytes.data(), bytes.size()), 0);
  ASSERT_TRUE(m.start(RATE, false));
  int round_frames = m.length_ms() * RATE / 1000;
  // Halfway through the tune, the note still sounds.
  EXPECT_GT(mix_peak(m, round_frames / 2), 0);
  // This buffer crosses the end, so its peak is not checked.
  mix_peak(m, round_frames);  // past the end: the rest of this buffer is silence
  // A buffer lying wholly after the end must be silent, and the mixer must report that the tune
  // ended.
  EXPECT_EQ(mix_peak(m, round_frames), 0);
  EXPECT_TRUE(m.ended());
}

TEST(Mixer, ChannelScalesSilenceOnlyTheirOwnChannel) {
  for (int channel = 0; channel < 4; ++channel) {
    std::vector<uint8_t> bytes = tiny::bytes(tiny::song({channel}, 64, 6));
    struct Case {
      int own_scale, other_scale;
      bool heard;
    };
    // The note plays only on `channel`. Other channels at 255 therefore add nothing, while the
    // smallest nonzero own scale (1) must still be heard.
    for (const Case& c : {Case{255, 0, true}, Case{0, 255, false}, Case{1, 0, true}}) {
      modkit::Mixer m;
      ASSERT_EQ(m.load(bytes.data(), bytes.size()), 0);
      for (int k = 0; k < 4; ++k) m.set_scale(k, k == channel ? c.own_scale : c.other_scale);
      ASSERT_TRUE(m.start(RATE, true));
      EXPECT_EQ(mix_peak(m, RATE / 10) > 0, c.heard)
          << "note on channel " << channel << ", its scale " << c.own_scale << ", others "
          << c.other_scale;
    }
  }
}

TEST(Mixer, ScaleChangesWhilePlayingTakeEffect) {
  std::vector<uint8_t> bytes = tiny::bytes(tiny::song({2}, 64, 6));
  modkit::Mixer m;
  ASSERT_EQ(m.load(bytes.data(), bytes.size()), 0);
  ASSERT_TRUE(m.start(RATE, true));
  int full = mix_peak(m, RATE / 10);
  m.set_scale(2, 128);
  // 50 ms are mixed and thrown away so that at least one 20 ms tick takes up the new scale before
  // measuring.
  mix_peak(m, RATE / 20);  // a change is taken up at the next tick (20 ms)
  int half = mix_peak(m, RATE / 10);
  m.set_scale(2, 0);
  mix_peak(m, RATE / 20);
  int none = mix_peak(m, RATE / 10);
  EXPECT_GT(full, 0);
  // Scale 128 of 255 should give about half of the full peak, within a tenth of full.
  EXPECT_NEAR(half, full / 2, full / 10);
  EXPECT_EQ(none, 0);
}

}  // namespace

namespace {

// Unlike set_scale, mute must take effect in the first buffer after it, without waiting for a
// tick.
TEST(Mixer, MuteSilencesTheVeryNextBuffer) {
  std::vector<uint8_t> bytes = tiny::bytes(tiny::song({0, 1, 2, 3}, 64, 6));
  modkit::Mixer m;
  ASSERT_EQ(m.load(bytes.data(), bytes.size()), 0);
  ASSERT_TRUE(m.start(RATE, true));
  EXPECT_GT(mix_peak(m, 256), 0);
  m.mute();
  EXPECT_EQ(mix_peak(m, 256), 0);
  EXPECT_EQ(mix_peak(m, RATE), 0);
}

}  // namespace
