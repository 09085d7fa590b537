// Start-up, the menu loop and the selection.
#include "menu.h"

#include <cstring>

#include "help_exit.h"
#include "options_panel.h"
#include "start_options.h"
#include "platform/dos/conio.h"
#include "platform/pc/video.h"
#include "viewer/assets/screens.h"
#include "viewer/base/display_options.h"
#include "viewer/base/screen_primitives.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/catalogue/list_panel.h"
#include "viewer/catalogue/metadata.h"
#include "viewer/picture/scroll_view.h"
#include "viewer/picture/vga_overview.h"
#include "platform/machine/ports.h"
#include "platform/pc/keyboard.h"

void startup() {
  // CRTC register 0x0A, cursor start: bit 5 switches the cursor off.
  outportb(0x3D4, 0x0A);
  outportb(0x3D5, 0x20);
  gettext(1, 1, 80, 25, dos_screen);
  // The menu screen rises from the bottom edge, one row a frame, with the values of the
  // start options given (or none) on its options row.
  const unsigned char* menu_screen = rising_menu_screen();
  for (x = 25; x >= 1; --x) {
    delay(8);
    retrace();
    puttext(1, x, 80, 25, menu_screen);
  }
  for (x = 0; x < 160; ++x) {
    Windowcap1[x] = WINDOW1[x];
    infocap1[x] = INFO1[x];
  }
  mark_second_page(infocap1);
  // Two copies of the colour table as it is now: one for the VGA overview, one for the exit.
  outportb(0x3C7, 0);
  for (int i = 0; i < 768; ++i) Backup[i] = Palette[i] = inportb(0x3C9);
  getlist();
  build_start_lists();
  setlist(filenum);
  setdatalist(filenum);
  drawbar();
}

void menu() {
  while (!kbhit()) {
  }
  key = static_cast<int16_t>(bioskey(0));
  switch (static_cast<uint16_t>(key)) {
    case BIOSKEY_ESC: goodbye(); break;
    case BIOSKEY_ENTER: select(mode); break;
    case BIOSKEY_F1: showhelp(); break;
    case BIOSKEY_F2: scrollck(); break;
    case BIOSKEY_F3: speedchg(); break;
    case BIOSKEY_F4: modechg(); break;
    case BIOSKEY_F5: maskchg(); break;
    case BIOSKEY_F6: smoothchg(); break;
    case BIOSKEY_F7: testchg(); break;
    case BIOSKEY_F8: testchg2(); break;
    case BIOSKEY_UP: moveup(); break;
    case BIOSKEY_PGUP: pgup(); break;
    case BIOSKEY_LEFT: shiftlt(); break;
    case BIOSKEY_RIGHT: shiftrt(); break;
    case BIOSKEY_DOWN: movedown(); break;
    case BIOSKEY_PGDN: pgdn(); break;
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
  // --sauce: the hints of the file's SAUCE record, for the display to follow.
  sauce = SauceHints{};
  if (sauceoption && ansi[0] != 0) getsauce(ansi, &sauce);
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
