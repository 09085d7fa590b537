// The emulated PC for one test, fuzz input or benchmark: a headless backend with a key script
// and a virtual clock, started for the life of the object and stopped at its end. A program
// end (pc_exit) during that time throws ProgramEnded instead of ending the process.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/backends/headless/headless_backend.h"

namespace testkit {

// Thrown by the exit handler of a HeadlessPc: the program ended with `status`.
struct ProgramEnded {
  int status;
};

// An exit handler that throws ProgramEnded.
[[noreturn]] void throw_on_exit(int status);

// The headless backend, with a hook that runs whenever the program asks for a key while the
// BIOS buffer is empty: the moment to look at the screen between two keys.
class ObservingBackend : public pc::HeadlessBackend {
 public:
  using pc::HeadlessBackend::HeadlessBackend;
  std::function<void()> on_key_wanted;
  void key_wanted(pc::Clock& clock) override {
    if (on_key_wanted) on_key_wanted();
    pc::HeadlessBackend::key_wanted(clock);
  }
};

// Key script items: a key given when the program asks for one, and a pause of frames.
pc::KeyScriptItem press(uint16_t word);
pc::KeyScriptItem pause_frames(int frames);

class HeadlessPc {
 public:
  // `record`: keep every presented frame in the backend's log.
  explicit HeadlessPc(std::vector<pc::KeyScriptItem> script = {}, bool record = false);
  ~HeadlessPc();
  HeadlessPc(const HeadlessPc&) = delete;
  HeadlessPc& operator=(const HeadlessPc&) = delete;
  ObservingBackend& backend() { return *backend_; }

 private:
  ObservingBackend* backend_;
};

}  // namespace testkit
