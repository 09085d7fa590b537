// The loader's tune: the committed file is what the composer writes, it is a whole MOD that
// plays for its full length and loops, and its looped samples join without a click.
#include "loopsong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mod_file.h"
#include "platform/modkit/mixer.h"
#include "platform/modkit/mod_check.h"

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> composed() {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(tune::write_mod(tune::compose_loopsong(), bytes, error)) << error;
  return bytes;
}

TEST(Loopsong, CommittedFilesAreWhatTheComposerWrites) {
  const std::vector<uint8_t> fresh = composed();
  for (const char* path : {"/examples/loopsong.mod", "/examples/art/loopsong.mod"}) {
    std::vector<uint8_t> committed = read_file(std::string(PROJECT_ROOT) + path);
    EXPECT_TRUE(committed == fresh) << path << " differs from the composer's output: rebuild the "
                                    << "'loopsong' target and commit the result";
  }
}

TEST(Loopsong, PlaysItsWholeLengthWithoutClippingAndLoops) {
  const tune::Song song = tune::compose_loopsong();
  std::vector<uint8_t> bytes = composed();
  ASSERT_TRUE(modkit::is_whole_mod(bytes.data(), bytes.size()));
  modkit::Mixer m;
  ASSERT_EQ(m.load(bytes.data(), bytes.size()), 0);
  constexpr int RATE = 10000;
  ASSERT_TRUE(m.start(RATE, true));
  // Speed 6 at 125 beats a minute: six ticks of 20 ms a row.
  const int expected_ms = static_cast<int>(song.positions.size()) * tune::MOD_ROWS * 6 * 20;
  EXPECT_EQ(m.length_ms(), expected_ms);

  // Mix one round in windows of two seconds: every window sounds, none clips.
  constexpr int WINDOW = 2 * RATE;
  std::vector<int16_t> buffer(WINDOW * 2);
  int64_t frames = 0;
  int window = 0;
  while (m.loops() == 0 && frames < 2LL * expected_ms * RATE / 1000) {
    m.mix(buffer.data(), WINDOW);
    frames += WINDOW;
    int peak = 0;
    for (int16_t v : buffer) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 1000) << "window " << window << " is (nearly) silent";
    EXPECT_LT(peak, 32767) << "window " << window << " clips";
    ++window;
  }
  EXPECT_EQ(m.loops(), 1);
  EXPECT_NEAR(static_cast<double>(frames), expected_ms * (RATE / 1000.0), WINDOW) << "one round";
}

TEST(Loopsong, LoopedSamplesJoinWithoutAStep) {
  const tune::Song song = tune::compose_loopsong();
  int looped = 0;
  for (const tune::Sample& s : song.samples) {
    if (s.loop_length <= 2) continue;
    ++looped;
    const auto* d = s.data.data();
    int end = s.loop_start + s.loop_length;
    int largest_step = 0;
    for (int i = s.loop_start + 1; i < end; ++i)
      largest_step = std::max(largest_step, std::abs(d[i] - d[i - 1]));
    // Playing on from the loop's last byte to its first is no bigger a step than any inside.
    EXPECT_LE(std::abs(d[s.loop_start] - d[end - 1]), largest_step) << s.name;
  }
  EXPECT_GE(looped, 2);
}

TEST(Loopsong, EveryInstrumentIsPlayed) {
  const tune::Song song = tune::compose_loopsong();
  std::vector<bool> used(song.samples.size() + 1);
  for (int p : song.positions)
    for (const auto& row : song.patterns[static_cast<size_t>(p)].rows)
      for (const tune::Cell& c : row) used[static_cast<size_t>(c.sample)] = true;
  for (size_t i = 1; i < used.size(); ++i) EXPECT_TRUE(used[i]) << song.samples[i - 1].name;
}

}  // namespace
