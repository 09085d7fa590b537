// A program's run on the PC.
#include "session.h"

#include "conio.h"
#include "platform/machine/machine.h"

namespace pc {

void start_with(std::unique_ptr<Backend> backend) {
  machine_start(std::move(backend));
  conio_reset();
}

void stop() {
  machine_stop();
  conio_reset();
}

}  // namespace pc
