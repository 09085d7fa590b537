// Real and virtual time, and the frame timing of the VGA.
#include "clock.h"

#include <cerrno>
#include <ctime>

namespace pc {

namespace {
constexpr __int128 NANOS_PER_SECOND_MILLI = static_cast<__int128>(1000000000) * 1000;
// The retrace covers scan lines 412 and 413 of the 449 lines of a 70 Hz frame.
constexpr int RETRACE_LINES = 2;
constexpr int FRAME_LINES = 449;
}  // namespace

nanos frame_start(int64_t k) {
  return static_cast<nanos>((static_cast<__int128>(k) * NANOS_PER_SECOND_MILLI) /
                            FRAME_RATE_MILLIHZ);
}

int64_t frame_at(nanos t) {
  if (t < 0) return -1;
  int64_t k = static_cast<int64_t>((static_cast<__int128>(t) * FRAME_RATE_MILLIHZ) /
                                   NANOS_PER_SECOND_MILLI);
  // Integer rounding may put t one frame off at an exact boundary; settle on frame_start.
  while (frame_start(k + 1) <= t) ++k;
  while (frame_start(k) > t) --k;
  return k;
}

nanos retrace_length() { return (frame_start(1) * RETRACE_LINES) / FRAME_LINES; }

bool in_retrace(nanos t) {
  int64_t k = frame_at(t);
  return t - frame_start(k) < retrace_length();
}

namespace {

nanos monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<nanos>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class RealClock : public Clock {
 public:
  RealClock() : origin_(monotonic_now()) {}
  nanos now() const override { return monotonic_now() - origin_; }
  void sleep_until(nanos deadline) override {
    nanos absolute = origin_ + deadline;
    timespec ts{static_cast<time_t>(absolute / 1000000000),
                static_cast<long>(absolute % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
  bool is_virtual() const override { return false; }

 private:
  nanos origin_;
};

class VirtualClock : public Clock {
 public:
  nanos now() const override { return now_; }
  void sleep_until(nanos deadline) override {
    if (deadline > now_) now_ = deadline;
  }
  bool is_virtual() const override { return true; }

 private:
  nanos now_ = 0;
};

}  // namespace

std::unique_ptr<Clock> make_real_clock() { return std::make_unique<RealClock>(); }
std::unique_ptr<Clock> make_virtual_clock() { return std::make_unique<VirtualClock>(); }

}  // namespace pc
