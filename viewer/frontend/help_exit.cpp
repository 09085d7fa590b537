// The help panel and the exit sequence: retrace-paced slides and palette fades.
#include "help_exit.h"

#include "menu.h"
#include "platform/dos/conio.h"
#include "platform/pc/keyboard.h"
#include "platform/machine/machine.h"
#include "viewer/assets/screens.h"
#include "viewer/base/screen_primitives.h"
#include "viewer/catalogue/list_panel.h"
#include "viewer/picture/vga_overview.h"

namespace {

// The panel area: rows 13 to 25 of the menu screen.
constexpr int PANEL_TOP = 13;

// Entry e's component c (0 red, 1 green, 2 blue) of the exit palette.
unsigned char& component(int e, int c) { return Backup[e * 3 + c]; }

void set_entry(int e, unsigned char r, unsigned char g, unsigned char b) {
  component(e, 0) = r;
  component(e, 1) = g;
  component(e, 2) = b;
}

}  // namespace

bool exit_returns = false;
bool run_ended = false;

void showhelp() {
  // The logo panel moves right one column a step, the blank area behind it growing.
  for (x = 1; x <= 80; ++x) {
    retrace();
    puttext(x, PANEL_TOP, x + 79, 25, VIEW);
    puttext(1, PANEL_TOP, x, 25, CRAP);
  }
  // The help panel comes in from the right.
  for (x = 80; x >= 1; --x) {
    retrace();
    puttext(x, PANEL_TOP, x + 79, 25, VIEWHELP);
    puttext(1, PANEL_TOP, x, 25, CRAP);
  }
  bios_read_key();
  // The help panel drops out of view, leaving copies of its blank first row above it.
  for (x = PANEL_TOP; x <= 25; ++x) {
    retrace();
    puttext(1, x, 80, 25, VIEWHELP);
  }
  // The logo panel rises back.
  for (x = 25; x >= PANEL_TOP; --x) {
    retrace();
    puttext(1, x, 80, 25, VIEW);
  }
}

void goodbye() {
  setlist(filenum);  // the bar's colour would not fade
  set_entry(1, 21, 21, 21);
  set_entry(5, 63, 63, 63);
  set_entry(3, 63, 21, 21);
  set_palette(Backup, 256);
  puttext(1, PANEL_TOP, 80, 25, VIEW2);

  // Fade out: colours 4, 1, 5 and 3 step down to black together.
  static const int fade_order[4] = {4, 1, 5, 3};
  for (int rep = 1; rep <= 63; ++rep) {
    for (int e : fade_order)
      for (int c = 0; c < 3; ++c)
        if (component(e, c) > 0) --component(e, c);
    set_palette(Backup, 256);
    delay(10);
  }

  // The exit panel is drawn while its colours are black, then faded in.
  puttext(1, PANEL_TOP, 80, 25, EXIT);
  for (int rep = 1; rep <= 63; ++rep) {
    if (component(4, 0) < 42) ++component(4, 0);
    for (int c = 0; c < 3; ++c)
      if (component(1, c) < 21) ++component(1, c);
    for (int c = 0; c < 3; ++c)
      if (component(5, c) < 63) ++component(5, c);
    if (component(3, 0) < 63) ++component(3, 0);
    for (int c = 1; c < 3; ++c)
      if (component(3, c) < 21) ++component(3, c);
    set_palette(Backup, 256);
    delay(10);
  }

  // The key is left in the buffer: it reaches the command line after the end.
  while (!kbhit()) {
  }

  // The program screen slides down, uncovering the screen from before the start.
  gettext(1, 1, 80, 25, capture);
  for (x = 1; x <= 26; ++x) {
    delay(1);
    retrace();
    puttext(1, x, 80, 25, capture);
    if (x > 1) puttext(1, 1, 80, x - 1, dos_screen);
  }

  set_entry(1, 0, 0, 42);
  set_entry(5, 42, 0, 42);
  set_entry(3, 0, 42, 42);
  set_palette(Backup, 256);
  gotoxy(1, 25);
  _setcursortype(_NORMALCURSOR);
  if (exit_returns) {
    run_ended = true;
    return;
  }
  pc_exit(1);
}
