// The help panel and the exit sequence.
#pragma once

#include "viewer/base/viewer_state.h"

// F1: the logo panel slides out, the help panel in; after a key it drops and the logo rises.
void showhelp();
// Escape: fades to the exit panel, slides the program screen away to uncover the screen from
// before the start, puts palette and cursor back and ends the program with status 1.
[[noreturn]] void goodbye();
