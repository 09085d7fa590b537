// A backend for benchmarks: no display, no input; waits sleep on the real clock.
#pragma once

#include "platform/machine/backend.h"

class SleepingBackend : public pc::Backend {
 public:
  const char* name() const override { return "sleeping"; }
  bool wants_virtual_clock() const override { return false; }
  void present(const pc::Frame&) override {}
  void wait(pc::Clock& clock, pc::nanos deadline) override { clock.sleep_until(deadline); }
  void restore(const pc::Frame&, bool) override {}
};
