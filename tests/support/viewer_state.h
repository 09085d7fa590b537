// Puts the viewer's option and list globals back to the values a fresh program starts with, so
// that in-process runs do not inherit each other's state. The shade-colour cache is emptied too.
#pragma once

#include <cstring>

#include "viewer/catalogue/list_panel.h"
#include "viewer/frontend/display_options.h"
#include "viewer/frontend/menu.h"
#include "viewer/frontend/options_panel.h"
#include "viewer/frontend/screen_primitives.h"
#include "viewer/picture/vga_overview.h"

inline void reset_viewer_state() {
  scrolloption = 0;
  mode = 1;
  LINES_FROM_TOP_OF_SCREEN = 24;
  mode2 = 1;
  DELAY = 0;
  smoothoption = 1;
  testoption = 1;
  option1 = 1;
  std::strcpy(mask, "*.ans");
  Window = 0;
  filenum = 0;
  barpos = 6;
  x = 0;
  key = 0;
  entry = 16;
  std::memset(record, 0, sizeof record);
  std::memset(Palette, 0, sizeof Palette);
  std::memset(ansi, 0, sizeof ansi);
}
