// The displays for when the scrolling view is off, and the sweeping key prompt.
#include "display_choice.h"

#include "decoder.h"
#include "paced_replay.h"
#include "platform/dos/conio.h"
#include "vga_overview.h"
#include "viewer/assets/screens.h"
#include "viewer/base/screen_primitives.h"
#include "viewer/base/viewer_state.h"

namespace {

constexpr int PROMPT_LEFT = 27, PROMPT_RIGHT = 48;
constexpr unsigned PROMPT_PAUSE_MS = 25;

// The prompt looks for a key after these frames (and the caller after the last).
bool key_check_after(int frame) {
  return frame == 3 || frame == 7 || frame == 12 || frame == 17 || frame == 22 || frame == 26;
}

}  // namespace

int16_t show_without_scrolling(const char* filename) {
  if (vga_display(mode)) {
    if (filename[0] == '\0') return 0;
    Display_ANSI_320x200(filename);
    textmode(C80);
    return 0;
  }
  if (filename[0] == '\0') return 3;
  ANSI ANSI_To_View{};
  if (Show_ANSI_File(filename, &ANSI_To_View) == 1) return 0;
  while (!kbhit()) waitanim(static_cast<int16_t>(LINES_FROM_TOP_OF_SCREEN + 1));
  return 0;
}

void waitanim(int16_t l) {
  for (int n = 1; n <= 30; ++n) {
    delay(PROMPT_PAUSE_MS);
    retrace();
    puttext(PROMPT_LEFT, l, PROMPT_RIGHT, l, ANIM[n - 1]);
    if (key_check_after(n) && kbhit()) return;
  }
}
