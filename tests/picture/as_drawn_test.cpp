// Pictures as drawn: --ice and --sauce set the card while a picture shows and put it back after,
// the blink code becomes attribute bit 7, and a SAUCE record's hints choose the look.
#include "viewer/picture/as_drawn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/conio.h"
#include "platform/machine/machine.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "support.h"
#include "viewer/picture/scroll_view.h"

using namespace picture_test;

namespace {

const uint16_t ESCAPE = key_word(Key::Esc);

// Blink code, colours, the blink code's end: A and B bright yellow on blue with bit 7, C on
// red with bit 7 kept by 41, D with it cleared by 25, E after a reset.
const std::string BLINKING = "\x1b[0;5;1;33;44mAB\x1b[41mC\x1b[25mD\x1b[0mE";

// What the card and the screen were while the display asked for its first key.
struct Shown {
  bool blinking = true;
  int cell_width = 0, cell_height = 0, shape = -1;
  std::vector<unsigned char> attrs;  // of cells (1, 1) to (5, 1)
};

class AsDrawnTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_viewer_state(); }
  void TearDown() override { reset_viewer_state(); }

  // Shows NAME in the paced replay (scrolling false) or the scrolling view; notes what the card
  // does at the first key the display asks for, and answers with Escape.
  Shown show(const char* name, bool scrolling, int64_t* clock_after = nullptr) {
    HeadlessPc pc;
    scrolloption = scrolling ? 1 : 0;
    if (mode == DISPLAY_50_LINES) textmode(C4350);
    Shown seen;
    bool noted = false;
    pc.backend().on_key_wanted = [&] {
      if (noted) return;
      noted = true;
      seen.blinking = blink_enabled();
      seen.cell_width = character_width();
      seen.cell_height = character_height();
      seen.shape = monitor_shape();
      for (int x = 1; x <= 5; ++x) seen.attrs.push_back(screen_attr(x, 1));
      keyboard_push(ESCAPE);
    };
    EXPECT_EQ(openansi(name), 0);
    EXPECT_TRUE(noted) << name;
    // Put back when the display ended, whatever it showed.
    EXPECT_TRUE(blink_enabled());
    EXPECT_EQ(character_width(), 9);
    EXPECT_EQ(character_height(), text_rows() == 50 ? 8 : 16);
    EXPECT_EQ(monitor_shape(), SHAPE_AS_SET);
    EXPECT_FALSE(look.as_drawn);
    if (clock_after) *clock_after = pc::now();
    return seen;
  }
  ScratchDir dir;
};

TEST_F(AsDrawnTest, IceTurnsBlinkingOffWhileAPictureShowsAndTheBlinkCodeSetsBitSeven) {
  dir.write("BLINK.ANS", BLINKING);
  const std::vector<unsigned char> as_drawn = {0x9E, 0x9E, 0xCE, 0x4E, 0x07};
  const std::vector<unsigned char> as_always = {0x1E, 0x1E, 0x4E, 0x4E, 0x07};
  for (bool scrolling : {false, true}) {
    const char* display = scrolling ? "scrolling view" : "paced replay";
    int64_t clock_without = 0, clock_with = 0;
    Shown without = show("BLINK.ANS", scrolling, &clock_without);
    EXPECT_TRUE(without.blinking) << display;
    EXPECT_EQ(without.attrs, as_always) << display;

    iceoption = 1;
    Shown with = show("BLINK.ANS", scrolling, &clock_with);
    iceoption = 0;
    EXPECT_FALSE(with.blinking) << display;
    EXPECT_EQ(with.attrs, as_drawn) << display;
    EXPECT_EQ(with.cell_width, 9) << display << ": --ice alone changes only the colours";
    EXPECT_EQ(with.cell_height, 16) << display;
    EXPECT_EQ(with.shape, SHAPE_AS_SET) << display;
    EXPECT_EQ(clock_with, clock_without) << display << ": the same frames and waits";
  }
}

// The overview draws a blank in its background colour, bits 4-7: with --ice the blink code
// makes it the bright one.
TEST_F(AsDrawnTest, TheVgaOverviewTakesBitSevenAsABrightBackgroundAsItAlwaysDid) {
  dir.write("BLANK.ANS", "\x1b[5;44m \x1b[0m");
  mode = DISPLAY_320X200;
  for (bool ice : {false, true}) {
    HeadlessPc pc({press(ESCAPE)});
    iceoption = ice ? 1 : 0;
    unsigned char top_left = 0xFF;
    pc.backend().on_key_wanted = [&] { top_left = vga_memory[0]; };
    EXPECT_EQ(openansi("BLANK.ANS"), 0);
    EXPECT_EQ(top_left, ice ? 9 : 1) << "ice " << ice;
    EXPECT_TRUE(blink_enabled());
  }
}

TEST_F(AsDrawnTest, FontNamesTheViewerHas) {
  const struct {
    const char* name;
    int height;
  } cases[] = {{"", 16},
               {"IBM VGA", 16},
               {"IBM VGA 437", 16},
               {"IBM VGA50", 8},
               {"IBM EGA", 14},
               {"IBM EGA43", 8},
               {"IBM EGA43 437", 8},
               {"IBM VGA25G", 0},
               {"Amiga Topaz 1", 0},
               {"ibm vga", 0},
               {"IBM VGA 850", 0},
               {" 437", 0}};
  for (const auto& c : cases) EXPECT_EQ(font_height_of(c.name), c.height) << '"' << c.name << '"';
}

// With --sauce a record decides (its iCE flag, spacing, font, shape); a file without one
// follows --ice, if given; in the 50-row mode every font is the 8x8.
TEST_F(AsDrawnTest, ARecordsHintsSetTheCardWhileItsPictureShows) {
  dir.write("ART.ANS", BLINKING);
  const struct {
    const char* name;
    bool ice_option, fifty_rows;
    SauceHints hints;
    bool blinking;
    int cell_width, cell_height, shape;
  } cases[] = {
      {"no record, no --ice", false, false, {}, true, 9, 16, SHAPE_AS_SET},
      {"no record, --ice", true, false, {}, false, 9, 16, SHAPE_AS_SET},
      {"record without flags, --ice",
       true,
       false,
       {true, false, 0, 0, 80, 0, ""},
       true,
       9,
       16,
       SHAPE_AS_SET},
      {"iCE, 8 dots, square, IBM EGA",
       false,
       false,
       {true, true, 8, SHAPE_SQUARE, 80, 24, "IBM EGA"},
       false,
       8,
       14,
       SHAPE_SQUARE},
      {"9 dots, 4:3, IBM VGA50",
       false,
       false,
       {true, false, 9, SHAPE_4_3, 80, 0, "IBM VGA50"},
       true,
       9,
       8,
       SHAPE_4_3},
      {"IBM EGA in 50 rows",
       false,
       true,
       {true, true, 0, 0, 80, 0, "IBM EGA"},
       false,
       9,
       8,
       SHAPE_AS_SET},
      {"a font the viewer lacks",
       false,
       false,
       {true, false, 0, 0, 80, 0, "Amiga Topaz 1"},
       true,
       9,
       16,
       SHAPE_AS_SET},
  };
  for (const auto& c : cases) {
    for (bool scrolling : {false, true}) {
      reset_viewer_state();
      sauceoption = 1;
      iceoption = c.ice_option ? 1 : 0;
      sauce = c.hints;
      if (c.fifty_rows) {
        mode = DISPLAY_50_LINES;
        LINES_FROM_TOP_OF_SCREEN = 49;
      }
      Shown seen = show("ART.ANS", scrolling);
      const std::string name = std::string(c.name) + (scrolling ? ", scrolling" : ", replay");
      EXPECT_EQ(seen.blinking, c.blinking) << name;
      EXPECT_EQ(seen.cell_width, c.cell_width) << name;
      EXPECT_EQ(seen.cell_height, c.cell_height) << name;
      EXPECT_EQ(seen.shape, c.shape) << name;
      // Drawn as drawn (the blink code is bit 7) with a record or with --ice.
      const bool as_drawn = c.hints.found || c.ice_option;
      EXPECT_EQ(seen.attrs[0], as_drawn ? 0x9E : 0x1E) << name;
    }
  }
}

}  // namespace
