// The list panel and its navigation, drawn straight into text memory.
#include "list_panel.h"

#include <cstring>

#include "catalogue.h"
#include "metadata.h"
#include "platform/dos/conio.h"
#include "platform/pc/video.h"
#include "viewer/base/display_options.h"

namespace {

constexpr int PANEL_TOP = 6;
constexpr int PANEL_BOTTOM = 11;
constexpr int NAME_COLUMN = 3;
constexpr int DATA_COLUMN = 43;
// The bar covers 13 of the 15 name cells, columns 3 to 15.
constexpr int BAR_CELLS = 13;
constexpr unsigned char LIST_ATTR = 7;

// Writes `count` characters at (x, y) in attribute 7; a missing source draws zero bytes.
void draw_cells(int x, int y, const unsigned char* chars, int count) {
  // Cells are two bytes, character then attribute, so the pointer steps by 2.
  unsigned char* p = text_cell(x, y);
  for (int i = 0; i < count; ++i, p += 2) {
    // Writing zero bytes for a record outside the list is what makes row_empty report that row as
    // empty.
    p[0] = chars ? chars[i] : 0;
    p[1] = LIST_ATTR;
  }
}

bool row_empty(int row) { return *text_cell(NAME_COLUMN, row) == 0; }

const unsigned char* list_of_kind() {
  switch (testoption) {
    case 1: return datalist;
    case 2: return comntlist;
    case 3: return datelist;
    default: return nullptr;
  }
}

void redraw_view() {
  // The metadata column is redrawn with the names only while option1 is 1.
  setlist(filenum);
  if (option1 == 1) setdatalist(filenum);
}

}  // namespace

void setlist(int first) {
  for (int row = PANEL_TOP; row <= PANEL_BOTTOM; ++row)
    draw_cells(NAME_COLUMN, row, name_record(static_cast<long>(first) + row - PANEL_TOP),
               NAME_RECORD);
}

void setdatalist(int first) {
  const unsigned char* list = list_of_kind();
  for (int row = PANEL_TOP; row <= PANEL_BOTTOM; ++row) {
    if (list == nullptr) {
      // Metadata off: only the colour is set, the characters stay.
      unsigned char* p = text_cell(DATA_COLUMN, row);
      for (int i = 0; i < METADATA_WIDTH; ++i) p[2 * i + 1] = LIST_ATTR;
    } else {
      draw_cells(DATA_COLUMN, row, metadata_entry(list, static_cast<long>(first) + row - PANEL_TOP),
                 METADATA_WIDTH);
    }
  }
}

void movelist(int cmd) {
  if (cmd == 1) {
    if (filenum > 0) {
      --filenum;
      redraw_view();
    }
  } else if (cmd == 2) {
    // Record filenum+6 is the one just below the bottom row: for filenum 10 it is 16, and the list
    // scrolls only when that record holds a name.
    const unsigned char* below = name_record(static_cast<long>(filenum) + 6);
    if (below != nullptr && below[0] != 0) {
      ++filenum;
      redraw_view();
    }
  }
}

int testdbl() {
  char name[BAR_CELLS + 1];
  // Characters sit at the even bytes of buffer, as gettext filled it.
  for (int i = 0; i < BAR_CELLS; ++i) name[i] = static_cast<char>(buffer[2 * i]);
  name[BAR_CELLS] = 0;
  // With mode set to 2 first, the modechg call steps it on to 3. The return value becomes the bar
  // attribute: 3 for a ".DBL" name, 2 for any other.
  if (std::strstr(name, ".DBL") != nullptr) {
    mode = DISPLAY_50_LINES;
    modechg();  // on to DISPLAY_320X200, "320x200"
    return 3;
  }
  return 2;
}

void drawbar() {
  gettext(NAME_COLUMN, barpos, NAME_COLUMN + BAR_CELLS - 1, barpos, buffer);
  unsigned char attr = static_cast<unsigned char>(testdbl());
  for (int i = 0; i < BAR_CELLS; ++i) buffer[2 * i + 1] = attr;
  puttext(NAME_COLUMN, barpos, NAME_COLUMN + BAR_CELLS - 1, barpos, buffer);
}

void moveup() {
  if (barpos <= PANEL_TOP) {
    movelist(1);
  } else {
    // Redrawing the names in attribute 7 removes the bar from its old row before it moves.
    setlist(filenum);
    --barpos;
  }
  if (barpos > PANEL_TOP && row_empty(barpos)) --barpos;
  drawbar();
}

void movedown() {
  if (barpos >= PANEL_BOTTOM) {
    movelist(2);
  } else {
    setlist(filenum);
    ++barpos;
    // A step onto an empty row is undone, so the bar stays on the last name.
    if (row_empty(barpos)) --barpos;
  }
  drawbar();
}

void pgup() {
  // Page up clamps at entry 0 and leaves barpos where it is.
  filenum -= 5;
  if (filenum < 0) filenum = 0;
  redraw_view();
  drawbar();
}

void pgdn() {
  // The second character of the bottom row's name, before anything is redrawn.
  if (*text_cell(NAME_COLUMN + 1, PANEL_BOTTOM) == 0) return;
  // A page is 5 entries, not 6, so the old bottom row becomes the new top row: filenum 0 shows
  // entries 0-5, then 5-10.
  filenum += 5;
  redraw_view();
  while (barpos > PANEL_TOP && row_empty(barpos)) --barpos;
  // By now barpos has been pulled up to the last row that holds a name.
  drawbar();
}
