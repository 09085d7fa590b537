// Pictures as their artists drew them (--ice, --sauce): how the picture about to be shown is
// drawn, worked out from the options and the file's SAUCE record, and the card set for it while
// it shows. With neither switch nothing here changes a thing.
#pragma once

#include "decoder.h"
#include "viewer/base/viewer_state.h"  // look, sauce, iceoption, sauceoption

// The font names a record may give that the viewer has, and the font height each stands for;
// 0 for any other name. "" (no name) is IBM VGA. A name may end in the code page " 437".
int font_height_of(const char* name);

// Works out `look` for the file about to be shown: with --sauce and a record of ANSI art, that
// record's hints; else with --ice, bright backgrounds; else the programs' own. For a text
// display (`text`), sets the card for it: blinking off, 8-dot cells, the font, the monitor's
// shape.
void look_as_drawn(bool text);
// Puts the card and `look` back as the programs expect them (blinking on, 9-dot cells, the
// mode's font, the monitor as set), if drawn as drawn.
void look_as_set();
// How the picture of `look` is decoded: 80 columns and 400 rows, or the record's width and
// LONG_ROWS; SGR 5 as bit 7 when drawn as drawn.
AnsiLayout look_layout();
// The rows a picture of `lines` decoded rows is shown with: those, or the record's height when
// that is larger (a canvas with blank rows at its foot), never more than LONG_ROWS.
int look_height(int lines);
