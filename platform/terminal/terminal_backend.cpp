// The real-terminal backend. (Being built: until then the terminal cannot be used.)
#include "terminal_backend.h"

namespace pc {

std::unique_ptr<Backend> make_terminal_backend(std::string& error) {
  error = "the terminal backend is not available in this build yet; use --headless";
  return nullptr;
}

}  // namespace pc
