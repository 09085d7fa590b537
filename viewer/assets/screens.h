// The screen images compiled into the viewer, and the blank image used for clearing.
// Every image is in the text-screen format: cells row after row, character byte then attribute.
#pragma once

extern const unsigned char MENU[4000];      // the menu screen, 25 x 80
extern const unsigned char VIEW[2248];      // logo panel, rows 13-25 (first 2,080 bytes drawn)
extern const unsigned char VIEWHELP[2104];  // help panel (first 2,080 bytes drawn)
extern const unsigned char VIEW2[2080];     // logo panel recoloured for the exit fade
extern const unsigned char EXIT[2080];      // exit panel, visible only through colours 1 and 5
extern const unsigned char WINDOW1[160];    // row 2 of the options panel's second page
extern const unsigned char INFO1[160];      // row 4 of the options panel's second page
extern const unsigned char SHELF[4000];     // the shelf of packs, 25 x 80

// The key prompt frames, 22 cells (44 bytes) each: ANIM[n - 1] is frame n (ANIM1 .. ANIM30 of
// the generated source).
extern const unsigned char* const ANIM[30];

// 26 x 80 blank cells (character 0 on attribute 0), never written: the source for clearing.
extern const unsigned char CRAP[4160];
