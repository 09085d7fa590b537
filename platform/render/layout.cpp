// The picture's place in the window.
#include "layout.h"

#include <algorithm>
#include <cmath>

namespace pc {

namespace {

// The picture's width for h scan lines, in the source's own proportion with square dots or 4:3
// otherwise; h = 800 of 720 x 400 gives 1440 square, 1067 at 4:3.
int width_for(int h, int src_w, int src_h, bool square_dots) {
  if (square_dots) return static_cast<int>(std::lround(static_cast<double>(h) * src_w / src_h));
  return static_cast<int>(std::lround(h * 4.0 / 3.0));
}

// Largest picture of the right shape inside w x h.
void fit_fractional(int w, int h, int src_w, int src_h, bool square_dots, int& out_w, int& out_h) {
  double shape = square_dots ? static_cast<double>(src_w) / src_h : 4.0 / 3.0;
  // A window wider than the shape keeps its full height, any other keeps its full width; the max
  // keeps a tiny window at one pixel or more.
  if (static_cast<double>(w) / h > shape) {
    out_h = h;
    out_w = std::max(1, static_cast<int>(std::lround(h * shape)));
  } else {
    out_w = w;
    out_h = std::max(1, static_cast<int>(std::lround(w / shape)));
  }
}

// Largest whole multiple of the scan lines that fits w x h and keeps every dot column; 0 if none.
int whole_multiple(int w, int h, int src_w, int src_h, bool square_dots) {
  for (int n = h / src_h; n >= 1; --n) {
    int pw = width_for(src_h * n, src_w, src_h, square_dots);
    // The first n whose width fits is the largest; a width already below src_w means smaller n are
    // narrower too, so none qualify. 1920 x 1080 with 720 x 400 at 4:3 gives n = 2.
    if (pw <= w) return pw >= src_w ? n : 0;
  }
  return 0;
}

}  // namespace

Rect fit_picture(int win_w, int win_h, int src_w, int src_h, bool square_dots) {
  Rect r;
  // Any zero or negative size gives the empty Rect.
  if (win_w <= 0 || win_h <= 0 || src_w <= 0 || src_h <= 0) return r;
  int n = whole_multiple(win_w, win_h, src_w, src_h, square_dots);
  if (n > 0) {
    r.h = src_h * n;
    r.w = width_for(r.h, src_w, src_h, square_dots);
  } else {
    fit_fractional(win_w, win_h, src_w, src_h, square_dots, r.w, r.h);
  }
  // Integer halving leaves an odd spare pixel on the right or bottom.
  r.x = (win_w - r.w) / 2;
  r.y = (win_h - r.h) / 2;
  return r;
}

void initial_window_size(int usable_w, int usable_h, bool square_dots, int& w, int& h) {
  const int src_w = 720, src_h = 400;
  int room_w = usable_w * 9 / 10, room_h = usable_h * 9 / 10;
  int n = whole_multiple(room_w, room_h, src_w, src_h, square_dots);
  if (n > 0) {
    h = src_h * n;
    w = width_for(h, src_w, src_h, square_dots);
  } else if (!square_dots && usable_w >= 720 && usable_h >= 540) {
    w = 720;
    h = 540;
  } else {
    fit_fractional(std::max(room_w, 1), std::max(room_h, 1), src_w, src_h, square_dots, w, h);
  }
}

void prescale_factors(int src_w, int src_h, const Rect& target, int& fx, int& fy) {
  // Rounds up: a target 1067 wide over 720 dots gives 2.
  fx = std::max(1, (target.w + src_w - 1) / src_w);
  fy = std::max(1, (target.h + src_h - 1) / src_h);
}

}  // namespace pc
