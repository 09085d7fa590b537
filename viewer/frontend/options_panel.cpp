// The options panel: replay speed, file mask, smooth scrolling and the metadata switches.
// Each handler shows the page that holds its value, changes the option and writes the new value
// in place on row 4, white on black.
#include "options_panel.h"

#include <cstring>

#include "platform/dos/conio.h"
#include "viewer/base/screen_primitives.h"
#include "viewer/assets/screens.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/catalogue/list_panel.h"
#include "menu.h"

namespace {
constexpr int16_t VALUE_ROW = 4;
constexpr int16_t WHITE = 15;

void blank_metadata_box() { puttext(42, 6, 78, 11, CRAP); }
}  // namespace

const ReplaySpeed REPLAY_SPEEDS[5] = {
    {"NO DELAY ", 0}, {"28800 BPS", 1}, {"19200 BPS", 2}, {"14400 BPS", 2}, {" 9600 BPS", 3}};

const char* settle_mask() {
  if (std::strstr(mask, "*.ans")) return "DEFAULT";
  for (char& c : mask)  // as the DOS compiler's toupper: ASCII letters only, in any locale
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return mask;
}

void speedchg() {
  show_options_page(0);
  if (mode2 >= 5)
    mode2 = 1;
  else
    ++mode2;
  putmsg(27, VALUE_ROW, REPLAY_SPEEDS[mode2 - 1].text, WHITE);
  DELAY = REPLAY_SPEEDS[mode2 - 1].delay_ms;
}

void getit() {
  char temp[10];
  std::memcpy(temp, mask, sizeof temp);
  std::memset(mask, 0, sizeof mask);
  while (!kbhit()) {
  }
  int ch = getch();
  if (ch == 13) {
    std::memcpy(mask, temp, sizeof mask);
    return;
  }
  x = 0;  // the edit position
  while (ch != 13) {
    if (ch == 8) {
      mask[x] = 0;
      if (x > 0) --x;
      mask[x] = 0;
      putmsg2(static_cast<int16_t>(69 + x), VALUE_ROW, 0, WHITE);
    } else if (ch == 0) {
      getch();  // the scan code of a function or cursor key: dropped with it
    } else {
      if (x >= MASK_EDIT_CAPACITY) return;  // full: the edit ends, the character is dropped
      mask[x] = static_cast<char>(ch);
      putmsg2(static_cast<int16_t>(69 + x), VALUE_ROW, static_cast<unsigned char>(ch), WHITE);
      ++x;
    }
    while (!kbhit()) {
    }
    ch = getch();
  }
}

void maskchg() {
  show_options_page(0);
  putmsg(69, VALUE_ROW, "            ", WHITE);
  getit();
  putmsg(69, VALUE_ROW, settle_mask(), WHITE);
  // All three metadata lists must describe the new set of files.
  int remembered = testoption;
  for (int kind = 1; kind <= 3; ++kind) {
    testoption = kind;
    getlist();
  }
  testoption = remembered;
  filenum = 0;
  setlist(0);
  setdatalist(0);
  drawbar();
}

void smoothchg() {
  show_options_page(1);
  if (smoothoption != 0) {
    smoothoption = 0;
    putmsg(13, VALUE_ROW, "DISABLED", WHITE);
  } else {
    smoothoption = 1;
    putmsg(13, VALUE_ROW, "ENABLED ", WHITE);
  }
}

void testchg() {
  show_options_page(1);
  if (testoption == 1) {
    testoption = 0;
    putmsg(39, VALUE_ROW, "DISABLED", WHITE);
    option1 = 0;
    blank_metadata_box();
  } else {
    testoption = 1;
    putmsg(39, VALUE_ROW, "ENABLED ", WHITE);
    option1 = 1;
    setdatalist(filenum);
  }
}

void testchg2() {
  show_options_page(1);
  if (testoption == 1 || testoption == 0) {
    if (testoption == 0) putmsg(39, VALUE_ROW, "ENABLED ", WHITE);
    testoption = 2;
    putmsg(73, VALUE_ROW, "ENABLED ", WHITE);
    option1 = 1;
    getlist();  // the comment kind
    testoption = 3;
    getlist();  // the group-and-date kind
  } else {
    testoption = 1;
    putmsg(73, VALUE_ROW, "DISABLED", WHITE);
    putmsg(39, VALUE_ROW, "ENABLED ", WHITE);
    option1 = 1;
    getlist();  // the title-and-author kind
  }
  setdatalist(filenum);
}

void shiftrt() {
  static const int next[4] = {0, 3, 1, 2};
  if (testoption < 1 || testoption > 3) return;
  testoption = next[testoption];
  setdatalist(filenum);
}

void shiftlt() {
  static const int previous[4] = {0, 2, 3, 1};
  if (testoption < 1 || testoption > 3) return;
  testoption = previous[testoption];
  setdatalist(filenum);
}
