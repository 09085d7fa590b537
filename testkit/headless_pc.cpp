// The emulated PC for one test, fuzz input or benchmark.
#include "headless_pc.h"

#include <memory>
#include <utility>

#include "platform/machine/machine.h"
#include "platform/dos/session.h"

namespace testkit {

// Installed as the exit handler, so a program end reaches the test as ProgramEnded.
void throw_on_exit(int status) { throw ProgramEnded{status}; }

pc::KeyScriptItem press(uint16_t word) { return pc::KeyScriptItem{word, 0}; }
// A zero key word with a frame count marks a pause, not a key.
pc::KeyScriptItem pause_frames(int frames) { return pc::KeyScriptItem{0, frames}; }

HeadlessPc::HeadlessPc(std::vector<pc::KeyScriptItem> script, bool record) {
  auto b = std::make_unique<ObservingBackend>(std::move(script));
  // Taken before start_with takes ownership of the backend.
  backend_ = b.get();
  backend_->record_frames(record);
  // Set before starting, so an exit during the run throws.
  pc::set_exit_handler(throw_on_exit);
  pc::start_with(std::move(b));
}

HeadlessPc::~HeadlessPc() {
  // Stops first, so the handler still covers stop.
  pc::stop();
  pc::set_exit_handler(nullptr);
}

}  // namespace testkit
