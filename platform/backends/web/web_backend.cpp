// The web page's backends.
#include "web_backend.h"

#include <emscripten.h>

#include <cstdint>
#include <cstring>

#include "platform/pc/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/render/renderer.h"
#include "dos_prompt.h"
#include "web_keys.h"

namespace pc {

namespace {

// Sleeps in the browser's event loop for `ms` milliseconds, or until the page queues a key
// (Module.oxilWake). A browser's timer fires at whole milliseconds, and at 4 ms at the least
// when set from inside another timer's callback; so the program is always resumed from a
// message event (a MessageChannel, which has no such floor). A `precise` sleep has the timer
// cover the whole milliseconds and messages the rest; another one may end up to a millisecond
// late and costs no spinning.
EM_JS(void, page_sleep, (double ms, int precise), {
  Asyncify.handleSleep(function(wakeUp) {
    if (!Module.oxilChannel) {
      Module.oxilChannel = new MessageChannel();
      Module.oxilSteps = [];
      Module.oxilChannel.port1.onmessage = function() { Module.oxilSteps.shift()(); };
    }
    var later = function(f) {
      Module.oxilSteps.push(f);
      Module.oxilChannel.port2.postMessage(0);
    };
    var end = performance.now() + ms;
    var done = false;
    var finish = function() {
      if (done) return;
      done = true;
      Module.oxilWake = null;
      try {
        wakeUp();
      } catch (e) {
        // The program's end (exit) unwinds as an ExitStatus; the page has been told.
        if (!(e instanceof ExitStatus)) throw e;
      }
    };
    Module.oxilWake = function() { later(finish); };
    var step = function() {
      if (done) return;
      var left = end - performance.now();
      if (left <= 0)
        finish();
      else if (!precise)
        setTimeout(
            function() { later(finish); }, Math.ceil(left));
      else if (left >= 1)
        setTimeout(
            function() { later(step); }, Math.floor(left));
      else
        later(step);
    };
    step();
  });
});

Image image;
std::vector<uint8_t> rgba;

// What the last frame drawn showed: a frame that shows the same is not drawn again, so a
// still screen costs no drawing; one that changes a few cells (a blinking cursor, a typed
// letter) has only those drawn again.
struct Shown {
  int mode = -1, rows = 0, cursor_col = 0, cursor_row = 0;
  bool cursor = false, blink = false, blink_enabled = true;
  int cell_width = 9, cell_height = 16, shape = SHAPE_AS_SET;
  unsigned char text[8000] = {};
  unsigned char pixels[64000] = {};
  unsigned char dac[256][3] = {};
  unsigned char attr_palette[16] = {};
};
Shown shown;

// Cells of a text screen: rows [top, bottom) and columns [left, right); empty when top >= bottom.
struct Cells {
  int top = 50, bottom = 0, left = 80, right = 0;
  bool empty() const { return top >= bottom; }
  // Adds the cell at `row`, `col` of a screen of `rows` rows; nothing outside it.
  void add(int row, int col, int rows) {
    if (row < 0 || row >= rows || col < 0 || col >= 80) return;
    if (row < top) top = row;
    if (row + 1 > bottom) bottom = row + 1;
    if (col < left) left = col;
    if (col + 1 > right) right = col + 1;
  }
};

// What `f` changes against the frame last drawn. `whole` when it must be drawn anew (nothing
// drawn yet, another mode, size, shape or colours, any change of a mode-13h picture); else
// `cells` holds the cells that look different, empty when none does.
struct Change {
  bool whole = false;
  Cells cells;
};

Change change_from_shown(const Frame& f) {
  Change c;
  const bool cursor = f.cursor_visible && f.cursor_blink_visible;
  c.whole = f.mode != shown.mode || f.rows != shown.rows ||
            f.blink_enabled != shown.blink_enabled || f.cell_width != shown.cell_width ||
            text_cell_height(f) != shown.cell_height || f.shape != shown.shape ||
            std::memcmp(f.dac, shown.dac, sizeof shown.dac) != 0 ||
            std::memcmp(f.attr_palette, shown.attr_palette, sizeof shown.attr_palette) != 0;
  if (c.whole) return c;
  if (f.mode == MODE_VGA13) {
    c.whole = std::memcmp(f.pixels, shown.pixels, sizeof shown.pixels) != 0;
    return c;
  }
  // Text: the cells whose character or attribute changed, those whose blinking shows the
  // other phase, and the cells the cursor leaves and enters.
  const int rows = f.rows == 50 ? 50 : 25;
  const bool blink_turned = f.blink_visible != shown.blink;
  for (int row = 0; row < rows; ++row) {
    const unsigned char* now = f.text + row * 160;
    const unsigned char* was = shown.text + row * 160;
    if (!blink_turned && std::memcmp(now, was, 160) == 0) continue;
    for (int col = 0; col < 80; ++col) {
      const bool differs = now[2 * col] != was[2 * col] || now[2 * col + 1] != was[2 * col + 1];
      if (differs || (blink_turned && text_blinks(f, now[2 * col + 1])))
        c.cells.add(row, col, rows);
    }
  }
  if (cursor != shown.cursor || f.cursor_col != shown.cursor_col ||
      f.cursor_row != shown.cursor_row) {
    if (shown.cursor) c.cells.add(shown.cursor_row, shown.cursor_col, rows);
    if (cursor) c.cells.add(f.cursor_row, f.cursor_col, rows);
  }
  return c;
}

// Takes `f` as the frame last drawn.
void take_as_shown(const Frame& f) {
  shown.mode = f.mode;
  shown.rows = f.rows;
  shown.cursor = f.cursor_visible && f.cursor_blink_visible;
  shown.blink = f.blink_visible;
  shown.blink_enabled = f.blink_enabled;
  shown.cell_width = f.cell_width;
  shown.cell_height = text_cell_height(f);
  shown.shape = f.shape;
  shown.cursor_col = f.cursor_col;
  shown.cursor_row = f.cursor_row;
  std::memcpy(shown.dac, f.dac, sizeof shown.dac);
  std::memcpy(shown.attr_palette, f.attr_palette, sizeof shown.attr_palette);
  if (f.mode == MODE_VGA13)
    std::memcpy(shown.pixels, f.pixels, sizeof shown.pixels);
  else
    std::memcpy(shown.text, f.text, static_cast<size_t>(f.rows == 50 ? 50 : 25) * 160);
}

// Puts the dots of `image` in x [x, x + w), y [y, y + h) on the page's canvas; the rest of the
// canvas stays as it is (the page draws the whole picture when its size or shape changes).
void put_on_page(int x, int y, int w, int h, int shape) {
  // 0xAARRGGBB words to the canvas's R, G, B, A bytes.
  rgba.resize(static_cast<size_t>(w) * h * 4);
  uint8_t* out = rgba.data();
  for (int row = y; row < y + h; ++row) {
    const uint32_t* in = &image.pixels[static_cast<size_t>(row) * image.width + x];
    for (int i = 0; i < w; ++i, out += 4) {
      uint32_t p = in[i];
      out[0] = static_cast<uint8_t>(p >> 16);
      out[1] = static_cast<uint8_t>(p >> 8);
      out[2] = static_cast<uint8_t>(p);
      out[3] = 0xFF;
    }
  }
  // The page keeps its own shape (its "Square dots" box) unless the frame asks for one.
  EM_ASM({ Module.oxilShow(HEAPU8.subarray($0, $0 + $3 * $4 * 4), $5, $6, $7, $1, $2, $3, $4); },
         rgba.data(), x, y, w, h, image.width, image.height, shape);
}

// Draws `f`: the whole picture, or only the cells that look different from the frame last
// drawn; nothing when none does.
void show_changes(const Frame& f) {
  Change c = change_from_shown(f);
  if (c.whole) {
    web_show_frame(f);
    return;
  }
  if (c.cells.empty()) return;
  take_as_shown(f);
  render_text_rows(f, image, c.cells.top, c.cells.bottom);
  const int cell_width = f.cell_width == 8 ? 8 : 9, cell_height = text_cell_height(f);
  put_on_page(c.cells.left * cell_width, c.cells.top * cell_height,
              (c.cells.right - c.cells.left) * cell_width,
              (c.cells.bottom - c.cells.top) * cell_height, f.shape);
}

// Moves the keys the page has queued into the BIOS buffer; true when any came. The page hands
// a key as its DOM name and modifier bits; {stop: true} asks the program to end, because the
// page starts another one.
bool take_page_keys() {
  char key[64];
  bool any = false;
  for (;;) {
    int got = EM_ASM_INT(
        {
          var k = Module.oxilTakeKey();
          if (!k) return 0;
          if (k.stop) return -1;
          stringToUTF8(k.key, $0, $1);
          return k.mods + 1;
        },
        key, sizeof key);
    if (got == 0) return any;
    if (got < 0) pc_exit(0);
    uint16_t word = web_key_word(key, got - 1);
    if (word && keyboard_push(word)) any = true;
  }
}

class WebBackend : public Backend {
 public:
  const char* name() const override { return "web"; }
  bool wants_virtual_clock() const override { return false; }
  void present(const Frame& frame) override { show_changes(frame); }

  // Sleeps in the browser's event loop until the deadline, waking early for a key.
  void wait(Clock& clock, nanos deadline) override {
    for (;;) {
      if (take_page_keys()) return;
      nanos left = deadline - clock.now();
      if (left <= 0) return;
      // Waits for the next frame may end a little late: the frame is then shown a little
      // late, and the next deadline is absolute. Other deadlines (delay) end in time, since a
      // late end would make every delay longer.
      bool to_frame = frame_start(frame_at(deadline)) == deadline;
      page_sleep(static_cast<double>(left) / 1e6, to_frame ? 0 : 1);
    }
  }
  void key_wanted(Clock&) override { take_page_keys(); }
  // The program's last screen stays, and the shell comes back on it: its prompt at the cursor
  // and the keys the program left for it (the key that ended the viewer's exit).
  void restore(const Frame& final, bool) override {
    static FrameCopy end;
    end.take(final);
    if (final.mode != MODE_VGA13) {
      ShellScreen s{end.text, final.rows, final.cursor_col, final.cursor_row};
      shell_prompt(s);
      while (keyboard_has_key()) shell_echo(s, keyboard_take());
      end.frame.cursor_col = s.col;
      end.frame.cursor_row = s.row;
      end.frame.cursor_blink_visible = true;  // the picture stays: with its cursor shown
    }
    web_show_frame(end.frame);
  }
};

}  // namespace

void web_show_frame(const Frame& frame) {
  take_as_shown(frame);
  render_frame(frame, image);
  put_on_page(0, 0, image.width, image.height, frame.shape);
}

std::unique_ptr<Backend> make_web_backend() { return std::make_unique<WebBackend>(); }

}  // namespace pc
