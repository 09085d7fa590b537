// The terminal device: raw mode, the screen modes the backend runs in, the signal handlers that
// give the terminal back on every way out, and the self-pipe through which they report.
//
// There is one terminal per process, so this state is global; the handlers use only
// async-signal-safe calls (write, tcsetattr, sigaction, raise).
#pragma once

#include <cstddef>
#include <string>

namespace pc::term {

// Takes over the terminal: saves its modes, sets raw input (keys arrive byte by byte, without
// echo; Ctrl-C, Ctrl-Z and Ctrl-\ still raise their signals), switches to the alternate screen
// with autowrap off and the cursor hidden. With `handle_signals` it installs the handlers:
//   SIGINT, SIGTERM, SIGHUP, SIGQUIT: give the terminal back, then end by the same signal;
//   SIGTSTP: give it back and stop; SIGCONT: take it again and ask for a full redraw;
//   SIGWINCH: report the new size;
//   SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: give it back, then the signal goes on as before.
// A signal that was ignored when the program started (nohup) stays ignored.
bool tty_take(int in_fd, int out_fd, bool handle_signals, std::string& error);

// Gives the terminal back: a sequence cut short cancelled and synchronized output off (only
// where output was cut, tty_set_output_cut), colours reset, cursor visible, autowrap on, what
// tty_set_restore names, the normal screen, the saved modes; removes the handlers. Does
// nothing when not taken.
void tty_give_back();
bool tty_taken();

// Whether output has been cut short in the middle of a frame (the backend's own writes):
// then the way back starts by ending what the frame left open.
void tty_set_output_cut(bool cut);
// More to send on every way out, before the normal screen (the terminal's own palette back,
// the DEC graphics set left): up to 256 bytes; false when longer. Empty until set.
bool tty_set_restore(const std::string& bytes);

// The read end of the self-pipe that the handlers write to (readable when events wait), or -1.
int tty_event_fd();

enum TtyEvent : unsigned {
  TTY_RESIZED = 1,  // SIGWINCH: read the size again
  TTY_REDRAW = 2,   // the program continued after a stop: the screen must be drawn in full
};
// Takes the events posted since the last call and empties the self-pipe; reads it only when
// events were posted or `pipe_readable` (a poll found it so).
unsigned tty_take_events(bool pipe_readable = false);

// Writes all of `data`, going on after signals, short writes and a full non-blocking
// descriptor. Returns false when the descriptor fails.
bool write_all(int fd, const char* data, size_t size);

}  // namespace pc::term
