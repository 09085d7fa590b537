// The machine: backend and clock, wait points, presentation, program end.
#include "machine.h"

#include <cstdlib>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"

namespace pc {

namespace {

std::unique_ptr<Backend> the_backend;
std::unique_ptr<Clock> the_clock;
int64_t last_presented = -1;
bool keep_screen = false;
bool restored = false;
ExitHandler exit_handler = nullptr;
// The previous wait point was a key poll that found nothing (see poll_for_key).
bool polled_empty = false;
uint64_t waits = 0;

nanos next_frame_after(nanos t) { return frame_start(frame_at(t) + 1); }

// How long a sleep on a still screen may last at most; the sleep ends earlier on input, a
// signal or a change that must be shown.
constexpr nanos LONGEST_IDLE = 3600LL * 1'000'000'000;

// The identity of the last frame presented, kept on the real clock, and of the screen now.
std::vector<unsigned char> presented_screen, screen_now;

// The identity of a frame as the backend shows it: one that does not draw the blink phases
// (a terminal blinks with its own timing) sees every frame in the phases that show all.
void screen_key(Frame f, std::vector<unsigned char>& key) {
  if (!the_backend->shows_blink_phases()) f.blink_visible = f.cursor_blink_visible = true;
  frame_identity(f, key);
}

// Whether the screen is as the last frame presented showed it.
bool screen_stands_still() {
  screen_key(current_frame(), screen_now);
  return screen_now == presented_screen;
}

// When a screen that stands still next looks different on the backend: at the next blink
// phase the backend draws (blinking characters every 16 frames, a visible cursor every 8), or
// never.
nanos next_visible_change(nanos now) {
  nanos never = now + LONGEST_IDLE;
  if (!the_backend->shows_blink_phases()) return never;
  Frame f = current_frame();
  if (f.mode == MODE_VGA13) return never;
  int period = 0;
  if (f.cursor_visible && f.cursor_row >= 0 && f.cursor_row < f.rows) period = 8;
  for (int i = 1; i < f.rows * 160 && !period; i += 2)
    if (text_blinks(f, f.text[i])) period = 16;
  if (!period) return never;
  return frame_start((frame_at(now) / period + 1) * period);
}

// The program waits for a key and does nothing else: shows the frame that is due and sleeps
// until the next frame, or, on the real clock with a screen that has not changed since the
// last frame presented, until input or the next change the backend must show.
void sleep_for_key() {
  present_if_due();
  nanos now = the_clock->now();
  nanos until = next_frame_after(now);
  if (!the_clock->is_virtual() && screen_stands_still()) until = next_visible_change(now);
  the_backend->wait(*the_clock, until);
}

void reset_card() {
  video_reset();
  keyboard_clear();
  last_presented = -1;
  keep_screen = false;
  restored = false;
  polled_empty = false;
  presented_screen.clear();
}

}  // namespace

void machine_start(std::unique_ptr<Backend> backend) {
  the_backend = std::move(backend);
  the_clock = the_backend->wants_virtual_clock() ? make_virtual_clock() : make_real_clock();
  reset_card();
}

void machine_stop() {
  if (the_backend && !restored) {
    restored = true;
    the_backend->restore(current_frame(), keep_screen);
  }
  the_backend.reset();
  the_clock.reset();
  reset_card();
}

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
  f.blink_visible = blink_visible(f.number);
  f.cursor_blink_visible = cursor_blink_visible(f.number);
  f.blink_enabled = blink_enabled();
  f.cell_width = character_width();
  f.cell_height = character_height();
  f.shape = monitor_shape();
  return f;
}

void present_if_due() {
  if (!the_backend) return;
  int64_t k = frame_number();
  if (k > last_presented) {
    last_presented = k;
    Frame f = current_frame();
    if (!the_clock->is_virtual()) screen_key(f, presented_screen);
    the_backend->present(f);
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
  for (;;) {
    present_if_due();
    nanos t = the_clock->now();
    if (t >= deadline) break;
    nanos next = next_frame_after(t);
    the_backend->wait(*the_clock, next < deadline ? next : deadline);
  }
}

bool poll_for_key() {
  if (keyboard_has_key()) {
    polled_empty = false;
    return true;
  }
  if (!the_backend) return false;
  the_backend->key_wanted(*the_clock);
  bool key = keyboard_has_key() || the_backend->key_waiting();
  if (!key && polled_empty) {
    ++waits;
    sleep_for_key();
    present_if_due();
    if (!keyboard_has_key()) the_backend->key_wanted(*the_clock);
    key = keyboard_has_key() || the_backend->key_waiting();
  }
  polled_empty = !key;
  return key;
}

uint16_t peek_key() {
  if (!poll_for_key()) return 0;
  if (!keyboard_has_key()) the_backend->take_key();
  return keyboard_peek();
}

void wait_for_key() {
  polled_empty = false;
  ++waits;
  while (!keyboard_has_key()) {
    if (!the_backend) return;  // nothing can ever arrive
    the_backend->key_wanted(*the_clock);
    if (keyboard_has_key()) break;
    the_backend->take_key();
    if (keyboard_has_key()) break;
    sleep_for_key();
  }
}

void frame_identity(const Frame& f, std::vector<unsigned char>& key) {
  key.clear();
  key.push_back(static_cast<unsigned char>(f.mode));
  key.push_back(static_cast<unsigned char>(f.rows));
  key.push_back(static_cast<unsigned char>(f.shape));
  const unsigned char* dac_bytes = &f.dac[0][0];
  key.insert(key.end(), dac_bytes, dac_bytes + 768);
  if (f.mode == MODE_VGA13) {
    key.insert(key.end(), f.pixels, f.pixels + 320 * 200);
    return;
  }
  key.insert(key.end(), f.attr_palette, f.attr_palette + 16);
  const int bytes = (f.rows == 50 ? 50 : 25) * 160;
  key.insert(key.end(), f.text, f.text + bytes);
  bool blinking = false;
  for (int i = 1; i < bytes && !blinking; i += 2) blinking = text_blinks(f, f.text[i]);
  key.push_back(blinking && f.blink_visible);
  key.push_back(f.blink_enabled);
  key.push_back(static_cast<unsigned char>(f.cell_width));
  key.push_back(static_cast<unsigned char>(text_cell_height(f)));
  bool cursor = f.cursor_visible && f.cursor_blink_visible;
  key.push_back(cursor);
  key.push_back(static_cast<unsigned char>(cursor ? f.cursor_col : 0));
  key.push_back(static_cast<unsigned char>(cursor ? f.cursor_row : 0));
}

void keep_screen_on_exit(bool keep) { keep_screen = keep; }
void set_exit_handler(ExitHandler handler) { exit_handler = handler; }

}  // namespace pc

uint16_t bios_read_key() {
  pc::wait_for_key();
  return keyboard_take();
}

void pc_exit(int status) {
  using namespace pc;
  if (the_backend && !restored) {
    restored = true;
    the_backend->restore(current_frame(), keep_screen);
  }
  if (exit_handler) exit_handler(status);
  std::exit(status);
}
