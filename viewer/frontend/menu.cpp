// Start-up, the menu loop and the selection.
#include "menu.h"

#include <cstring>

#include "help_exit.h"
#include "options_panel.h"
#include "platform/conio.h"
#include "platform/video.h"
#include "viewer/assets/screens.h"
#include "viewer/base/display_options.h"
#include "viewer/base/screen_primitives.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/catalogue/list_panel.h"
#include "viewer/picture/scroll_view.h"
#include "viewer/picture/vga_overview.h"

void startup() {
  // CRTC register 0x0A, cursor start: bit 5 switches the cursor off.
  outportb(0x3D4, 0x0A);
  outportb(0x3D5, 0x20);
  gettext(1, 1, 80, 25, dos_screen);
  // The menu screen rises from the bottom edge, one row a frame.
  for (x = 25; x >= 1; --x) {
    delay(8);
    retrace();
    puttext(1, x, 80, 25, MENU);
  }
  for (x = 0; x < 160; ++x) {
    Windowcap1[x] = WINDOW1[x];
    infocap1[x] = INFO1[x];
  }
  // Two copies of the colour table as it is now: one for the VGA overview, one for the exit.
  outportb(0x3C7, 0);
  for (int i = 0; i < 768; ++i) Backup[i] = Palette[i] = inportb(0x3C9);
  getlist();
  setlist(filenum);
  setdatalist(filenum);
  drawbar();
}

void menu() {
  while (!kbhit()) {
  }
  key = static_cast<int16_t>(bioskey(0));
  switch (static_cast<uint16_t>(key)) {
    case 0x011B: goodbye(); break;
    case 0x1C0D: select(mode); break;
    case 0x3B00: showhelp(); break;
    case 0x3C00: scrollck(); break;
    case 0x3D00: speedchg(); break;
    case 0x3E00: modechg(); break;
    case 0x3F00: maskchg(); break;
    case 0x4000: smoothchg(); break;
    case 0x4100: testchg(); break;
    case 0x4200: testchg2(); break;
    case 0x4800: moveup(); break;
    case 0x4900: pgup(); break;
    case 0x4B00: shiftlt(); break;
    case 0x4D00: shiftrt(); break;
    case 0x5000: movedown(); break;
    case 0x5100: pgdn(); break;
    default: break;  // every other key does nothing
  }
}

void select(int16_t display_mode) {
  gettext(1, 1, 80, 25, capture);
  // The name is read back from the cells under the bar: the name column holds each name
  // followed by zero bytes, so this is the name, or empty on an empty row.
  gettext(3, barpos, 15, barpos, buffer);
  for (int i = 0; i < 13; ++i) ansi[i] = static_cast<char>(buffer[i * 2]);
  ansi[13] = 0;
  clrscr();
  switch (display_mode) {
    case DISPLAY_25_LINES: {
      gotoxy(1, 1);
      int16_t result = openansi(ansi);
      if (result == 3 || scrolloption != 0) break;
      textmode(C80);
      x = static_cast<int16_t>(bioskey(0));
      break;
    }
    case DISPLAY_50_LINES: {
      textmode(C4350);
      int16_t result = openansi(ansi);
      textmode(C80);
      if (result != 3 && scrolloption == 0) x = static_cast<int16_t>(bioskey(0));
      break;
    }
    default: openansi(ansi); break;
  }
  setcursor();  // every mode switch shows the cursor again
  puttext(1, 1, 80, 25, capture);
}
