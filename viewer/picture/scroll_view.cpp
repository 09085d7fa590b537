// The scrolling view and the entry that chooses a display for one art file.
#include "scroll_view.h"

#include <cstdlib>
#include <cstring>

#include "decoder.h"
#include "display_choice.h"
#include "platform/dos/conio.h"
#include "platform/pc/video.h"
#include "viewer/base/viewer_state.h"

namespace {

// Scan codes of the extended keys that scroll.
constexpr int SCAN_UP = 0x48;
constexpr int SCAN_DOWN = 0x50;
constexpr int SCAN_PAGE_UP = 0x49;
constexpr int SCAN_PAGE_DOWN = 0x51;
constexpr int KEY_ESCAPE = 27;

constexpr unsigned char STATUS_ATTRIBUTE = 0x1F;  // white on blue

// 0x19 and 0x18 are the down and up arrows of code page 437.
constexpr char status_text[76] =
    " Oxil ANSi VIEWER      <ESC> To quit    use Pgup or Pgdn   \x19 or \x18 to scroll";
static_assert(sizeof(" Oxil ANSi VIEWER      <ESC> To quit    use Pgup or Pgdn   ") == 60);
static_assert(sizeof(status_text) == 76 && status_text[74] == 'l');

// The view runs the scroll keys only for pictures of more than this many rows, whatever the
// window height.
constexpr int SCROLLABLE_LINES = 24;

void scrolling_view(const char* filename) {
  ANSI ANSI_To_View;
  long current_offset = 0;
  if (Read_ANSI_File(filename, &ANSI_To_View) == 1) return;
  _setcursortype(_NOCURSOR);
  Redraw_ANSI(ANSI_To_View.Ansi, 0);
  Display_Status_Bar();

  const long page = static_cast<long>(LINES_FROM_TOP_OF_SCREEN) * ANSI_ROW_BYTES;
  long limit = (static_cast<long>(ANSI_To_View.lines) - LINES_FROM_TOP_OF_SCREEN) * ANSI_ROW_BYTES;
  if (limit < 0) limit = 0;
  auto redraw = [&] { Redraw_ANSI(ANSI_To_View.Ansi, static_cast<int16_t>(current_offset)); };

  for (;;) {
    while (!kbhit()) {
    }
    unsigned char ch = static_cast<unsigned char>(getch());
    if (ch == KEY_ESCAPE) break;
    if (ch != 0) continue;  // Enter, space, letters: nothing
    int scan = getch();
    if (ANSI_To_View.lines <= SCROLLABLE_LINES) continue;
    switch (scan) {
      case SCAN_UP:
        if (current_offset - ANSI_ROW_BYTES < 0) {
          current_offset = 0;
        } else {
          current_offset -= ANSI_ROW_BYTES;
          redraw();
        }
        break;
      case SCAN_DOWN:
        if (current_offset + ANSI_ROW_BYTES > limit) {
          current_offset = limit;
        } else {
          current_offset += ANSI_ROW_BYTES;
          redraw();
        }
        break;
      case SCAN_PAGE_UP:
        current_offset -= page;
        if (current_offset < 0) current_offset = 0;
        redraw();
        break;
      case SCAN_PAGE_DOWN:
        current_offset += page;
        if (current_offset > limit) current_offset = limit;
        redraw();
        break;
      default: break;
    }
  }
  std::free(ANSI_To_View.Ansi);
}

}  // namespace

void Redraw_ANSI(const unsigned char* ANSI, int16_t offset) {
  long from = static_cast<uint16_t>(offset);
  long bytes = static_cast<long>(LINES_FROM_TOP_OF_SCREEN) * ANSI_ROW_BYTES;
  // Neither past the picture buffer nor past text memory, whatever the window height.
  if (bytes > ANSI_SIZE - from) bytes = from < ANSI_SIZE ? ANSI_SIZE - from : 0;
  if (bytes > TEXT_MEMORY_SIZE) bytes = TEXT_MEMORY_SIZE;
  for (long i = 0; i < bytes; ++i) text_memory[i] = ANSI[from + i];
}

void Display_Status_Bar() {
  char string[76];
  std::memcpy(string, status_text, sizeof string);
  long row = static_cast<long>(LINES_FROM_TOP_OF_SCREEN) * 160;  // row L + 1
  if (row + 160 > TEXT_MEMORY_SIZE) return;
  unsigned char* cells = text_memory + row;
  for (int x = 0; x < 80; ++x) cells[x * 2 + 1] = STATUS_ATTRIBUTE;
  size_t length = std::strlen(string);
  for (size_t i = 0; i < length; ++i) cells[i * 2] = static_cast<unsigned char>(string[i]);
}

int16_t openansi(const char* filename) {
  if (scrolloption != 0) {
    if (filename[0] != '\0') scrolling_view(filename);
    return 0;
  }
  return show_without_scrolling(filename);
}
