// Opening the window through its module.
#include "window_module.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/dos/modules.h"

namespace pc {

std::unique_ptr<Backend> make_window_backend(const WindowOptions& options, std::string& error) {
#if WITH_WINDOW
  // The window comes in a package of its own, which a terminal user may not have installed.
  if (access((module_dir("oxil-window.so") + "/oxil-window.so").c_str(), F_OK) != 0) {
    error = "cannot open a window: the window is not installed (" + module_dir("oxil-window.so") +
            "/oxil-window.so); on Debian it comes with the package oxil-window: "
            "apt install oxil-window";
    return nullptr;
  }
  std::string why;
  void* entry = load_module_entry("oxil-window.so", "oxil_window_module", why);
  if (!entry) {
    error = "cannot open a window: " + why;
    return nullptr;
  }
  // The symbol found is a function returning the module's table, so it is called to get the table.
  const WindowModule* module = reinterpret_cast<const WindowModule* (*)()>(entry)();
  // A null table, or one with another version number, is refused before its open pointer is
  // called, since its layout may differ.
  if (!module || module->version != WINDOW_MODULE_VERSION) {
    error = "cannot open a window: " + module_dir("oxil-window.so") +
            "/oxil-window.so is from another version";
    return nullptr;
  }
  // On failure the module's open sets `error` itself and returns nullptr.
  return module->open(options, error);
#else
  (void)options;
  error = "cannot open a window: this build has no window (built with WITH_WINDOW=OFF)";
  return nullptr;
#endif
}

bool display_available() {
#if WITH_WINDOW
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as unset.
  return (x && *x) || (w && *w);
#else
  return false;
#endif
}

}  // namespace pc
