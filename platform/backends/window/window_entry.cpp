// The entry point of the module oxil-window.so.
#include "window_backend.h"

namespace {

const pc::WindowModule window_module = {pc::WINDOW_MODULE_VERSION, &pc::open_sdl_window};

}  // namespace

extern "C" __attribute__((visibility("default"))) const pc::WindowModule* oxil_window_module() {
  return &window_module;
}
