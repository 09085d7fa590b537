// The help panel and the exit sequence.
#pragma once

#include "viewer/base/viewer_state.h"

// F1: the logo panel slides out, the help panel in; after a key it drops and the logo rises.
void showhelp();
// Escape: fades to the exit panel, slides the program screen away to uncover the screen from
// before the start, puts palette and cursor back and ends the program with status 1 -- or,
// while exit_returns is set (a pack opened from the shelf), sets run_ended and returns to the
// menu loop, which then stops.
void goodbye();

// Set by the shelf for the packs it opens: the exit sequence ends the run, not the process.
extern bool exit_returns;
// The exit sequence has run to its end (only while exit_returns is set).
extern bool run_ended;
