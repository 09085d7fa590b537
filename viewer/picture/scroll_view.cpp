// The scrolling view and the entry that chooses a display for one art file.
#include "scroll_view.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "as_drawn.h"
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
constexpr int SCAN_LEFT = 0x4B;
constexpr int SCAN_RIGHT = 0x4D;
constexpr int SCAN_HOME = 0x47;
constexpr int SCAN_END = 0x4F;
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

// Decodes the picture of the classic view: 80 columns, 400 rows; with --ice alone SGR 5 gives
// attribute bit 7.
int16_t read_classic(const char* filename, ANSI* pic) {
  if (!look.as_drawn) return Read_ANSI_File(filename, pic);
  AnsiPicture drawn;
  if (Read_ANSI_Picture(filename, look_layout(), &drawn) == 1) return 1;
  pic->lines = static_cast<int16_t>(drawn.lines);
  pic->Ansi = drawn.cells;
  return 0;
}

void scrolling_view(const char* filename) {
  ANSI ANSI_To_View;
  long current_offset = 0;
  if (read_classic(filename, &ANSI_To_View) == 1) return;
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

// --- The view of a picture that follows its SAUCE record (--sauce) ----------------------------
//
// The picture may be up to 255 columns wide and LONG_ROWS long; the window shows 80 of its
// columns. Up, Down, Page Up and Page Down keep their rules with the picture's height; Left and
// Right pan by half a screen (40 columns) when it is wider than 80; Home and End go to its top
// and its foot. The status row keeps its words, closer together, and shows the column and row
// of the window's top left cell.

constexpr int PAN_COLUMNS = 40;

// The status row's words with two blanks between them (68 characters), the field that holds a
// note about the font instead of the scroll keys until the first key (columns 35-68), and the
// position after them (up to column 79).
constexpr char sauce_status_text[] =
    " Oxil ANSi VIEWER  <ESC> To quit  use Pgup or Pgdn  \x19 or \x18 to scroll";
static_assert(sizeof(sauce_status_text) == 69);
constexpr int NOTE_COLUMN = 35, NOTE_WIDTH = 34;

void scrolling_view_as_drawn(const char* filename) {
  AnsiPicture pic;
  if (Read_ANSI_Picture(filename, look_layout(), &pic) == 1) return;
  _setcursortype(_NOCURSOR);
  const int window = LINES_FROM_TOP_OF_SCREEN;
  const int height = look_height(pic.lines);
  const int limit = height > window ? height - window : 0;
  const int right_limit = pic.width > 80 ? pic.width - 80 : 0;
  int top = 0, left = 0;
  bool first_key = true;
  auto redraw = [&] { Redraw_Wide_ANSI(pic, top, left); };
  auto status = [&] {
    char note[NOTE_WIDTH + 1] = "";
    // A font the viewer lacks: the name the record gives, and the font that stands in.
    if (first_key && look.font_replaced)
      std::snprintf(note, sizeof note, "\"%s\" \x1A IBM VGA", sauce.font);
    Display_Position_Bar(left + 1, top + 1, note);
  };
  redraw();
  status();

  for (;;) {
    while (!kbhit()) {
    }
    unsigned char ch = static_cast<unsigned char>(getch());
    if (ch == KEY_ESCAPE) break;
    first_key = false;
    if (ch != 0) {  // Enter, space, letters: nothing
      status();
      continue;
    }
    int scan = getch();
    const bool tall = height > SCROLLABLE_LINES;
    switch (scan) {
      case SCAN_UP:
        if (!tall) break;
        if (top - 1 < 0) {
          top = 0;
        } else {
          --top;
          redraw();
        }
        break;
      case SCAN_DOWN:
        if (!tall) break;
        if (top + 1 > limit) {
          top = limit;
        } else {
          ++top;
          redraw();
        }
        break;
      case SCAN_PAGE_UP:
        if (!tall) break;
        top -= window;
        if (top < 0) top = 0;
        redraw();
        break;
      case SCAN_PAGE_DOWN:
        if (!tall) break;
        top += window;
        if (top > limit) top = limit;
        redraw();
        break;
      case SCAN_HOME:
        if (!tall) break;
        top = 0;
        redraw();
        break;
      case SCAN_END:
        if (!tall) break;
        top = limit;
        redraw();
        break;
      case SCAN_LEFT:
      case SCAN_RIGHT: {
        if (right_limit == 0) break;
        int to = left + (scan == SCAN_LEFT ? -PAN_COLUMNS : PAN_COLUMNS);
        if (to < 0) to = 0;
        if (to > right_limit) to = right_limit;
        if (to != left) {
          left = to;
          redraw();
        }
        break;
      }
      default: break;
    }
    status();
  }
  std::free(pic.cells);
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

void Redraw_Wide_ANSI(const AnsiPicture& pic, int top, int left) {
  long bytes = static_cast<long>(LINES_FROM_TOP_OF_SCREEN) * 160;
  if (bytes > TEXT_MEMORY_SIZE) bytes = TEXT_MEMORY_SIZE;
  const int rows = static_cast<int>(bytes / 160);
  for (int r = 0; r < rows; ++r) {
    unsigned char* to = text_memory + r * 160L;
    const int y = top + r;  // picture row, from 0
    for (int c = 0; c < 80; ++c) {
      const int x = left + c;  // picture column, from 0
      if (y >= 0 && y < pic.rows && x >= 0 && x < pic.width) {
        const unsigned char* from = pic.cells + (static_cast<long>(y) * pic.width + x) * 2;
        to[c * 2] = from[0];
        to[c * 2 + 1] = from[1];
      } else {
        to[c * 2] = to[c * 2 + 1] = 0;
      }
    }
  }
}

void Display_Position_Bar(int column, int row, const char* note) {
  long at = static_cast<long>(LINES_FROM_TOP_OF_SCREEN) * 160;  // row L + 1
  if (at + 160 > TEXT_MEMORY_SIZE) return;
  char line[81];
  std::memset(line, ' ', 80);
  line[80] = 0;
  std::memcpy(line, sauce_status_text, sizeof sauce_status_text - 1);
  if (note[0] != 0) {
    std::memset(line + NOTE_COLUMN - 1, ' ', NOTE_WIDTH);
    size_t n = std::strlen(note);
    std::memcpy(line + NOTE_COLUMN - 1, note, n < NOTE_WIDTH ? n : NOTE_WIDTH);
  }
  char position[24];
  int n = std::snprintf(position, sizeof position, "C%d R%d", column, row);
  if (n > 11) n = 11;
  std::memcpy(line + 79 - n, position, static_cast<size_t>(n));
  unsigned char* cells = text_memory + at;
  for (int x = 0; x < 80; ++x) {
    cells[x * 2] = static_cast<unsigned char>(line[x]);
    cells[x * 2 + 1] = STATUS_ATTRIBUTE;
  }
}

int16_t openansi(const char* filename) {
  if (filename[0] == '\0') return scrolloption != 0 ? 0 : show_without_scrolling(filename);
  // Drawn as drawn while it shows; with neither --ice nor --sauce nothing changes.
  look_as_drawn(scrolloption != 0 || !vga_display(mode));
  int16_t result = 0;
  if (scrolloption != 0) {
    if (look.follows_sauce)
      scrolling_view_as_drawn(filename);
    else
      scrolling_view(filename);
  } else {
    result = show_without_scrolling(filename);
  }
  look_as_set();
  return result;
}
