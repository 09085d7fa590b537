// Kept apart because SDL_syswm.h brings in the X11 headers and their macros.
#include "display_fd.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <signal.h>
#include <unistd.h>

namespace pc {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {
// Xlib's own handler for a lost display calls exit() from whichever thread noticed, which runs
// the program's destructors under its running threads. The window is gone with the display,
// and there is nothing else of the host to give back, so the process ends at once, as on a
// hangup.
int display_lost(::Display*) {
  static const char message[] = "the display went away; ending\n";
  ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
  (void)written;
  _exit(128 + SIGHUP);
}
}  // namespace
#endif

void end_process_when_display_lost() {
#if defined(SDL_VIDEO_DRIVER_X11)
  XSetIOErrorHandler(display_lost);
#endif
}

int display_connection_fd([[maybe_unused]] SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
      info.info.x11.display)
    return ConnectionNumber(info.info.x11.display);
#endif
  return -1;
}

}  // namespace pc
