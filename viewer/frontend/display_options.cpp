// The display-mode and scrolling-view options (F4 and F2) and their values on the options row.
#include "display_options.h"

#include "screen_primitives.h"

int16_t scrolloption = 0;
int16_t mode = 1;
uint16_t LINES_FROM_TOP_OF_SCREEN = 24;

void scrollck() {
  show_options_page(0);  // both values live on page 0
  scrolloption = scrolloption == 0 ? 1 : 0;
  putmsg(14, 4, scrolloption ? "ON " : "OFF", 15);
}

void modechg() {
  show_options_page(0);  // both values live on page 0
  if (mode >= 4)
    mode = 1;
  else
    ++mode;
  if (mode == 1) LINES_FROM_TOP_OF_SCREEN = 24;
  if (mode == 2) LINES_FROM_TOP_OF_SCREEN = 49;
  // The VGA displays have no scrolling view: entering one switches it off.
  if ((mode == 3 || mode == 4) && scrolloption != 0) scrollck();
  static const char* const labels[] = {"25 Line", "50 Line", "320x200", "320x400"};
  putmsg(53, 4, labels[mode - 1], 15);
}
