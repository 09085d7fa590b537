// The emulated PC as a whole: backend and clock, wait points, presentation, program end.
#include "machine.h"

#include <cstdlib>

#include "keyboard.h"
#include "video.h"

namespace pc {

void conio_reset();  // conio.cpp

namespace {

std::unique_ptr<Backend> the_backend;
std::unique_ptr<Clock> the_clock;
// -1 so that frame 0, the first one, is presented.
int64_t last_presented = -1;
bool keep_screen = false;
// Set by whichever of stop and pc_exit runs first, so the backend's restore runs once for the run.
bool restored = false;
ExitHandler exit_handler = nullptr;
// The previous wait point was a key poll that found nothing (see poll_for_key).
bool polled_empty = false;
// Counts wait points: every wait_until and wait_for_key, and each poll_for_key that sleeps after
// an empty poll.
uint64_t waits = 0;

// The start of the frame after the one holding `t`.
nanos next_frame_after(nanos t) { return frame_start(frame_at(t) + 1); }

void reset_card() {
  video_reset();
  keyboard_clear();
  conio_reset();
  last_presented = -1;
  keep_screen = false;
  restored = false;
  polled_empty = false;
}

}  // namespace

void start_with(std::unique_ptr<Backend> backend) {
  the_backend = std::move(backend);
  // The clock is chosen per run, so stop followed by start_with can switch between real and
  // virtual time.
  the_clock = the_backend->wants_virtual_clock() ? make_virtual_clock() : make_real_clock();
  reset_card();
}

void stop() {
  if (the_backend && !restored) {
    restored = true;
    the_backend->restore(current_frame(), keep_screen);
  }
  the_backend.reset();
  the_clock.reset();
  reset_card();
}

bool started() { return the_backend != nullptr; }
Backend& backend() { return *the_backend; }

Clock& clock() {
  // Code that runs before start (or in a tool) still has time: a virtual clock.
  if (!the_clock) the_clock = make_virtual_clock();
  return *the_clock;
}

nanos now() { return clock().now(); }
int64_t frame_number() { return frame_at(now()); }

Frame current_frame() {
  Frame f;
  f.number = frame_number();
  f.mode = video_mode();
  f.rows = text_rows();
  f.text = text_memory;
  f.pixels = vga_memory;
  f.dac = dac;
  f.attr_palette = attr_palette;
  f.cursor_col = cursor_col();
  f.cursor_row = cursor_row();
  f.cursor_visible = cursor_visible();
  f.blink_visible = blink_visible();
  f.cursor_blink_visible = cursor_blink_visible();
  return f;
}

// Presents at most once per frame number: a second call within the same frame draws nothing.
void present_if_due() {
  if (!the_backend) return;
  int64_t k = frame_number();
  if (k > last_presented) {
    last_presented = k;
    the_backend->present(current_frame());
  }
}

uint64_t wait_count() { return waits; }

void wait_until(nanos deadline) {
  polled_empty = false;
  ++waits;
  if (!the_backend) {
    clock().sleep_until(deadline);
    return;
  }
  // Sleeps to the next frame's start or the deadline, whichever is earlier, so a long delay still
  // presents every frame it spans.
  for (;;) {
    present_if_due();
    nanos t = the_clock->now();
    if (t >= deadline) break;
    nanos next = next_frame_after(t);
    the_backend->wait(*the_clock, next < deadline ? next : deadline);
  }
}

// A first empty poll returns at once. A second empty poll in a row sleeps one frame, so a kbhit
// loop lets time pass and frames show.
bool poll_for_key() {
  if (keyboard_has_key()) {
    polled_empty = false;
    return true;
  }
  if (!the_backend) return false;
  the_backend->key_wanted(*the_clock);
  if (!keyboard_has_key() && polled_empty) {
    ++waits;
    present_if_due();
    the_backend->wait(*the_clock, next_frame_after(the_clock->now()));
    present_if_due();
    if (!keyboard_has_key()) the_backend->key_wanted(*the_clock);
  }
  polled_empty = !keyboard_has_key();
  return !polled_empty;
}

// Offers the backend each frame to deliver a key, presenting between offers, until the BIOS buffer
// holds one.
void wait_for_key() {
  polled_empty = false;
  ++waits;
  while (!keyboard_has_key()) {
    if (!the_backend) return;  // nothing can ever arrive
    the_backend->key_wanted(*the_clock);
    if (keyboard_has_key()) break;
    present_if_due();
    the_backend->wait(*the_clock, next_frame_after(the_clock->now()));
  }
}

void keep_screen_on_exit(bool keep) { keep_screen = keep; }
void set_exit_handler(ExitHandler handler) { exit_handler = handler; }

}  // namespace pc

// Gives the host back the same way stop does, before the handler runs; std::exit ends the process
// if the handler returns.
void pc_exit(int status) {
  using namespace pc;
  if (the_backend && !restored) {
    restored = true;
    the_backend->restore(current_frame(), keep_screen);
  }
  if (exit_handler) exit_handler(status);
  std::exit(status);
}
