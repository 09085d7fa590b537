// The list panel of the menu screen: six rows of names (columns 3-17) and metadata (columns
// 43-76) on rows 6 to 11, and the selection bar over columns 3-15 of one row.
//
// The screen is part of the panel's state: a row is empty when the character in its column 3
// is the zero byte, and the navigation reads that back from text memory.
#pragma once

#include "viewer/base/viewer_state.h"

void setlist(int filenum);      // names of entries filenum..filenum+5, attribute 7
void setdatalist(int filenum);  // metadata of those entries from the list of testoption
void movelist(int cmd);         // scroll one entry: 1 up, 2 down
int testdbl();                  // the bar attribute for the name in buffer; ".DBL" -> mode 3
void drawbar();                 // paints the bar on row barpos
void moveup();
void movedown();
void pgup();
void pgdn();
