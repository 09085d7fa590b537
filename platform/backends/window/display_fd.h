// The connection to the display server, for sleeping on it directly.
#pragma once

struct SDL_Window;

namespace pc {

// The file descriptor of the window's X11 connection, or -1 when the window is not on X11.
// Waiting for it to become readable wakes the program when input arrives, with one system call
// per wait and a deadline precise to the nanosecond.
int display_connection_fd(SDL_Window* window);

// Makes a lost X display end the process at once (status 129) instead of through exit().
void end_process_when_display_lost();

}  // namespace pc
