// Optional parts loaded on demand: the window and the sound device are shared modules
// (oxil-window.so, oxil-sound.so) that pull in SDL2 and the display and audio libraries, so a
// run in the terminal or headless never loads those. A module is found beside the running
// program: <prefix>/<libdir>/oxil/ when installed, or the same folder under the build root for
// a program run from the build tree. No path of the build tree is compiled in.
#pragma once

#include <string>

namespace pc {

// Loads the module `file` (e.g. "oxil-window.so") once and returns its entry point `entry`,
// or nullptr with the reason, on one line, in `error`. A module stays loaded until the end.
// Display and audio modules are not loaded in a headless run; `headless_too` is for the others
// (the archive reader).
void* load_module_entry(const char* file, const char* entry, std::string& error,
                        bool headless_too = false);

// The folder the module `file` is loaded from.
std::string module_dir(const char* file);

// A headless run opens no window and no sound device: the command line turns the display and
// audio modules off for it, and the MOD-player kit then offers only its silent output.
void set_modules_allowed(bool allowed);

}  // namespace pc
