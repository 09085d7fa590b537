// The renderer: frames to terminal bytes, run through a model terminal that refuses anything
// unexpected, and checked cell by cell against the frame.
#include "platform/backends/terminal/renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/backends/terminal/ascii_glyphs.h"
#include "testkit/screen_model.h"
#include "testkit/test_frame.h"

namespace {

using pc::term::ColourDepth;
using pc::term::PictureFit;
using pc::term::Renderer;
using pc::term::Rgb;
using pc::term::TerminalSize;
using termtest::Colour;
using termtest::ScreenModel;
using termtest::TestFrame;

// Converts an RGB into the colour the screen model should report at a depth: truecolor as 0xRRGGBB
// (170, 85, 0 gives 0xAA5500), 256 colours as the nearest_256 index, 16 colours as the
// nearest_ansi16 number.
Colour expected(Rgb c, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::Truecolor:
      return {Colour::RGB, static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b)};
    case ColourDepth::Palette256:
      return {Colour::INDEX256, static_cast<uint32_t>(pc::term::nearest_256(c))};
    // Ansi16 breaks out to the return below, so the function returns a value on every path, even
    // for a depth the switch does not list.
    case ColourDepth::Ansi16: break;
  }
  return {Colour::ANSI16, static_cast<uint32_t>(pc::term::nearest_ansi16(c))};
}

// Follows the VGA text path for attribute colour n: attribute palette register f.attr[n], then
// that DAC entry, then 8-bit RGB, then the depth's terminal colour.
Colour text_colour(const TestFrame& f, int n, ColourDepth depth) {
  return expected(pc::term::dac_rgb(f.dac[f.attr[n]]), depth);
}

// Art-like content: every byte value, every attribute, runs of the same colour.
void fill_art(TestFrame& f, uint32_t seed) {
  // The seed fixes the art, so every run of a test draws the same screen.
  uint32_t state = seed;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  unsigned char attr = 0x07;
  for (int y = 0; y < f.rows; ++y)
    for (int x = 0; x < 80; ++x) {
      // Roughly one cell in six takes a new attribute from the generator's top byte, and the
      // others keep the last one, which gives runs of one colour.
      if (next() % 6 == 0) attr = static_cast<unsigned char>(next() >> 24);
      // The glyph byte counts up through the screen and wraps every 256 cells; cell (16, 3) is
      // number 256, so it gets byte 0.
      f.put(x, y, static_cast<unsigned char>((y * 80 + x) & 0xFF), attr);
    }
}

// Every cell of the frame as the model shows it at (left, top); the margins blank in the VGA's
// border colour (DAC entry 0), not in the terminal's own background.
void expect_shows(const ScreenModel& m, const TestFrame& f, ColourDepth depth, int cols, int rows,
                  const std::string& label) {
  // Integer halving puts an odd leftover column or row on the right or at the bottom: 101 columns
  // give left 10, and 31 rows around 25 give top 3.
  int left = (cols - 80) / 2, top = (rows - f.rows) / 2;
  int wrong = 0;
  std::string first;
  // Every wrong cell is counted, but only the first is described, which keeps the failure message
  // to one line.
  auto miss = [&](int x, int y, const char* what) {
    if (wrong++ == 0)
      first = std::string(what) + " at column " + std::to_string(x) + ", row " + std::to_string(y);
  };
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const auto& c = m.at(x, y);
      int fx = x - left, fy = y - top;
      if (fx < 0 || fx >= 80 || fy < 0 || fy >= f.rows) {
        if (c.glyph != ' ' || !(c.bg == expected(pc::term::dac_rgb(f.dac[0]), depth)))
          miss(x, y, "margin not blank in the border colour");
        continue;
      }
      // A text row is 160 bytes, two per cell: the character byte, then the attribute.
      const unsigned char* cell = f.text + fy * 160 + fx * 2;
      char32_t glyph = pc::term::glyph_of(cell[0]);
      if (c.glyph != glyph) miss(x, y, "glyph");
      // A space shows no foreground and the full block 0x2588 hides the background, so those
      // checks are skipped; bits 0 to 3 are the foreground, bits 4 to 6 the background, and bit 7
      // is expected to blink only on visible glyphs.
      if (glyph != ' ' && !(c.fg == text_colour(f, cell[1] & 15, depth))) miss(x, y, "foreground");
      if (glyph != 0x2588 && !(c.bg == text_colour(f, (cell[1] >> 4) & 7, depth)))
        miss(x, y, "background");
      if (c.blink != (glyph != ' ' && (cell[1] & 0x80))) miss(x, y, "blink");
    }
  EXPECT_EQ(wrong, 0) << label << ": " << wrong << " cells wrong, first: " << first;
}

struct FullCase {
  const char* name;
  ColourDepth depth;
  int mode, cols, rows;
};

// The frame's row count comes from set_mode; the last case puts the 80x50 frame in a 90x52
// terminal, so left is 5 and top is 1.
TEST(Renderer, FullFrameShowsEveryCellAtEveryDepth) {
  const FullCase cases[] = {
      {"truecolor 80x25", ColourDepth::Truecolor, 3, 80, 25},
      {"256 colours 80x25", ColourDepth::Palette256, 3, 80, 25},
      {"16 colours 80x25", ColourDepth::Ansi16, 3, 80, 25},
      {"truecolor centred in 101x31", ColourDepth::Truecolor, 3, 101, 31},
      {"80x50 centred in 90x52", ColourDepth::Truecolor, 64, 90, 52},
  };
  for (const auto& k : cases) {
    TestFrame f;
    f.set_mode(k.mode);
    fill_art(f, 7);
    Renderer r(k.depth);
    r.set_size({k.cols, k.rows, 0, 0});
    std::string out;
    ASSERT_TRUE(r.render(f.frame(), out)) << k.name;
    // Only printable bytes and ESC may appear: the renderer places every cell by escape sequence,
    // never by CR, LF or other control bytes. Bytes of 0x80 and above pass, because glyphs go out
    // as UTF-8.
    for (unsigned char c : out)
      ASSERT_TRUE(c >= 0x20 || c == 0x1B) << k.name << ": control byte " << int(c);
    ScreenModel m(k.cols, k.rows);
    ASSERT_TRUE(m.run(out)) << k.name << ": " << m.error();
    // A full frame goes out as exactly one synchronized update, and it must be closed by the end
    // of the output.
    EXPECT_EQ(m.sync_updates(), 1) << k.name;
    EXPECT_FALSE(m.in_sync()) << k.name;
    expect_shows(m, f, k.depth, k.cols, k.rows, k.name);
  }
}

// With blinking off (iCE colours) attribute bit 7 is the background's bright bit: the terminal
// gets bright backgrounds at every depth and never the blink code; with blinking on, the same
// cells blink over their dark backgrounds.
TEST(Renderer, BlinkingOffSendsBrightBackgroundsAndNeverTheBlinkCode) {
  // The cases vary the depth and the blink setting; each holds the exact SGR parameter expected
  // for cell (0, 0)'s background.
  const struct {
    const char* name;
    ColourDepth depth;
    bool blink_enabled;
    const char* light_cyan_background;  // the SGR of background 11 (or 3 with blinking on)
  } cases[] = {
      {"truecolor, iCE", ColourDepth::Truecolor, false, "48;2;85;255;255"},
      {"256 colours, iCE", ColourDepth::Palette256, false, "48;5;87"},
      {"16 colours, iCE", ColourDepth::Ansi16, false, "106"},
      {"16 colours, blinking", ColourDepth::Ansi16, true, "46"},
  };
  for (const auto& k : cases) {
    TestFrame f;
    fill_art(f, 11);
    // In attribute 0xBE the foreground nibble E is yellow, background bits 011 are cyan, and bit 7
    // is set. With blinking off the background is 11, light cyan: "106" at 16 colours, or
    // "48;5;87" at 256. With blinking on it stays cyan, "46".
    f.put(0, 0, 'A', 0xBE);  // yellow on cyan, bit 7 set
    f.blink_enabled = k.blink_enabled;
    Renderer r(k.depth);
    r.set_size({80, 25, 0, 0});
    std::string out;
    ASSERT_TRUE(r.render(f.frame(), out)) << k.name;
    ScreenModel m(80, 25);
    ASSERT_TRUE(m.run(out)) << k.name << ": " << m.error();
    // The leading semicolon and trailing m make the match a complete parameter inside an SGR, not
    // a fragment of a longer number.
    EXPECT_NE(out.find(std::string(";") + k.light_cyan_background + "m"), std::string::npos)
        << k.name;
    int wrong = 0, bright = 0;
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x) {
        const unsigned char* cell = f.cell(x, y);
        const auto& c = m.at(x, y);
        char32_t glyph = pc::term::glyph_of(cell[0]);
        // With blinking off, the whole high nibble, 0 to 15, indexes the background; with blinking
        // on, only bits 4 to 6 do.
        int bg = k.blink_enabled ? (cell[1] >> 4) & 7 : cell[1] >> 4;
        bright += (cell[1] & 0x80) != 0;
        if (glyph != 0x2588 && !(c.bg == text_colour(f, bg, k.depth))) ++wrong;
        if (c.blink != (k.blink_enabled && glyph != ' ' && (cell[1] & 0x80))) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << k.name;
    // This guards the check itself: without many bit-7 cells the loop above would prove nothing.
    EXPECT_GT(bright, 100) << k.name << ": the art has bit 7 in many cells";
    if (k.blink_enabled) {
      EXPECT_GT(m.blink_codes(), 0) << k.name;
    } else {
      EXPECT_EQ(m.blink_codes(), 0) << k.name;
    }
  }

  // Turning blinking off redraws the cells that change, though no byte of text memory did.
  TestFrame f;
  fill_art(f, 5);
  Renderer r(ColourDepth::Truecolor);
  std::string out;
  ASSERT_TRUE(r.render(f.frame(), out));
  out.clear();
  // Only the blink setting changes, so a true result shows the renderer compares how cells look,
  // not just the bytes of text memory.
  f.blink_enabled = false;
  EXPECT_TRUE(r.render(f.frame(), out));
}

TEST(Renderer, UnchangedFrameSendsNothing) {
  TestFrame f;
  fill_art(f, 3);
  Renderer r(ColourDepth::Truecolor);
  std::string out;
  ASSERT_TRUE(r.render(f.frame(), out));
  out.clear();
  // render returns false and appends nothing when no cell differs from what it last sent, so
  // callers can skip the write.
  EXPECT_FALSE(r.render(f.frame(), out));
  EXPECT_TRUE(out.empty());
}

struct ChangeCase {
  const char* name;
  int x, y;
  unsigned char ch, attr;
};

TEST(Renderer, OneCellChangeSendsOnlyThatCellInAFewBytes) {
  // ch 0 marks the colour-only case below. The others cover both ends of a row and of the screen,
  // where cursor movement and wrapping differ.
  const ChangeCase cases[] = {
      {"middle, new glyph and colours", 40, 12, 0xB2, 0x4E},
      {"first cell", 0, 0, 'A', 0x1F},
      {"last cell of a row", 79, 5, 0x01, 0x9C},
      {"last cell of the screen", 79, 24, 0xDB, 0x5A},
      {"colour only", 10, 10, 0, 0},  // ch 0: keep the glyph, change the attribute
  };
  for (const auto& k : cases) {
    TestFrame f;
    fill_art(f, 11);
    Renderer r(ColourDepth::Truecolor);
    ScreenModel m(80, 25);
    std::string out;
    ASSERT_TRUE(r.render(f.frame(), out));
    ASSERT_TRUE(m.run(out)) << m.error();
    // glyphs_written only ever grows, so the difference is what this one frame drew.
    int before = m.glyphs_written();
    unsigned char* cell = f.cell(k.x, k.y);
    if (k.ch) {
      f.put(k.x, k.y, k.ch, k.attr);
    } else {
      // XOR 0x33 flips two foreground bits and two background bits and leaves the character byte
      // alone; 0x07 becomes 0x34, so both colours change.
      cell[1] = static_cast<unsigned char>(cell[1] ^ 0x33);
    }
    out.clear();
    ASSERT_TRUE(r.render(f.frame(), out)) << k.name;
    // Under 64 bytes means one cursor move, one SGR and one glyph, never a redrawn row.
    EXPECT_LT(out.size(), 64u) << k.name;
    ASSERT_TRUE(m.run(out)) << k.name << ": " << m.error();
    EXPECT_EQ(m.glyphs_written() - before, 1) << k.name;
    expect_shows(m, f, ColourDepth::Truecolor, 80, 25, k.name);
  }
}

TEST(Renderer, PaletteStepRedrawsOnlyTheCellsOfThatColour) {
  for (ColourDepth depth : {ColourDepth::Truecolor, ColourDepth::Palette256, ColourDepth::Ansi16}) {
    TestFrame f;
    fill_art(f, 5);
    Renderer r(depth);
    ScreenModel m(80, 25);
    std::string out;
    ASSERT_TRUE(r.render(f.frame(), out));
    ASSERT_TRUE(m.run(out));
    // Colour 4 (red, DAC entry 4) goes all the way to white: a change at every depth.
    f.dac[f.attr[4]][0] = f.dac[f.attr[4]][1] = f.dac[f.attr[4]][2] = 63;
    int using_red = 0;
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x) {
        unsigned char* c = f.cell(x, y);
        char32_t g = pc::term::glyph_of(c[0]);
        // Red is visible where it is the foreground of a non-space or the background of anything
        // but the full block; exactly those cells must be resent, and no others.
        bool fg = (c[1] & 15) == 4 && g != ' ', bg = ((c[1] >> 4) & 7) == 4 && g != 0x2588;
        if (fg || bg) ++using_red;
      }
    int before = m.glyphs_written();
    out.clear();
    ASSERT_TRUE(r.render(f.frame(), out));
    ASSERT_TRUE(m.run(out)) << m.error();
    EXPECT_EQ(m.glyphs_written() - before, using_red) << pc::term::colour_depth_name(depth);
    expect_shows(m, f, depth, 80, 25, pc::term::colour_depth_name(depth));
  }
}

TEST(Renderer, CursorFollowsTheEmulatedCursor) {
  TestFrame f;
  Renderer r(ColourDepth::Truecolor);
  // A 100x30 terminal centres the 80x25 frame at left (100 - 80) / 2 = 10 and top (30 - 25) / 2 =
  // 2, hence the 10 + col and 2 + row below.
  r.set_size({100, 30, 0, 0});
  ScreenModel m(100, 30);
  struct Step {
    const char* name;
    bool visible;
    int col, row;
    bool shown;
  } steps[] = {
      {"visible", true, 5, 3, true},    {"moved", true, 79, 24, true},
      {"hidden", false, 79, 24, false}, {"below the last row", true, 0, 25, false},
      {"back", true, 0, 0, true},
  };
  for (const auto& s : steps) {
    f.cursor_visible = s.visible;
    f.cursor_col = s.col;
    f.cursor_row = s.row;
    std::string out;
    // render's result is not checked here, because what matters is the cursor state the model ends
    // in.
    r.render(f.frame(), out);
    ASSERT_TRUE(m.run(out)) << s.name << ": " << m.error();
    EXPECT_EQ(m.cursor_visible(), s.shown) << s.name;
    if (s.shown) {
      EXPECT_EQ(m.cursor_x(), 10 + s.col) << s.name;
      EXPECT_EQ(m.cursor_y(), 2 + s.row) << s.name;
    }
  }
}

TEST(Renderer, TooSmallTerminalShowsANoticeUntilItIsLargeEnough) {
  struct Case {
    const char* name;
    int mode, cols, rows;
    const char *needs, *now;
  } cases[] = {
      {"narrow", 3, 70, 30, "80 x 25", "70 x 30"},
      {"short", 3, 100, 24, "80 x 25", "100 x 24"},
      {"tiny", 3, 20, 6, "80 x 25", "20 x 6"},
      {"80x50 in 80x25", 64, 80, 25, "80 x 50", "80 x 25"},
  };
  for (const auto& k : cases) {
    TestFrame f;
    f.set_mode(k.mode);
    fill_art(f, 9);
    Renderer r(ColourDepth::Truecolor);
    r.set_size({k.cols, k.rows, 0, 0});
    ScreenModel small(k.cols, k.rows);
    std::string out;
    ASSERT_TRUE(r.render(f.frame(), out));
    ASSERT_TRUE(small.run(out)) << k.name << ": " << small.error();
    std::string screen;
    for (int y = 0; y < k.rows; ++y) screen += small.row_text(y) + "\n";
    // The notice must state both the size the frame needs and the terminal's current size, written
    // as "cols x rows".
    EXPECT_NE(screen.find(k.needs), std::string::npos) << k.name << ":\n" << screen;
    EXPECT_NE(screen.find(k.now), std::string::npos) << k.name << ":\n" << screen;
    // Large enough again: the picture is back.
    int cols = 90, rows = f.rows + 2;
    r.set_size({cols, rows, 0, 0});
    ScreenModel big(cols, rows);
    out.clear();
    ASSERT_TRUE(r.render(f.frame(), out));
    ASSERT_TRUE(big.run(out)) << k.name << ": " << big.error();
    expect_shows(big, f, ColourDepth::Truecolor, cols, rows, k.name);
  }
}

TEST(Renderer, Mode13hAsHalfBlocksScaledToTheTerminal) {
  struct Case {
    const char* name;
    TerminalSize size;
  } cases[] = {{"80x25", {80, 25, 0, 0}}, {"200x60", {200, 60, 0, 0}}, {"40x40", {40, 40, 0, 0}}};
  for (const auto& k : cases) {
    TestFrame f;
    f.set_mode(MODE_VGA13);
    // Top half colour 1, bottom half colour 14 of the default 256-colour table.
    for (int i = 0; i < 320 * 200; ++i) f.pixels[i] = i < 320 * 100 ? 1 : 14;
    Renderer r(ColourDepth::Truecolor);
    r.set_size(k.size);
    std::string out;
    ASSERT_TRUE(r.render(f.frame(), out));
    ScreenModel m(k.size.cols, k.size.rows);
    ASSERT_TRUE(m.run(out)) << k.name << ": " << m.error();
    // height counts half-block pixels, two per cell row, so the picture uses height / 2 rows.
    // Either the width fills the columns or the rows are full: 80x25 gives height 50 and width
    // about 67, while 40x40 gives width 40 and height 30, in 15 rows.
    auto fit = pc::term::fit_half_blocks(k.size);
    ASSERT_GT(fit.width, 0) << k.name;
    // 4:3 with square half-block pixels, as large as fits.
    EXPECT_NEAR(fit.width * 3.0 / 4.0, fit.height, 2.0) << k.name;
    EXPECT_TRUE(fit.width == k.size.cols || fit.height / 2 == k.size.rows) << k.name;
    Colour top = expected(pc::term::dac_rgb(f.dac[1]), ColourDepth::Truecolor);
    Colour bottom = expected(pc::term::dac_rgb(f.dac[14]), ColourDepth::Truecolor);
    // The first and last cells lie wholly in one colour, so each is a space on that background,
    // with no half block needed.
    const auto& first = m.at(fit.left, fit.top);
    const auto& last = m.at(fit.left + fit.width - 1, fit.top + fit.height / 2 - 1);
    EXPECT_TRUE(first.glyph == ' ' && first.bg == top) << k.name;
    EXPECT_TRUE(last.glyph == ' ' && last.bg == bottom) << k.name;
    // Outside the picture: blank.
    if (fit.left > 0) {
      EXPECT_EQ(m.at(fit.left - 1, fit.top).glyph, U' ') << k.name;
    }
    // The middle row of cells: the colour edge falls into it or between two rows.
    int middle = fit.top + fit.height / 4;
    const auto& edge = m.at(fit.left, middle);
    bool split = edge.glyph == 0x2580 && edge.fg == top && edge.bg == bottom;
    bool between = edge.glyph == ' ' && (edge.bg == bottom || edge.bg == top);
    EXPECT_TRUE(split || between) << k.name;
  }
}

TEST(Renderer, Mode13hAsSixelWhenTheTerminalShowsThem) {
  TestFrame f;
  f.set_mode(MODE_VGA13);
  // The pixel values i % 251 give many colours, so the image exercises a full palette.
  for (int i = 0; i < 320 * 200; ++i) f.pixels[i] = static_cast<unsigned char>(i % 251);
  struct Case {
    const char* name;
    TerminalSize size;
    bool sixel;
    int images;
  } cases[] = {
      // A build without libsixel shows half blocks in a terminal that shows sixel.
      {"sixel with the cell size", {100, 40, 10, 20}, true, WITH_SIXEL ? 1 : 0},
      {"no cell size: half blocks", {100, 40, 0, 0}, true, 0},
      {"no sixel: half blocks", {100, 40, 10, 20}, false, 0},
  };
  for (const auto& k : cases) {
    Renderer r(ColourDepth::Truecolor);
    r.set_size(k.size);
    r.set_sixel(k.sixel);
    std::string out;
    ASSERT_TRUE(r.render(f.frame(), out));
    ScreenModel m(k.size.cols, k.size.rows);
    ASSERT_TRUE(m.run(out)) << k.name << ": " << m.error();
    EXPECT_EQ(m.sixel_images(), k.images) << k.name;
    // The same picture again: nothing; back to text: the image is cleared away.
    out.clear();
    // The unchanged picture sends nothing, and the text frame after it must fully replace
    // whichever form was shown.
    EXPECT_FALSE(r.render(f.frame(), out)) << k.name;
    TestFrame text;
    fill_art(text, 1);
    out.clear();
    ASSERT_TRUE(r.render(text.frame(), out));
    ASSERT_TRUE(m.run(out)) << k.name << ": " << m.error();
    expect_shows(m, text, ColourDepth::Truecolor, k.size.cols, k.size.rows, k.name);
  }
}

TEST(Renderer, TheMarginIsTheBorderColourPaintedByTheClear) {
  for (ColourDepth depth : {ColourDepth::Truecolor, ColourDepth::Palette256, ColourDepth::Ansi16}) {
    TestFrame f;
    fill_art(f, 3);
    Renderer r(depth);
    r.set_size({100, 30, 0, 0});
    std::string out;
    ASSERT_TRUE(r.render(f.frame(), out));
    // The clear itself paints the margin (terminals clear in the current background): the
    // full frame sends no more cells than the picture has.
    ScreenModel m(100, 30);
    ASSERT_TRUE(m.run(out)) << m.error();
    // The margin cells of the 100x30 terminal are never written one by one; at most the 80 x 25
    // frame cells are.
    EXPECT_LE(m.glyphs_written(), 80 * 25);
    expect_shows(m, f, depth, 100, 30, "first frame");
    // DAC entry 0 changes (the border colour with it): the margin follows.
    f.dac[0][2] = 42;
    out.clear();
    ASSERT_TRUE(r.render(f.frame(), out));
    ASSERT_TRUE(m.run(out)) << m.error();
    expect_shows(m, f, depth, 100, 30, "DAC entry 0 changed");
  }
  // A notice that the terminal is too small shows on the terminal's own colours.
  TestFrame f;
  Renderer r(ColourDepth::Truecolor);
  r.set_size({60, 20, 0, 0});
  std::string out;
  ASSERT_TRUE(r.render(f.frame(), out));
  ScreenModel m(60, 20);
  ASSERT_TRUE(m.run(out)) << m.error();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_TRUE(m.at(x, y).bg == Colour{}) << x << "," << y;
}

TEST(Renderer, InvalidateRedrawsEverything) {
  TestFrame f;
  fill_art(f, 2);
  Renderer r(ColourDepth::Palette256);
  std::string out;
  ASSERT_TRUE(r.render(f.frame(), out));
  r.invalidate();
  out.clear();
  ASSERT_TRUE(r.render(f.frame(), out));
  ScreenModel m(80, 25);  // a fresh terminal: the second output alone must draw it all
  ASSERT_TRUE(m.run(out)) << m.error();
  expect_shows(m, f, ColourDepth::Palette256, 80, 25, "after invalidate");
}

TEST(Renderer, FinalScreenLeavesTheTextRowsAsPlainColouredLines) {
  TestFrame f;
  const char* line1 = "terminal-demo has ended.";
  for (int i = 0; line1[i]; ++i) f.put(i, 0, static_cast<unsigned char>(line1[i]), 0x0E);
  // Bytes 0x01, 0x1B and 0x07 are control codes in ASCII; they must come out as their CP437
  // picture glyphs, not as controls.
  f.put(0, 2, 0x01, 0x4F);  // a picture glyph, never a control character
  f.put(1, 2, 0x1B, 0x4F);
  f.put(2, 2, 0x07, 0x4F);
  std::string text = pc::term::final_screen_text(f.frame(), ColourDepth::Truecolor);
  size_t lines = 0;
  // This counts CR LF pairs, stepping past each two-byte pair before searching again.
  for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) ++lines;
  EXPECT_EQ(lines, 3u);  // rows 1 to 3; the blank rows below are left out
  ScreenModel m(80, 5);
  // Without this call the model rejects CR LF, which the renderer's frames never send.
  m.allow_line_ends();
  ASSERT_TRUE(m.run(text)) << m.error();
  EXPECT_EQ(m.row_text(0).substr(0, 24), line1);
  EXPECT_EQ(m.at(0, 0).fg, text_colour(f, 14, ColourDepth::Truecolor));
  EXPECT_EQ(m.at(0, 2).glyph, pc::term::glyph_of(0x01));
  EXPECT_EQ(m.at(1, 2).glyph, pc::term::glyph_of(0x1B));
  EXPECT_EQ(m.at(2, 2).bg, text_colour(f, 4, ColourDepth::Truecolor));
  // Trailing blanks are not written: the colour is reset right after the last glyph.
  EXPECT_NE(text.find(line1 + std::string("\x1b[0m\r\n")), std::string::npos);

  TestFrame picture;
  picture.set_mode(MODE_VGA13);
  // A mode 13h frame has no text rows, so the final screen is empty.
  EXPECT_EQ(pc::term::final_screen_text(picture.frame(), ColourDepth::Truecolor), "");
}

TEST(Renderer, GlyphsAreNeverControlCharacters) {
  for (int ch = 0; ch < 256; ++ch) {
    std::string s;
    pc::term::append_utf8(s, pc::term::glyph_of(static_cast<unsigned char>(ch)));
    ASSERT_FALSE(s.empty());
    unsigned char lead = static_cast<unsigned char>(s[0]);
    // The lead byte must be printable and not DEL; a two-byte C2 xx with xx below 0xA0 would be a
    // C1 control (U+0080 to U+009F), so that is ruled out as well.
    EXPECT_TRUE(lead >= 0x20 && lead != 0x7F) << "byte " << ch;
    if (s.size() == 2) {
      EXPECT_FALSE(lead == 0xC2 && static_cast<unsigned char>(s[1]) < 0xA0) << "C1 from " << ch;
    }
  }
  // Whatever code point reaches the encoder, a control character comes out as a space.
  for (char32_t cp : {U'\0', U'\x1b', U'\x7f', U'\x9b', U'\x85'}) {
    // Each control code point, C0, DEL or C1, becomes a space inside append_utf8 itself.
    std::string s;
    pc::term::append_utf8(s, cp);
    EXPECT_EQ(s, " ") << "code point " << static_cast<uint32_t>(cp);
  }
}

// ---- The terminal's palette set to the VGA's ------------------------------------------------

long rgb_of(Rgb c) { return static_cast<long>(c.r) << 16 | c.g << 8 | c.b; }

TEST(Renderer, PaletteControlShowsEveryTextColourExactly) {
  using pc::term::PaletteControl;
  for (PaletteControl control : {PaletteControl::Osc4, PaletteControl::LinuxConsole})
    for (ColourDepth depth : {ColourDepth::Palette256, ColourDepth::Ansi16}) {
      // Both palette controls are run at both reduced depths; this name labels the failures.
      std::string name = std::string(control == PaletteControl::Osc4 ? "OSC 4 " : "console ") +
                         pc::term::colour_depth_name(depth);
      TestFrame f;
      fill_art(f, 13);
      Renderer r(depth, control);
      r.set_size({90, 27, 0, 0});
      std::string out;
      ASSERT_TRUE(r.render(f.frame(), out)) << name;
      ScreenModel m(90, 27);
      ASSERT_TRUE(m.run(out)) << name << ": " << m.error();
      // The renderer sets all 16 terminal palette entries once, so a text colour shows its DAC RGB
      // exactly rather than a nearest match.
      EXPECT_EQ(m.palette_sets(), 16) << name;
      int wrong = 0;
      for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 90; ++x) {
          const auto& c = m.at(x, y);
          // A 90x27 terminal centres 80x25 at left 5 and top 1; cells outside the frame must show
          // DAC entry 0 directly, not through an attribute register.
          int fx = x - 5, fy = y - 1;
          bool inside = fx >= 0 && fx < 80 && fy >= 0 && fy < 25;
          unsigned char attr = inside ? f.text[fy * 160 + fx * 2 + 1] : 0;
          long want_bg = rgb_of(pc::term::dac_rgb(f.dac[inside ? f.attr[(attr >> 4) & 7] : 0]));
          long want_fg = rgb_of(pc::term::dac_rgb(f.dac[f.attr[attr & 15]]));
          // shown_rgb resolves an indexed colour through the palette the model was sent, so this
          // compares what would actually be displayed.
          if (c.glyph != 0x2588 && m.shown_rgb(c.bg) != want_bg) ++wrong;
          if (inside && c.glyph != ' ' && m.shown_rgb(c.fg) != want_fg) ++wrong;
        }
      EXPECT_EQ(wrong, 0) << name;
      // A frame in mode 13h: the 16 colours are the VGA's standard ones, the nearest picked.
      TestFrame picture;
      picture.set_mode(MODE_VGA13);
      for (int i = 0; i < 320 * 200; ++i) picture.pixels[i] = static_cast<unsigned char>(i % 16);
      out.clear();
      ASSERT_TRUE(r.render(picture.frame(), out)) << name;
      ASSERT_TRUE(m.run(out)) << name << ": " << m.error();
      // After a mode 13h frame, each terminal entry vga_to_ansi(n) holds VGA text colour n again.
      for (int n = 0; n < 16; ++n)
        EXPECT_EQ(m.palette(pc::term::vga_to_ansi(n)), rgb_of(pc::term::vga_text_rgb(n)))
            << name << ": colour " << n;
    }
}

// ---- A terminal that is not UTF-8 -------------------------------------------------------------

TEST(Renderer, AsciiCharsetSendsOnlyAsciiAndDecGraphics) {
  TestFrame f;
  fill_art(f, 21);          // every byte value, every attribute
  f.put(0, 0, 0xC9, 0x1F);  // ╔ ═ ╗ ║ ┼ █ é
  f.put(1, 0, 0xCD, 0x1F);
  f.put(2, 0, 0xBB, 0x1F);
  f.put(3, 0, 0xBA, 0x1F);
  f.put(4, 0, 0xC5, 0x1F);
  f.put(5, 0, 0xDB, 0x1E);
  f.put(6, 0, 0x82, 0x1F);
  f.put(7, 0, '_', 0x1F);  // ASCII from 0x5F on differs in the graphics set
  f.put(8, 0, 0xC4, 0x1F);
  f.put(9, 0, 0xC4, 0x1F);
  Renderer r(ColourDepth::Truecolor);
  // AsciiGraphics keeps the output 7-bit: box drawing goes through the DEC special graphics set,
  // and other bytes go to ASCII look-alikes.
  r.set_charset(pc::term::Charset::AsciiGraphics);
  std::string out;
  ASSERT_TRUE(r.render(f.frame(), out));
  for (unsigned char c : out) ASSERT_LT(c, 0x80) << "a byte above 127";
  ScreenModel m(80, 25);
  ASSERT_TRUE(m.run(out)) << m.error();
  EXPECT_EQ(m.non_ascii_bytes(), 0);
  // Double lines come out single (╔ becomes ┌), the full block is sent as a space, é becomes e,
  // and _ needs the plain set, since the model shows graphics characters as Unicode.
  const std::string top_row = "\u250C\u2500\u2510\u2502\u253C e_\u2500\u2500";
  EXPECT_EQ(m.row_text(0).substr(0, top_row.size()), top_row);
  // The full block: a space in the foreground colour.
  EXPECT_EQ(m.at(5, 0).bg, text_colour(f, 14, ColourDepth::Truecolor));
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) {
      unsigned char ch = f.text[y * 160 + x * 2];
      pc::term::NarrowGlyph g = pc::term::ascii_glyph(ch);
      char32_t shown = m.at(x, y).glyph;
      // ascii_glyph classifies each byte: blank or solid becomes a space, non-graphics becomes its
      // ASCII character, and graphics becomes a line-drawing character above 0x7F.
      if (pc::term::glyph_of(ch) == ' ' || g.solid) {
        EXPECT_EQ(shown, U' ') << "byte " << int(ch);
      } else if (!g.graphics) {
        EXPECT_EQ(shown, static_cast<char32_t>(g.ch)) << "byte " << int(ch);
      } else {
        EXPECT_GT(shown, 0x7Fu) << "byte " << int(ch) << ": a graphics glyph";
      }
    }
  // Drawn again over it after a change: still only ASCII, the graphics set left at the end of
  // what the terminal keeps (the backend gives the set back on the way out).
  f.put(40, 12, 0xB0, 0x2E);
  out.clear();
  ASSERT_TRUE(r.render(f.frame(), out));
  for (unsigned char c : out) ASSERT_LT(c, 0x80);
  ASSERT_TRUE(m.run(out)) << m.error();
  // CP437 0xB0 is drawn with the graphics set's checkerboard, which the model shows as U+2592.
  EXPECT_EQ(m.at(40, 12).glyph, 0x2592u);
  // The final screen too.
  std::string text = pc::term::final_screen_text(f.frame(), ColourDepth::Truecolor,
                                                 pc::term::Charset::AsciiGraphics);
  for (unsigned char c : text) ASSERT_LT(c, 0x80);
  ScreenModel after(80, 25);
  after.allow_line_ends();
  ASSERT_TRUE(after.run(text)) << after.error();
  // The final text must leave the terminal in its normal character set. Each of the five box
  // characters takes three UTF-8 bytes, hence 5 * 3.
  EXPECT_FALSE(after.graphics_set());
  EXPECT_EQ(after.row_text(0).substr(0, 5 * 3), "\u250C\u2500\u2510\u2502\u253C");
}

TEST(Renderer, AsciiCharsetShowsMode13hAsMixedCells) {
  TestFrame f;
  f.set_mode(MODE_VGA13);
  // Alternate pixel rows of colours 1 and 14 give every cell two colours, so nothing can be drawn
  // as a plain space.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      f.pixels[y * 320 + x] = static_cast<unsigned char>(y % 2 ? 1 : 14);
  Renderer r(ColourDepth::Truecolor);
  r.set_charset(pc::term::Charset::AsciiGraphics);
  std::string out;
  ASSERT_TRUE(r.render(f.frame(), out));
  for (unsigned char c : out) ASSERT_LT(c, 0x80);
  ScreenModel m(80, 25);
  ASSERT_TRUE(m.run(out)) << m.error();
  // non_ascii_bytes counts what the model received, so even mixed picture cells must stay 7-bit.
  EXPECT_EQ(m.non_ascii_bytes(), 0);
}

// ---- Sixel at the program's size --------------------------------------------------------------

TEST(Renderer, SixelPictureCoversTheProgramsArea) {
  // Each case gives the terminal size with its cell size in pixels, then the expected picture
  // size, sent image size, top-left cell and whether scrolling is turned off.
  struct Case {
    const char* name;
    TerminalSize size;
    int width, height;     // the picture
    int image_w, image_h;  // the image sent
    int left, top;         // the cell it is drawn at
    bool no_scrolling;
  } cases[] = {
      {"80x25, 8x16 cells", {80, 25, 8, 16}, 640, 400, 640, 400, 0, 0, true},
      {"80x25, 10x20 cells", {80, 25, 10, 20}, 800, 500, 800, 500, 0, 0, true},
      {"100x30, 8x16 cells", {100, 30, 8, 16}, 640, 400, 640, 400, 10, 2, false},
      {"80x26, 9x18 cells", {80, 26, 9, 18}, 720, 450, 720, 450, 0, 0, false},
      {"100x25, 8x16 cells", {100, 25, 8, 16}, 640, 400, 800, 400, 0, 0, true},
      {"60x20, 8x16 cells: smaller, in its shape",
       {60, 20, 8, 16},
       480,
       300,
       480,
       300,
       0,
       0,
       false},
  };
  for (const auto& k : cases) {
    // At 8x16 cells the 80x25 area is 640x400. In these rows no_scrolling is true exactly when the
    // image height equals the terminal's rows times the cell height, as with 25 x 16 = 400. In
    // 100x25 the sent image widens to 800 = 100 x 8 and starts at column 0.
    PictureFit fit = pc::term::fit_sixel(k.size);
    bool drawn = fit.width > 0;
    ASSERT_TRUE(drawn) << k.name;
    EXPECT_EQ(fit.picture_width, k.width) << k.name;
    EXPECT_EQ(fit.picture_height, k.height) << k.name;
    EXPECT_EQ(fit.width, k.image_w) << k.name;
    EXPECT_EQ(fit.height, k.image_h) << k.name;
    EXPECT_EQ(fit.left, k.left) << k.name;
    EXPECT_EQ(fit.top, k.top) << k.name;
    EXPECT_EQ(fit.no_scrolling, k.no_scrolling) << k.name;
    // Without sixel support only the geometry from fit_sixel is checked.
    if (!WITH_SIXEL) continue;
    TestFrame f;
    f.set_mode(MODE_VGA13);
    for (int i = 0; i < 320 * 200; ++i) f.pixels[i] = static_cast<unsigned char>(1 + i % 200);
    Renderer r(ColourDepth::Truecolor);
    r.set_size(k.size);
    r.set_sixel(true);
    std::string out;
    ASSERT_TRUE(r.render(f.frame(), out)) << k.name;
    ScreenModel m(k.size.cols, k.size.rows);
    ASSERT_TRUE(m.run(out)) << k.name << ": " << m.error();
    EXPECT_EQ(m.sixel_images(), 1) << k.name;
    EXPECT_EQ(m.sixel_width(), k.image_w) << k.name;
    EXPECT_EQ(m.sixel_height(), k.image_h) << k.name;
    EXPECT_EQ(m.sixel_x(), k.left) << k.name;
    EXPECT_EQ(m.sixel_y(), k.top) << k.name;
    EXPECT_EQ(m.sixel_no_scrolling(), k.no_scrolling) << k.name;
    // The model's display mode must be off again when the output ends, and the renderer must
    // report using it only in the no_scrolling cases.
    EXPECT_FALSE(m.display_mode()) << k.name << ": the mode is left again";
    EXPECT_EQ(r.used_sixel_display_mode(), k.no_scrolling) << k.name;
  }
}

}  // namespace
