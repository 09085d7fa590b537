// Start-up, the menu loop and the selection: the spine of the viewer.
#pragma once

#include <cstdint>

#include "viewer/base/viewer_state.h"

// Hides the cursor, saves the screen, lets the menu screen rise, reads the palette, builds and
// lists the catalogue. The catalogue lists must have been allocated (alloc_lists) before.
void startup();
// Waits for one key and runs the action bound to its key word.
void menu();
// Shows the file under the bar in display mode `mode`, then puts the menu screen back.
void select(int16_t mode);
