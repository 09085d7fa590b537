// The one rule by which the machine and the backends tell whether a frame looks as another did.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/machine/backend.h"
#include "platform/pc/video.h"

namespace {

// The text buffer holds 50 rows, but only the first 25 are filled ('x' on attribute 0x07). That
// leaves room for a byte past the 25-row screen, which must not affect the identity.
struct Screen {
  unsigned char text[50 * 160] = {};
  unsigned char pixels[320 * 200] = {};
  unsigned char dac[256][3] = {};
  unsigned char palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  pc::Frame frame;
  Screen() {
    for (int i = 0; i < 25 * 160; i += 2) text[i] = 'x', text[i + 1] = 0x07;
    frame.text = text;
    frame.pixels = pixels;
    frame.dac = dac;
    frame.attr_palette = palette;
    frame.cursor_visible = false;
  }
  // frame_identity writes the identity into `k`; two frames look alike exactly when their vectors
  // are equal.
  std::vector<unsigned char> key() {
    std::vector<unsigned char> k;
    pc::frame_identity(frame, k);
    return k;
  }
};

TEST(FrameIdentity, ChangesExactlyWhenThePictureDoes) {
  const struct {
    const char* name;
    std::function<void(Screen&)> change;
    bool looks_different;
  } cases[] = {
      {"a character", [](Screen& s) { s.text[0] = 'y'; }, true},
      {"an attribute", [](Screen& s) { s.text[1] = 0x1F; }, true},
      {"a DAC entry", [](Screen& s) { s.dac[7][0] = 63; }, true},
      {"the mode", [](Screen& s) { s.frame.mode = MODE_VGA13; }, true},
      {"a row past the screen", [](Screen& s) { s.text[25 * 160] = 'y'; }, false},
      {"the blink phase with nothing blinking", [](Screen& s) { s.frame.blink_visible = false; },
       false},
      {"the blink phase with a blinking character",
       [](Screen& s) {
         s.text[1] = 0x87;
         s.frame.blink_visible = false;
       },
       true},
      {"a hidden cursor's place", [](Screen& s) { s.frame.cursor_col = 5; }, false},
      {"a shown cursor's place",
       [](Screen& s) {
         s.frame.cursor_visible = true;
         s.frame.cursor_col = 5;
       },
       true},
      {"the frame number", [](Screen& s) { s.frame.number = 99; }, false},
      // With blinking off, bit 7 is a bright background: the blink phase shows nothing, but
      // turning blinking off changes the picture.
      {"blinking turned off under a blinking character",
       [](Screen& s) {
         s.text[1] = 0x87;
         s.frame.blink_enabled = false;
       },
       true},
      {"the blink phase with blinking off (iCE)",
       [](Screen& s) {
         s.frame.blink_enabled = false;
         s.frame.blink_visible = false;
       },
       false},
      {"8-dot cells", [](Screen& s) { s.frame.cell_width = 8; }, true},
      {"the EGA font", [](Screen& s) { s.frame.cell_height = 14; }, true},
      {"the mode's own font by its height", [](Screen& s) { s.frame.cell_height = 16; }, false},
      {"square dots asked for", [](Screen& s) { s.frame.shape = SHAPE_SQUARE; }, true},
  };
  // Each `before` starts from the same state as `after`, except for the one setting the case
  // changes. Blinking cases also give `before` the blink attribute 0x87, and the iCE case gives
  // both frames 0x87 with blinking off, so only the blink phase differs. The shown-cursor case
  // makes the cursor visible in both frames, so only its column moves.
  for (const auto& c : cases) {
    Screen before, after;
    if (std::strstr(c.name, "blinking character")) before.text[1] = 0x87;
    if (std::strstr(c.name, "(iCE)")) {
      before.text[1] = after.text[1] = 0x87;
      before.frame.blink_enabled = false;
    }
    if (std::strstr(c.name, "shown cursor")) before.frame.cursor_visible = true;
    c.change(after);
    EXPECT_EQ(before.key() != after.key(), c.looks_different) << c.name;
  }
}

}  // namespace
