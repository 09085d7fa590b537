// Where the VGA picture goes in the window: its shape (4:3 as a monitor showed it, or square
// dots) and its size (whole multiples of the scan lines when the window allows).
#pragma once

namespace pc {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The picture of src_w x src_h dots in a window of win_w x win_h pixels, centred. With
// `square_dots` it keeps the dots' shape, otherwise it fills a 4:3 area. It uses the largest
// whole multiple n of the scan lines that fits and keeps every dot column (the width is at
// least src_w); when the window is too small for that, the largest picture that fits.
Rect fit_picture(int win_w, int win_h, int src_w, int src_h, bool square_dots);

// The window size to open with, given the usable area of the display: the largest whole
// multiple of the 720 x 400 picture that fits in nine tenths of it; for 4:3, at least 720 x 540
// when that fits the display.
void initial_window_size(int usable_w, int usable_h, bool square_dots, int& w, int& h);

// The whole-number factors by which the picture is first enlarged with hard dot edges, before
// the last smooth step down to the target: the smallest factors that reach the target size.
void prescale_factors(int src_w, int src_h, const Rect& target, int& fx, int& fy);

}  // namespace pc
