// The estimate of what the terminal has not taken yet: nothing paced on a terminal that keeps
// up, the leaky bucket from the first refusal on, the rate lowered and raised, a device's own
// count.
#include "platform/backends/terminal/output_pace.h"

#include <gtest/gtest.h>

namespace {

using pc::term::OutputPace;

constexpr pc::nanos MS = 1'000'000;

TEST(OutputPace, AFastTerminalIsNeverPaced) {
  OutputPace p(16384);
  for (int i = 0; i < 100; ++i) p.wrote(20000, i * 17 * MS);
  EXPECT_FALSE(p.slow());
  EXPECT_EQ(p.queued(2000 * MS), 0u);
  EXPECT_EQ(p.ready_at(2000 * MS), 2000 * MS);
}

TEST(OutputPace, FromTheFirstRefusalTheQueueDrainsAtTheGuessedRate) {
  OutputPace p(16000);
  // 20,000 bytes in 200 ms, then refused: the terminal took 4,000 of them, 20,000 B/s, taken
  // at a third or so.
  for (int i = 0; i < 10; ++i) p.wrote(2000, i * 20 * MS + 20 * MS);
  p.refused(220 * MS);
  EXPECT_TRUE(p.slow());
  EXPECT_NEAR(p.rate(), 7000, 500);
  EXPECT_EQ(p.queued(220 * MS), 16000u);
  // Draining at that rate: empty 2.3 s later, a frame may go when nearly so.
  EXPECT_NEAR(static_cast<double>(p.queued(1020 * MS)), 10400, 500);
  EXPECT_NEAR(static_cast<double>(p.ready_at(220 * MS)), 2480.0 * MS, 60.0 * MS);
  EXPECT_EQ(p.queued(3000 * MS), 0u);
  // A flush leaves what the reading side took into its line discipline.
  p.flushed(300 * MS);
  EXPECT_EQ(p.queued(300 * MS), 4096u);
}

TEST(OutputPace, ARefusalTheEstimateHadRoomForLowersTheRateAndQuietRaisesIt) {
  OutputPace p(16000);
  p.wrote(20000, 10 * MS);
  p.refused(210 * MS);
  double first = p.rate();
  ASSERT_GT(first, 0);
  // Long after: the estimate has the queue empty, yet the next writes are refused.
  p.wrote(2000, 3000 * MS);
  p.refused(3001 * MS);
  EXPECT_NEAR(p.rate(), first * 0.5, first * 0.02);
  // Refused again at once: one lowering per half second.
  p.refused(3002 * MS);
  EXPECT_NEAR(p.rate(), first * 0.5, first * 0.02);
  // A refusal the estimate expected (the queue still full) lowers nothing.
  double now_rate = p.rate();
  p.refused(3400 * MS);
  EXPECT_EQ(p.rate(), now_rate);
  // Frames go out with no refusal for two seconds: raised by a quarter.
  p.frame_sent(5700 * MS);
  EXPECT_NEAR(p.rate(), now_rate * 1.25, 1);
}

TEST(OutputPace, AFastTerminalThatPausedIsNotPaced) {
  // 60,000 bytes in two milliseconds before the first refusal: a window busy for a moment.
  OutputPace p(16000);
  p.wrote(30000, 1000 * MS);
  p.wrote(30000, 1002 * MS);
  p.refused(1002 * MS);
  EXPECT_FALSE(p.slow());
  EXPECT_EQ(p.ready_at(1003 * MS), 1003 * MS);
}

TEST(OutputPace, ARefusalBeforeTheQueueCouldBeFullTellsNothingYet) {
  OutputPace p(16000);
  p.wrote(12000, 1000 * MS);
  p.refused(1001 * MS);
  EXPECT_FALSE(p.slow());
  // More written in the same burst, refused again: now it is known.
  for (int i = 1; i <= 10; ++i) p.wrote(1000, (1001 + i * 17) * MS);
  p.refused(1200 * MS);
  EXPECT_TRUE(p.slow());
  EXPECT_GT(p.rate(), 0);
}

TEST(OutputPace, ALargeFrameIsNoSlowTerminal) {
  // Refused 12,000 bytes into a frame of 20,000, the queue holding 16,000: mostly this frame.
  OutputPace p(16000);
  for (int i = 0; i < 10; ++i) p.wrote(1000, i * 50 * MS);
  p.wrote(12000, 500 * MS);
  p.refused(500 * MS, 12000);
  EXPECT_FALSE(p.slow());
  // Refused with older frames filling the queue: slow.
  p.refused(610 * MS, 500);
  EXPECT_TRUE(p.slow());
}

TEST(OutputPace, ADeviceThatCountsItsQueueIsBelieved) {
  OutputPace p;
  p.counted(5000, 100 * MS);
  EXPECT_TRUE(p.slow());
  EXPECT_EQ(p.queued(100 * MS), 5000u);
}

TEST(OutputPace, APseudoTerminalsQueueHoldsKilobytes) {
  size_t capacity = pc::term::pty_queue_capacity();
  EXPECT_GE(capacity, 1024u);
  EXPECT_LE(capacity, size_t{1} << 20);
}

}  // namespace
