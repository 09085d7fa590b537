// A program's run on the PC: the machine with a backend, and the DOS services in their start
// state. The command line (platform/start) starts a run this way; tests do it directly.
#pragma once

#include <memory>

#include "platform/machine/backend.h"

namespace pc {

// Starts the PC with a given backend. The clock is virtual when the backend asks for it.
void start_with(std::unique_ptr<Backend> backend);
// Ends the PC without ending the process (tests): restores the backend and resets the card,
// the key buffer, the clock and the console library. Harmless when nothing runs.
void stop();

}  // namespace pc
