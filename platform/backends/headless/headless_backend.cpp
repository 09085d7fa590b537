// The headless backend: virtual clock, key script, frame log, dumps.
#include "headless_backend.h"

#include <cstdio>

#include "platform/pc/keyboard.h"
#include "platform/machine/machine.h"

namespace pc {

HeadlessBackend::HeadlessBackend(std::vector<KeyScriptItem> script) : script_(std::move(script)) {}

void HeadlessBackend::present(const Frame& frame) {
  ++presented_;
  if (!recording_) return;
  LoggedFrame f;
  f.number = frame.number;
  f.mode = frame.mode;
  f.rows = frame.rows;
  f.text.assign(frame.text, frame.text + frame.rows * 160);
  if (frame.mode == MODE_VGA13) f.pixels.assign(frame.pixels, frame.pixels + 320 * 200);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) f.dac[i][c] = frame.dac[i][c];
  f.cursor_col = frame.cursor_col;
  f.cursor_row = frame.cursor_row;
  f.cursor_visible = frame.cursor_visible;
  f.blink_enabled = frame.blink_enabled;
  f.cell_width = frame.cell_width;
  f.cell_height = text_cell_height(frame);
  f.shape = frame.shape;
  log_.push_back(std::move(f));
}

// Runs the script up to the next key that must wait for the program to ask, or up to a wait
// that has not ended yet. Keys that follow a wait enter the buffer at their frame.
void HeadlessBackend::deliver_due(Clock& clock) {
  // Script time stands still until the program has taken the key typed before.
  if (key_outstanding_) {
    if (keyboard_has_key()) return;
    key_outstanding_ = false;
  }
  while (next_ < script_.size()) {
    const KeyScriptItem& item = script_[next_];
    if (item.word == 0) {
      if (wait_until_ < 0) wait_until_ = frame_start(frame_at(clock.now()) + item.wait_frames);
      if (clock.now() < wait_until_) return;
      wait_until_ = -1;
      ++next_;
      // A key right after a wait is typed at that frame, whether or not the program asks.
      if (next_ < script_.size() && script_[next_].word != 0) {
        keyboard_push(script_[next_].word);
        key_outstanding_ = true;
        ++next_;
        return;
      }
      continue;
    }
    return;  // a plain key: delivered only when the program asks (key_wanted)
  }
}

void HeadlessBackend::wait(Clock& clock, nanos deadline) {
  // Keys due inside the wait are typed at their frame; since the program sees the buffer only
  // after the wait, the clock can jump straight to the deadline and deliver them then.
  if (wait_until_ >= 0 && wait_until_ < deadline) {
    clock.sleep_until(wait_until_);
    deliver_due(clock);
  }
  clock.sleep_until(deadline);
  deliver_due(clock);
}

void HeadlessBackend::key_wanted(Clock& clock) {
  if (key_outstanding_ && keyboard_has_key()) return;
  key_outstanding_ = false;
  deliver_due(clock);
  if (keyboard_has_key()) return;
  if (next_ < script_.size() && script_[next_].word != 0) {
    keyboard_push(script_[next_].word);
    key_outstanding_ = true;
    ++next_;
    return;
  }
  if (script_used_up()) pc_exit(124);
}

bool HeadlessBackend::script_used_up() const { return next_ >= script_.size() && wait_until_ < 0; }

void HeadlessBackend::set_dumps(unsigned kinds, std::string vga_ppm_path) {
  dumps_ = kinds;
  ppm_path_ = std::move(vga_ppm_path);
}

void HeadlessBackend::print_dumps(const Frame& frame) {
  std::string out;
  if (dumps_ & DUMP_SCREEN) out += dump_screen(frame);
  if (dumps_ & DUMP_TEXT) out += dump_text(frame);
  if (dumps_ & DUMP_DAC) out += dump_dac(frame);
  if (dumps_ & DUMP_STATE) out += dump_state(frame);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  if (!ppm_path_.empty()) {
    std::string ppm = vga_ppm(frame);
    if (FILE* f = std::fopen(ppm_path_.c_str(), "wb")) {
      std::fwrite(ppm.data(), 1, ppm.size(), f);
      std::fclose(f);
    } else {
      std::fprintf(stderr, "cannot write %s\n", ppm_path_.c_str());
    }
  }
}

void HeadlessBackend::restore(const Frame& final, bool /*keep_screen*/) { print_dumps(final); }

}  // namespace pc
