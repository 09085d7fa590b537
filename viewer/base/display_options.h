// The display-mode and scrolling-view options (F4 and F2) and their values on the options row.
#pragma once

#include "viewer_state.h"

void scrollck();  // F2: scrolling view on or off
void modechg();   // F4: next display mode

// The display mode's value on the options row, 7 columns: DISPLAY_LABELS[mode - 1].
extern const char* const DISPLAY_LABELS[4];
