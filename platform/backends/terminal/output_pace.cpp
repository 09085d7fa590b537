// The terminal's queue, counted or estimated.
#include "output_pace.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pc::term {

namespace {

constexpr double NANOS = 1e9;
// Slower than this is no terminal worth a frame: the rate is never taken lower.
constexpr double SLOWEST = 100;
// "Near empty": what the terminal takes in a sixtieth of a second, at least a few cells.
constexpr double LOW_WATER_SECONDS = 1.0 / 60;
constexpr double LOW_WATER_BYTES = 128;
// A flush leaves what the reading side's line discipline holds (its buffer on Linux).
constexpr size_t FLUSH_KEEPS = 4096;
constexpr double GUESS_SHARE = 0.35;
constexpr size_t MIN_TAKEN = 1024;
// A write the estimate had no room for, taken whole: the terminal is faster than estimated (it
// was only stopped for a while): the rate is doubled. The capacity varies by a third or so.
constexpr double ROOM_SLACK = 1.5;
// Writes closer together than this are one burst.
constexpr nanos BURST_GAP = 100'000'000;
// A terminal that takes this much a second is not paced.
constexpr double FAST = 1e6;
// However slow the estimate, a frame waits no longer than this.
constexpr nanos LONGEST_WAIT = 3'000'000'000;
// The rate is then found as a sender on a network finds its own: lowered by a third when a
// write is refused that the estimate had room for (at most every half second), raised by a
// quarter every two seconds while none is. A measurement between refusals would not do: the
// bytes a full queue holds vary by a third with the sizes of the writes.
constexpr nanos RAISE_AFTER = 2'000'000'000;
constexpr double RAISE_BY = 1.25;
constexpr nanos LOWER_AFTER = 500'000'000;
constexpr double LOWER_BY = 0.5;
// A refusal with the estimate below this share of the capacity: the rate was too high.
constexpr double SURPRISE = 0.75;

}  // namespace

void OutputPace::wrote(size_t n, nanos now) {
  // A burst of output: writes without a pause between them (frames at 60 a second are one).
  if (total_ == 0 || now - last_write_ > BURST_GAP) {
    first_write_ = now;
    total_ = 0;
  }
  last_write_ = now;
  total_ += n;
  double level = static_cast<double>(queued(now));
  if (slow_ && rate_ > 0 && capacity_ > 0 &&
      level + static_cast<double>(n) > ROOM_SLACK * static_cast<double>(capacity_)) {
    rate_ *= 2;
    changed_at_ = now;
    if (rate_ >= FAST) {
      slow_ = false;
      rate_ = 0;
    }
    level = 0;
  }
  level_ = level + static_cast<double>(n);
  level_at_ = now;
}

void OutputPace::refused(nanos now, size_t current) {
  if (!slow_) {
    // Mostly the frame on its way: a large frame, not a slow terminal. Frames before it still
    // queued: the terminal is slower than the program.
    if (capacity_ > 0 && current + capacity_ / 2 > capacity_) return;
    // The first refusal: the terminal took what was written less what the queue holds, since
    // the burst began. A first guess, rough, taken at a third: rather too slow than too fast.
    // A terminal that took little so far tells nothing yet: it may have stopped for a moment
    // (the next refusal, with more written, tells more). One that took much that fast only
    // paused (a window busy for a moment).
    if (capacity_ == 0 || total_ < capacity_ + MIN_TAKEN) return;
    double guess = GUESS_SHARE * static_cast<double>(total_ - capacity_) * NANOS /
                   static_cast<double>(std::max<nanos>(now - first_write_, 1));
    if (guess >= FAST) return;
    rate_ = std::max(SLOWEST, guess);
    slow_ = true;
    changed_at_ = lowered_at_ = now;
  } else if (rate_ > 0 && capacity_ > 0 &&
             static_cast<double>(queued(now)) < SURPRISE * static_cast<double>(capacity_)) {
    if (now - lowered_at_ >= LOWER_AFTER) {
      rate_ = std::max(SLOWEST, rate_ * LOWER_BY);
      lowered_at_ = now;
    }
    changed_at_ = now;
  }
  // The queue is full, whatever the estimate said.
  if (capacity_ > 0) level_ = static_cast<double>(capacity_);
  level_at_ = now;
}

void OutputPace::frame_sent(nanos now) {
  if (!slow_ || rate_ <= 0) return;
  if (now - changed_at_ >= RAISE_AFTER) {
    rate_ *= RAISE_BY;
    changed_at_ = now;
  }
  // Fast again: no longer paced.
  if (rate_ >= FAST) {
    slow_ = false;
    rate_ = 0;
  }
}

void OutputPace::flushed(nanos now) {
  // What the terminal's side has already taken into its line discipline stays.
  level_ = static_cast<double>(std::min<size_t>(capacity_, FLUSH_KEEPS));
  level_at_ = now;
}

void OutputPace::counted(size_t queued, nanos now) {
  slow_ = slow_ || queued > 0;
  level_ = static_cast<double>(queued);
  level_at_ = now;
}

size_t OutputPace::queued(nanos now) const {
  if (!slow_) return 0;
  double level = level_;
  if (rate_ > 0 && now > level_at_) level -= rate_ * static_cast<double>(now - level_at_) / NANOS;
  return level > 0 ? static_cast<size_t>(level) : 0;
}

nanos OutputPace::drain_time(nanos now) const {
  if (rate_ <= 0) return 0;
  return static_cast<nanos>(static_cast<double>(queued(now)) * NANOS / rate_);
}

nanos OutputPace::ready_at(nanos now) const {
  if (!slow_ || rate_ <= 0) return now;
  double low = std::max(LOW_WATER_BYTES, rate_ * LOW_WATER_SECONDS);
  double above = static_cast<double>(queued(now)) - low;
  if (above <= 0) return now;
  return now + std::min(LONGEST_WAIT, static_cast<nanos>(above * NANOS / rate_));
}

size_t pty_queue_capacity() {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 0;
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
  static const char block[4096] = {};
  size_t total = 0;
  while (total < (size_t{1} << 20)) {
    ssize_t n = write(slave, block, sizeof block);
    if (n > 0) {
      total += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(slave);
  close(master);
  return total;
}

}  // namespace pc::term
