// The display-mode and scrolling-view options (F4 and F2) and their values on the options row.
#pragma once

#include <cstdint>

extern int16_t scrolloption;               // 1: pictures are shown in the scrolling view
extern int16_t mode;                       // 1 "25 Line", 2 "50 Line", 3 "320x200", 4 "320x400"
extern uint16_t LINES_FROM_TOP_OF_SCREEN;  // picture rows above the status row: 24 or 49

void scrollck();  // F2: scrolling view on or off
void modechg();   // F4: next display mode
