// The picture's shape and size in the window.
#include "platform/render/layout.h"

#include <gtest/gtest.h>

#include <ostream>

namespace pc {
// Prints a rectangle as WxH+X+Y, so a failed EXPECT_EQ on Rect values shows readable numbers.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.w << "x" << r.h << "+" << r.x << "+" << r.y;
}
}  // namespace pc

namespace {

using pc::Rect;

TEST(Layout, PictureUsesWholeMultiplesOfTheScanLinesWhenTheWindowAllows) {
  struct Case {
    const char* name;
    int win_w, win_h, src_w, src_h;
    bool square;
    Rect expect;
  } cases[] = {
      // 4:3: two scan lines per line of dots is the first multiple that keeps all 720 columns.
      {"4:3 exactly 2x", 1067, 800, 720, 400, false, {0, 0, 1067, 800}},
      {"4:3 in full HD", 1920, 1080, 720, 400, false, {426, 140, 1067, 800}},
      {"4:3 in 4K", 3840, 2160, 720, 400, false, {586, 80, 2667, 2000}},
      {"4:3 mode 13h", 1920, 1080, 640, 400, false, {426, 140, 1067, 800}},
      {"4:3 too narrow for 2x", 1000, 800, 720, 400, false, {0, 25, 1000, 750}},
      {"4:3 720x540 window", 720, 540, 720, 400, false, {0, 0, 720, 540}},
      {"4:3 small window", 400, 300, 720, 400, false, {0, 0, 400, 300}},
      {"4:3 wide small window", 900, 300, 720, 400, false, {250, 0, 400, 300}},
      {"square 1x", 720, 400, 720, 400, true, {0, 0, 720, 400}},
      {"square in full HD", 1920, 1080, 720, 400, true, {240, 140, 1440, 800}},
      {"square mode 13h", 1920, 1080, 640, 400, true, {320, 140, 1280, 800}},
      {"square too small", 360, 400, 720, 400, true, {0, 100, 360, 200}},
      {"empty window", 0, 0, 720, 400, false, {0, 0, 0, 0}},
  };
  // The case name is printed with any mismatch so the failing row can be found.
  for (const Case& c : cases)
    EXPECT_EQ(pc::fit_picture(c.win_w, c.win_h, c.src_w, c.src_h, c.square), c.expect) << c.name;
}

// Each case gives the usable display area and the square flag, with the expected window width and
// height. The 4:3 cases keep a 4:3 ratio: 576×432, 720×540, 1067×800 and 2133×1600.
TEST(Layout, InitialWindowFitsTheDisplay) {
  struct Case {
    const char* name;
    int usable_w, usable_h;
    bool square;
    int w, h;
  } cases[] = {
      {"full HD 4:3", 1920, 1050, false, 1067, 800},
      {"full HD square", 1920, 1050, true, 1440, 800},
      {"4K 4:3", 3840, 2100, false, 2133, 1600},
      {"1366x768 4:3", 1366, 740, false, 720, 540},
      {"1366x768 square", 1366, 740, true, 720, 400},
      {"tiny", 640, 480, false, 576, 432},
  };
  for (const Case& c : cases) {
    // The outputs start at zero, so a call that leaves them unset fails rather than passing by
    // chance.
    int w = 0, h = 0;
    pc::initial_window_size(c.usable_w, c.usable_h, c.square, w, h);
    EXPECT_EQ(w, c.w) << c.name;
    EXPECT_EQ(h, c.h) << c.name;
  }
}

// Each case gives the source size and target rectangle with the expected whole horizontal and
// vertical factors. For example, 720×400 into 720×540 expects 1 across and 2 down.
TEST(Layout, PrescaleReachesTheTargetWithWholeFactors) {
  struct Case {
    int src_w, src_h;
    Rect target;
    int fx, fy;
  } cases[] = {
      {720, 400, {0, 0, 1067, 800}, 2, 2},  {720, 400, {0, 0, 1440, 800}, 2, 2},
      {720, 400, {0, 0, 720, 540}, 1, 2},   {720, 400, {0, 0, 400, 300}, 1, 1},
      {640, 400, {0, 0, 2667, 2000}, 5, 5},
  };
  for (const Case& c : cases) {
    // The factors are zeroed before the call for the same reason, and the failure message names
    // the target size.
    int fx = 0, fy = 0;
    pc::prescale_factors(c.src_w, c.src_h, c.target, fx, fy);
    EXPECT_EQ(fx, c.fx) << c.target.w << "x" << c.target.h;
    EXPECT_EQ(fy, c.fy) << c.target.w << "x" << c.target.h;
  }
}

}  // namespace
