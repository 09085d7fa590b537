// The seam between the emulated PC and the host: a backend shows finished frames, collects
// input while the program waits, and gives the host back at the end.
//
// Program code never calls a backend. The machine (machine.cpp) calls it at the program's wait
// points: retrace, delay, kbhit, getch, bioskey.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/video_modes.h"

namespace pc {

// A snapshot of what the card shows. Pointers refer to live memory and are valid only for the
// duration of the call that receives the frame; a backend copies what it keeps.
struct Frame {
  int64_t number = 0;      // frames since the program started
  int mode = MODE_TEXT80;  // MODE_TEXT80, MODE_TEXT80X50 or MODE_VGA13
  int rows = 25;           // text rows of the mode (the first rows * 160 bytes of `text` are shown)
  const unsigned char* text = nullptr;          // text memory
  const unsigned char* pixels = nullptr;        // mode-13h memory, 320 x 200
  const unsigned char (*dac)[3] = nullptr;      // 256 entries, 6-bit red, green, blue
  const unsigned char* attr_palette = nullptr;  // text colour n -> DAC entry attr_palette[n]
  int cursor_col = 0;                           // from 0
  int cursor_row = 0;                           // from 0
  bool cursor_visible = true;
  bool blink_visible = true;         // character blink phase
  bool cursor_blink_visible = true;  // cursor blink phase
  // Attribute bit 7 blinks (the attribute controller's blink enable, set by default); false:
  // it is the background's bright bit, background colours 8-15 ("iCE colours").
  bool blink_enabled = true;
  int cell_width = 9;        // dots a character cell is wide: 9 (the ninth-column rule) or 8
  int cell_height = 0;       // scan lines a text row is high (the font's): 16, 14, 8; 0: 400 / rows
  int shape = SHAPE_AS_SET;  // the monitor's shape: SHAPE_AS_SET, SHAPE_4_3, SHAPE_SQUARE
};

// The background colour (0-15) of a text attribute on this frame: bits 4-6, and bit 7 as the
// bright bit when blinking is off.
inline int text_background(const Frame& f, unsigned char attr) {
  return f.blink_enabled ? (attr >> 4) & 7 : attr >> 4;
}
// Whether the character of a text attribute blinks on this frame.
inline bool text_blinks(const Frame& f, unsigned char attr) {
  return f.blink_enabled && (attr & 0x80) != 0;
}
// The scan lines of a text row on this frame: the font's height, or the mode's own.
inline int text_cell_height(const Frame& f) {
  if (f.cell_height == 16 || f.cell_height == 14 || f.cell_height == 8) return f.cell_height;
  return f.rows == 50 ? 8 : 16;
}

// A frame with memory of its own, for a backend that draws a frame after the program has moved
// on (a terminal that was not ready for it, a resize, the window's display thread).
struct FrameCopy {
  Frame frame;
  unsigned char text[50 * 160] = {};
  unsigned char pixels[320 * 200] = {};
  unsigned char dac[256][3] = {};
  unsigned char attr_palette[16] = {};

  void take(const Frame& f) {
    frame = f;
    std::memcpy(text, f.text, static_cast<size_t>(f.rows == 50 ? 50 : 25) * 160);
    if (f.mode == MODE_VGA13) std::memcpy(pixels, f.pixels, sizeof pixels);
    std::memcpy(dac, f.dac, sizeof dac);
    std::memcpy(attr_palette, f.attr_palette, sizeof attr_palette);
    frame.text = text;
    frame.pixels = pixels;
    frame.dac = dac;
    frame.attr_palette = attr_palette;
  }
};

// The identity of a frame: two frames with the same identity look the same on a display that
// draws every dot and the blink phases (mode, DAC, memory, the blinking characters and the
// cursor as the phases show them). Backends skip a frame that looks as the last one did, and
// the machine sleeps longer on a screen that stands still.
void frame_identity(const Frame& frame, std::vector<unsigned char>& key);

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* name() const = 0;

  // True when the program must run on the virtual clock (headless).
  virtual bool wants_virtual_clock() const = 0;

  // Shows a frame. Called at most once per emulated frame, when the program waits.
  virtual void present(const Frame& frame) = 0;

  // Waits until input arrives or the clock reaches `deadline`, whichever comes first, and puts
  // the key words typed meanwhile into the BIOS buffer (keyboard_push). A real backend sleeps
  // (poll); the headless one advances the virtual clock. A backend that leaves keys with the
  // host until the program takes them (key_waiting, take_key) returns when new input arrives
  // and reads keys only while one is being taken.
  virtual void wait(Clock& clock, nanos deadline) = 0;

  // The program asks for a key (kbhit, getch, bioskey) and the BIOS buffer is empty. A backend
  // may deliver a key now; the headless backend feeds its script here.
  virtual void key_wanted(Clock&) {}

  // The program asks whether a key is there (kbhit) and the BIOS buffer is empty: true when
  // input waits that the backend has not put into the buffer. The terminal backend looks
  // without reading, so that a key the program never takes stays for the shell.
  virtual bool key_waiting() { return false; }

  // The program waits for a key (getch, bioskey(0)) and the BIOS buffer is empty: from now
  // until one is in the buffer, the backend reads input up to the end of one key.
  virtual void take_key() {}

  // Whether the backend draws the blink phases of a frame (blinking characters, the cursor)
  // itself: then a screen that stands still still changes with them. A terminal blinks with
  // its own timing.
  virtual bool shows_blink_phases() const { return true; }

  // Gives the host back: terminal modes, screen, window. `final` is the last frame shown. With
  // `keep_screen` the text of the final screen is left visible on the host after the end
  // (the loader's closing lines); otherwise the host shows what it showed before.
  // Called exactly once, also on the way out of an error.
  virtual void restore(const Frame& final, bool keep_screen) = 0;
};

}  // namespace pc
