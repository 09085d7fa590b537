// Start-up, the menu loop and the selection: the spine of the viewer.
#pragma once

#include <cstdint>

extern int16_t x;    // shared step counter; select leaves the key word it discards in it
extern int16_t key;  // the key word most recently read by menu
extern unsigned char dos_screen[4000];  // the screen as it was at start, put back at exit
extern unsigned char capture[4000];     // the menu screen while a picture is shown
extern char ansi[16];                   // the name of the file to show

// Hides the cursor, saves the screen, lets the menu screen rise, reads the palette, builds and
// lists the catalogue. The catalogue lists must have been allocated (alloc_lists) before.
void startup();
// Waits for one key and runs the action bound to its key word.
void menu();
// Shows the file under the bar in display mode `mode`, then puts the menu screen back.
void select(int16_t mode);
