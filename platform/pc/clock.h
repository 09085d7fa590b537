// Time on the emulated PC: one clock behind an interface, real or virtual.
//
// A frame is 1/70.086 s (the VGA's 70 Hz text and mode-13h timing). Frame k starts, by this
// model, at the start of its vertical retrace; the retrace lasts 2 of the 449 scan lines.
#pragma once

#include <cstdint>
#include <memory>

namespace pc {

using nanos = int64_t;

constexpr int64_t FRAME_RATE_MILLIHZ = 70086;  // 70.086 Hz

// Start of frame k (the start of its vertical retrace), in nanoseconds from the clock's zero.
nanos frame_start(int64_t k);
// Number of the frame that `t` lies in.
int64_t frame_at(nanos t);
// Length of the vertical retrace.
nanos retrace_length();
// Is the vertical retrace active at time t.
bool in_retrace(nanos t);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual nanos now() const = 0;
  // Returns no earlier than `deadline`. The real clock sleeps; the virtual clock jumps.
  virtual void sleep_until(nanos deadline) = 0;
  virtual bool is_virtual() const = 0;
};

// Monotonic host time from the moment of creation; sleeps on absolute deadlines.
std::unique_ptr<Clock> make_real_clock();
// Starts at 0 and advances only when something waits.
std::unique_ptr<Clock> make_virtual_clock();

}  // namespace pc
