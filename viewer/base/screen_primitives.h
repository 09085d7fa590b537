// Direct text-screen writes, the retrace wait, cursor hiding and the options panel's pages.
#pragma once

#include <cstdint>

#include "viewer_state.h"

// Writes `message` into consecutive cells from column x, row y, in attribute `color`; the cursor
// does not move and nothing scrolls.
void putmsg(int16_t x, int16_t y, const char* message, int16_t color);
// Writes one cell.
void putmsg2(int16_t x, int16_t y, unsigned char ch, int16_t color);
// Returns at the start of the next vertical retrace.
void retrace();
// Hides the hardware cursor through the CRT controller.
void setcursor();
// Shows page 1 of the options panel when `window` is not 0, page 0 when it is.
void scrollWindow(int16_t window);
// The page rule of the option handlers: brings `page` (0 or 1) of the options panel on screen,
// setting Window and calling scrollWindow only when the page really changes.
void show_options_page(int16_t page);
