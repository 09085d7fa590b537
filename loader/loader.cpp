// The loader's run: device menu, the tune behind the picture, the credit lines.
#include "loader.h"

#include <cstring>

#include "intro.h"
#include "platform/dos/conio.h"
#include "platform/machine/machine.h"
#include "platform/modkit/modkit.h"
#include "platform/pc/video.h"

// The frame around the slogan is CP437: small dot, bullet, five single and five double
// horizontal lines, a blank, the infinity sign and a blank; mirrored on the right.
const char CREDIT1[] = "This intro was coded by Kestrel, senior coder of Oxil";
const char CREDIT2[] =
    "\xFA\xF9\xC4\xC4\xC4\xC4\xC4\xCD\xCD\xCD\xCD\xCD \xEC "
    "Oxil: Pure ANSI in 1994!"
    " \xEC \xCD\xCD\xCD\xCD\xCD\xC4\xC4\xC4\xC4\xC4\xF9\xFA";
static_assert(sizeof CREDIT1 - 1 == 53, "the first credit line is 53 characters");
static_assert(sizeof CREDIT2 - 1 == 54, "the second credit line is 54 characters");

namespace {
const char TUNE[] = "loopsong.mod";
constexpr unsigned short MIX_RATE = 10000;  // samples a second
constexpr unsigned short FULL_EFFECTS = 0;
constexpr unsigned char FULL_VOLUME = 255;
}  // namespace

void showscreen() { std::memcpy(text_memory, INTRO, sizeof INTRO); }

void cursoroff() { bios_set_cursor_shape(0x20, 0x00); }

void cursoron() { bios_set_cursor_shape(6, 7); }

void loader() {
  unsigned short device = 0;
  unsigned short status = 0;
  char file_name[256];

  clrscr();
  modinit();
  modselect(device);                       // the menu and the prompt appear on the cleared screen
  if (device == MOD_NO_SOUND) pc_exit(1);  // the menu stays, the cursor as it is

  std::strcpy(file_name, TUNE);
  modvolume(FULL_VOLUME, FULL_VOLUME, FULL_VOLUME, FULL_VOLUME);
  modplay(status, device, MIX_RATE, FULL_EFFECTS, MOD_END_LOOP, file_name);
  if (status != MOD_PLAYING) {  // 1, 2 or 4: the empty line is the only report
    con_writeln("");
    pc_exit(0);
  }

  cursoroff();
  showscreen();
  unsigned char key = static_cast<unsigned char>(getch());  // the music plays until then
  (void)key;
  modstop();

  clrscr();
  textcolor(8);  // dark grey
  con_writeln(CREDIT1);
  con_writeln(CREDIT2);
  cursoron();
  pc_exit(0);
}
