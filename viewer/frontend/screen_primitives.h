// Direct text-screen writes, the retrace wait, cursor hiding and the options panel's pages.
#pragma once

#include <cstdint>

// The options page showing: 0 (F1-F5) or 1 (F6-F8).
extern int16_t Window;

// The page that is not on screen: rows 2 and 4 of page 0 (while page 1 shows) and of page 1
// (while page 0 shows), as one-row screen images.
extern unsigned char Windowcap[160];
extern unsigned char infocap[160];
extern unsigned char Windowcap1[160];
extern unsigned char infocap1[160];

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
