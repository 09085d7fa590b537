// The display-mode and scrolling-view options (F4 and F2) and their values on the options row.
#include "display_options.h"

#include "screen_primitives.h"

const char* const DISPLAY_LABELS[4] = {"25 Line", "50 Line", "320x200", "320x400"};

void scrollck() {
  show_options_page(0);  // both values live on page 0
  scrolloption = scrolloption == 0 ? 1 : 0;
  putmsg(14, 4, scrolloption ? "ON " : "OFF", 15);
}

void modechg() {
  show_options_page(0);  // both values live on page 0
  if (mode >= DISPLAY_320X400)
    mode = DISPLAY_25_LINES;
  else
    ++mode;
  if (mode == DISPLAY_25_LINES) LINES_FROM_TOP_OF_SCREEN = 24;
  if (mode == DISPLAY_50_LINES) LINES_FROM_TOP_OF_SCREEN = 49;
  // The VGA displays have no scrolling view: entering one switches it off.
  if (vga_display(mode) && scrolloption != 0) scrollck();
  putmsg(53, 4, DISPLAY_LABELS[mode - 1], 15);
}
