// The paced replay: an art file played byte by byte straight onto the text screen.
#pragma once

#include <cstdint>

#include "decoder.h"

// Replays `filename` onto the screen, DELAY milliseconds before each drawn character,
// scrolling when output passes the bottom row (LINES_FROM_TOP_OF_SCREEN + 1). `pic` is neither
// read nor written. 0 after the replay; 1 when the file cannot be opened ("Cannot open %s for
// read" has been printed).
int16_t Show_ANSI_File(const char* filename, ANSI* pic);
