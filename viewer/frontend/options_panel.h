// The options panel: replay speed, file mask, smooth scrolling and the metadata switches.
#pragma once

#include "viewer/base/viewer_state.h"

// The mask editor takes at most this many characters; a further one ends the edit unstored.
// `mask` keeps its terminating zero whatever is typed.
constexpr int MASK_EDIT_CAPACITY = 9;

// The replay speeds that F3 steps through: mode2 k shows REPLAY_SPEEDS[k - 1].
struct ReplaySpeed {
  const char* text;  // its value on the options row, 9 columns
  int16_t delay_ms;  // DELAY
};
extern const ReplaySpeed REPLAY_SPEEDS[5];

// The mask as the editor leaves it: kept as typed when it holds "*.ans" (the field then reads
// "DEFAULT"), else in upper case. Returns the text of the field.
const char* settle_mask();

void speedchg();   // F3: replay speed
void maskchg();    // F5: file mask, then the catalogue rebuilt for all three metadata kinds
void getit();      // the mask editor on row 4, column 69
void smoothchg();  // F6: smooth scrolling of the replay
void testchg();    // F7: metadata column on or off
void testchg2();   // F8: extended metadata (comment, group and date) on or off
void shiftrt();    // Right: next metadata kind
void shiftlt();    // Left: previous metadata kind
