// The headless backend: no display, a virtual clock, a key script, a frame log and dumps.
//
// Tests use it in-process; both programs offer it with --headless so that anyone can script a
// run and check what the screen held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/backend.h"

namespace pc {

// One item of a key script: a key word, or a pause of `wait_frames` frames (word 0).
struct KeyScriptItem {
  uint16_t word = 0;
  int wait_frames = 0;
};

// Parses "Enter,wait:40,F1,0x3B00,Shift+F1,a": comma-separated key names (see parse_key_name),
// key words in hex, and wait:N. Returns false with a message naming the bad item.
bool parse_key_script(const std::string& text, std::vector<KeyScriptItem>& items,
                      std::string& error);

// What --dump prints, in this order when several are asked for.
enum DumpKind : unsigned { DUMP_SCREEN = 1, DUMP_TEXT = 2, DUMP_DAC = 4, DUMP_STATE = 8 };
// Parses "screen,text,dac,state" into DumpKind bits; false on an unknown word.
bool parse_dump_list(const std::string& text, unsigned& kinds, std::string& error);

std::string dump_screen(const Frame& frame);  // rows of "CCAA CCAA ..." (hex)
std::string dump_text(const Frame& frame);    // rows of UTF-8 glyphs
std::string dump_dac(const Frame& frame);     // 256 lines "r g b"
// "mode N", "cursor X Y visible|hidden", "frames N"; then, only where they differ from the
// card's defaults: "colours ice" (blinking off: attribute bit 7 gives bright backgrounds),
// "cells WxH" (8-dot cells, or a font other than the mode's), "shape 4:3|square" (the
// monitor's shape set by the program).
std::string dump_state(const Frame& frame);
// The mode-13h pixels through the DAC as a binary PPM (8-bit components).
std::string vga_ppm(const Frame& frame);

// A presented frame as kept in the log.
struct LoggedFrame {
  int64_t number = 0;
  int mode = 3;
  int rows = 25;
  std::vector<unsigned char> text;    // rows * 160 bytes
  std::vector<unsigned char> pixels;  // 64,000 bytes in mode 13h, else empty
  unsigned char dac[256][3] = {};
  int cursor_col = 0, cursor_row = 0;
  bool cursor_visible = false;
  bool blink_enabled = true;  // false: attribute bit 7 gives bright backgrounds
  int cell_width = 9, cell_height = 16;
  int shape = SHAPE_AS_SET;
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(std::vector<KeyScriptItem> script = {});

  const char* name() const override { return "headless"; }
  bool wants_virtual_clock() const override { return true; }
  void present(const Frame& frame) override;
  void wait(Clock& clock, nanos deadline) override;
  void key_wanted(Clock& clock) override;
  void restore(const Frame& final, bool keep_screen) override;

  // Dumps printed to stdout when the program ends or runs out of script.
  void set_dumps(unsigned kinds, std::string vga_ppm_path);
  // Keep every presented frame in log() (off by default: frames cost memory).
  void record_frames(bool on) { recording_ = on; }
  const std::vector<LoggedFrame>& log() const { return log_; }
  int64_t frames_presented() const { return presented_; }
  // All items, waits included, have been used.
  bool script_used_up() const;

 private:
  void deliver_due(Clock& clock);
  void print_dumps(const Frame& frame);

  std::vector<KeyScriptItem> script_;
  size_t next_ = 0;               // next script item
  nanos wait_until_ = -1;         // while a wait item runs: when it ends
  bool key_outstanding_ = false;  // a scripted key is in the BIOS buffer, not yet taken
  bool recording_ = false;
  std::vector<LoggedFrame> log_;
  int64_t presented_ = 0;
  unsigned dumps_ = 0;
  std::string ppm_path_;
};

}  // namespace pc
