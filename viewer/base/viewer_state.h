// The viewer's state: every global that its parts share or keep between two calls, in one
// place, with one reset that puts each back to the value the program starts with. The program
// runs from these values (they are set when it is loaded); tests, fuzz targets and benchmarks
// call reset_viewer_state() so that one run inherits nothing from the one before.
#pragma once

#include <cstdint>

#include "platform/pc/video_modes.h"  // SHAPE_AS_SET, SHAPE_4_3, SHAPE_SQUARE

// --- Display options (F2, F4) ----------------------------------------------------------------

// The values of `mode`: the display of a selected file.
constexpr int16_t DISPLAY_25_LINES = 1;  // paced replay, or the scrolling view, in 80x25
constexpr int16_t DISPLAY_50_LINES = 2;  // the same in 80x50
constexpr int16_t DISPLAY_320X200 = 3;   // VGA overview, two picture lines a pixel line each
constexpr int16_t DISPLAY_320X400 = 4;   // VGA overview, one picture line a pixel line
inline bool vga_display(int16_t m) { return m == DISPLAY_320X200 || m == DISPLAY_320X400; }

extern int16_t scrolloption;               // 1: pictures are shown in the scrolling view
extern int16_t mode;                       // DISPLAY_25_LINES ... DISPLAY_320X400
extern uint16_t LINES_FROM_TOP_OF_SCREEN;  // picture rows above the status row: 24 or 49

// --- Art as drawn (--ice, --sauce on the command line) -----------------------------------------

extern int16_t iceoption;    // 1: while a picture shows, attribute bit 7 gives bright backgrounds
extern int16_t sauceoption;  // 1: each picture follows the hints of its SAUCE record

// What a file's SAUCE record says about showing it (read by getsauce, catalogue/metadata.h).
// Only a record of character art (data type 1) gives hints.
struct SauceHints {
  bool found;          // the file ends with such a record
  bool ice;            // TFlags bit 0: bright backgrounds instead of blinking
  int letter_spacing;  // TFlags bits 1-2: 8 or 9 dots a cell, 0 when the record does not say
  int aspect;          // TFlags bits 3-4: SHAPE_4_3, SHAPE_SQUARE, or SHAPE_AS_SET
  int width;           // TInfo1: columns, 0 when not given
  int height;          // TInfo2: rows, 0 when not given
  char font[23];       // TInfoS: the font name, NUL-terminated ("" when not given)
};
// The record of the file being shown, as select read it (all zero without --sauce).
extern SauceHints sauce;

// How the picture being shown is drawn; picture/as_drawn.h works it out when a display starts
// and puts it back to the programs' own when it ends.
struct PictureLook {
  bool as_drawn;       // SGR 5 and 25 set and clear attribute bit 7
  bool ice;            // blinking is off while the picture shows: bit 7 is a bright background
  bool follows_sauce;  // --sauce and a record: its width, rows past 400, the status row's position
  int width;           // columns of the decoded picture: 80, or the record's 1 to 255
  int height;          // rows the record gives (TInfo2), 0 when it gives none
  int cell_width;      // dots a cell: 9, or 8
  int font_height;     // the font the record names: 16 (IBM VGA), 14 (IBM EGA), 8 (the 8x8 ones)
  int shape;           // the monitor's shape: SHAPE_AS_SET, SHAPE_4_3, SHAPE_SQUARE
  bool font_replaced;  // the record names a font the viewer lacks; IBM VGA stands in
};
extern PictureLook look;

// --- Options panel (F3, F5-F8) and its two pages ---------------------------------------------

extern int16_t mode2;         // replay speed setting, 1 to 5
extern int16_t DELAY;         // milliseconds before each replayed character
extern int16_t smoothoption;  // 1: the replay waits for the retrace before each scroll
extern int testoption;        // metadata kind: 0 none, 1 title/author, 2 comment, 3 group/date
extern int option1;           // 1: the metadata column follows the list when it scrolls
extern char mask[10];         // file mask of the catalogue search

// The options page showing: 0 (F1-F5) or 1 (F6-F8).
extern int16_t Window;
// The page that is not on screen: rows 2 and 4 of page 0 (while page 1 shows) and of page 1
// (while page 0 shows), as one-row screen images.
extern unsigned char Windowcap[160];
extern unsigned char infocap[160];
extern unsigned char Windowcap1[160];
extern unsigned char infocap1[160];

// --- Catalogue and list panel ----------------------------------------------------------------

extern const long size1;  // bytes in each catalogue list: 60,000

// Record k of filelist belongs with entry k of each metadata list. Allocated once by
// alloc_lists (catalogue.h) and kept for the whole run; the reset empties them.
extern unsigned char* filelist;
extern unsigned char* datalist;   // kind 1: title and author
extern unsigned char* comntlist;  // kind 2: first comment line
extern unsigned char* datelist;   // kind 3: group and date
extern char filetest[14];         // the name just found, handed to testfile
extern unsigned char crap[40];    // the metadata line being built
extern long datpos;               // next free byte of the metadata list being filled

extern int filenum;               // catalogue index of the entry in the top row
extern int barpos;                // screen row of the bar, 6 to 11
extern unsigned char buffer[26];  // the 13 cells under the bar (character, attribute)

// --- Menu, selection, help and exit ----------------------------------------------------------

extern int16_t x;    // shared step counter; select leaves the key word it discards in it
extern int16_t key;  // the key word most recently read by menu
extern unsigned char dos_screen[4000];  // the screen as it was at start, put back at exit
extern unsigned char capture[4000];     // the menu screen while a picture is shown
extern char ansi[16];                   // the name of the file to show
// The colour table as read at start-up, edited and written by the exit fade.
extern unsigned char Backup[768];

// --- VGA overview ----------------------------------------------------------------------------

// The program's copy of the VGA colour table: 256 entries of red, green, blue (0-63).
extern unsigned char Palette[768];
// The shade-colour keys: record[k] = {foreground index, background index, shade character, 0}
// for every shade entry k from 17 to `entry`.
extern unsigned char record[256][4];
// The highest palette index given to a shade colour so far; 16 means none. The program never
// resets it: the shade colours live for the whole run.
extern int16_t entry;

// Every global above back to its start value; the catalogue lists, when allocated, become empty
// (all zero) and stay allocated.
void reset_viewer_state();
