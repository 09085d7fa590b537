#include "platform/pc/clock.h"

#include "platform/dos/conio.h"
#include "platform/pc/video.h"
#include "tests/support/test_support.h"
#include "platform/machine/ports.h"

namespace {

TEST(FrameTiming, FramesAreExactlyOneSeventyPointZeroEightSixthOfASecond) {
  EXPECT_EQ(pc::frame_start(0), 0);
  EXPECT_EQ(pc::frame_start(70086), 1000LL * 1000000000LL);  // 70,086 frames = 1,000 s
  for (int64_t k : {1LL, 2LL, 69LL, 70LL, 1000LL, 123456789LL}) {
    EXPECT_EQ(pc::frame_at(pc::frame_start(k)), k) << "start of frame " << k;
    EXPECT_EQ(pc::frame_at(pc::frame_start(k) - 1), k - 1) << "just before frame " << k;
  }
  // The retrace is 2 of 449 lines: about 64 microseconds.
  EXPECT_NEAR(static_cast<double>(pc::retrace_length()), 63550.0, 100.0);
  EXPECT_TRUE(pc::in_retrace(pc::frame_start(5)));
  EXPECT_FALSE(pc::in_retrace(pc::frame_start(5) + pc::retrace_length()));
}

using StatusPort = HeadlessPc;

// The polling loop a program uses to wait for the start of the next vertical retrace.
void wait_for_retrace() {
  while (inportb(0x3DA) & 0x08) {
  }
  while (!(inportb(0x3DA) & 0x08)) {
  }
}

TEST_F(StatusPort, RetraceWaitReturnsAtTheStartOfTheNextRetrace) {
  pc::wait_until(pc::frame_start(3) + 5000000);  // in the middle of frame 3
  wait_for_retrace();
  EXPECT_EQ(pc::now(), pc::frame_start(4));
  // Started inside a retrace: that one is let go by, the next one ends the wait.
  wait_for_retrace();
  EXPECT_EQ(pc::now(), pc::frame_start(5));
}

TEST_F(StatusPort, SingleReadsTellTheCurrentStateWithoutWaiting) {
  pc::wait_until(pc::frame_start(2) + 10);
  EXPECT_EQ(inportb(0x3DA) & 0x08, 0x08);
  outportb(0x3D4, 0x0A);  // any other access ends a poll
  pc::wait_until(pc::frame_start(2) + 1000000);
  EXPECT_EQ(inportb(0x3DA) & 0x08, 0);
  EXPECT_EQ(pc::now(), pc::frame_start(2) + 1000000);
}

TEST_F(StatusPort, EachWaitPresentsOneFrame) {
  headless->record_frames(true);
  for (int i = 0; i < 10; ++i) wait_for_retrace();
  EXPECT_EQ(pc::frame_number(), 10);
  ASSERT_EQ(headless->log().size(), 11u);  // frame 0 and one per retrace
  EXPECT_EQ(headless->log().back().number, 10);
}

using Delay = HeadlessPc;

TEST_F(Delay, ManyShortPausesDoNotDrift) {
  for (int i = 0; i < 20000; ++i) delay(1);
  EXPECT_EQ(pc::now(), 20LL * 1000000000LL);
}

TEST_F(Delay, APauseAfterALongGapStartsFromNow) {
  delay(5);
  pc::wait_until(pc::now() + 500000000);  // half a second of something else
  pc::nanos before = pc::now();
  delay(5);
  EXPECT_EQ(pc::now() - before, 5000000);
}

}  // namespace

namespace {

TEST_F(Delay, APauseAfterARetraceWaitIsWhole) {
  // The key prompt's step: a pause, then a retrace wait, then the next pause. Each pause lasts
  // its full time from when it starts.
  pc::wait_until(pc::frame_start(1));
  delay(25);
  wait_for_retrace();
  pc::nanos before = pc::now();
  delay(25);
  EXPECT_EQ(pc::now() - before, 25000000);
}

}  // namespace
