// The viewer's state: the definitions of its globals and the one place their start values
// are written.
#include "viewer_state.h"

#include <cstring>
#include <initializer_list>

const long size1 = 60000;

int16_t scrolloption;
int16_t mode;
uint16_t LINES_FROM_TOP_OF_SCREEN;

int16_t iceoption;
int16_t sauceoption;
SauceHints sauce;
PictureLook look;

int16_t mode2;
int16_t DELAY;
int16_t smoothoption;
int testoption;
int option1;
char mask[10];

int16_t Window;
unsigned char Windowcap[160];
unsigned char infocap[160];
unsigned char Windowcap1[160];
unsigned char infocap1[160];

unsigned char* filelist = nullptr;
unsigned char* datalist = nullptr;
unsigned char* comntlist = nullptr;
unsigned char* datelist = nullptr;
char filetest[14];
unsigned char crap[40];
long datpos;

int filenum;
int barpos;
unsigned char buffer[26];

int16_t x;
int16_t key;
unsigned char dos_screen[4000];
unsigned char capture[4000];
char ansi[16];
unsigned char Backup[768];

unsigned char Palette[768];
unsigned char record[256][4];
int16_t entry;

void reset_viewer_state() {
  scrolloption = 0;
  // The 25-line display goes with 24 picture rows above the status row, the same pairing modechg
  // sets when it cycles back to mode 1.
  mode = DISPLAY_25_LINES;
  LINES_FROM_TOP_OF_SCREEN = 24;

  iceoption = 0;
  sauceoption = 0;
  sauce = SauceHints{};
  // In field order: as_drawn, ice and follows_sauce off, width 80, height 0, cell_width 9,
  // font_height 16, shape 0, font_replaced off.
  look = PictureLook{false, false, false, 80, 0, 9, 16, 0, false};

  mode2 = 1;
  DELAY = 0;
  smoothoption = 1;
  testoption = 1;
  option1 = 1;
  std::memset(mask, 0, sizeof mask);
  // Only five bytes are copied, so the NUL that ends the mask comes from the memset before it;
  // while the mask contains "*.ans", art_masks adds a "*.dbl" search after it.
  std::memcpy(mask, "*.ans", 5);

  Window = 0;
  std::memset(Windowcap, 0, sizeof Windowcap);
  std::memset(infocap, 0, sizeof infocap);
  std::memset(Windowcap1, 0, sizeof Windowcap1);
  std::memset(infocap1, 0, sizeof infocap1);

  // The loop reads the four pointer values: a list not yet allocated (null) is skipped, and an
  // allocated one is zeroed over all size1 bytes but stays allocated.
  for (unsigned char* list : {filelist, datalist, comntlist, datelist})
    if (list != nullptr) std::memset(list, 0, static_cast<size_t>(size1));
  std::memset(filetest, 0, sizeof filetest);
  std::memset(crap, 0, sizeof crap);
  datpos = 0;

  filenum = 0;
  // Row 6 is the top row of the list panel.
  barpos = 6;
  std::memset(buffer, 0, sizeof buffer);

  x = 0;
  key = 0;
  std::memset(dos_screen, 0, sizeof dos_screen);
  std::memset(capture, 0, sizeof capture);
  std::memset(ansi, 0, sizeof ansi);
  std::memset(Backup, 0, sizeof Backup);

  std::memset(Palette, 0, sizeof Palette);
  std::memset(record, 0, sizeof record);
  // 16 means no shade colour has been given a palette index yet.
  entry = 16;
}

namespace {
// The program starts from the same values: they are set when it is loaded, before main.
[[maybe_unused]] const bool start_values_set = (reset_viewer_state(), true);
}  // namespace
