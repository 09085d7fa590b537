// The viewer's start options. Each is taken as text, checked against the others once all are
// in, then set on the viewer's globals; start-up draws their values into the options panel.
#include "start_options.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "options_panel.h"
#include "viewer/assets/screens.h"
#include "viewer/base/display_options.h"
#include "viewer/base/viewer_state.h"
#include "viewer/catalogue/catalogue.h"

namespace {

enum class Display { NotGiven, Replay, Scroll, Vga200, Vga400 };
enum class Column { NotGiven, Title, Group, Comment };

struct Given {
  Display display = Display::NotGiven;
  int lines = 0;  // 25, 50, or 0: not given
  int speed = 0;  // mode2, or 0: not given
  bool mask = false;
  std::string mask_text;
  Column column = Column::NotGiven;
};
Given given;

// The panel's own image of the menu screen, with the values written in.
unsigned char menu_with_values[4000];

std::string lower(const std::string& s) {
  std::string out;
  for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

template <typename T, size_t N>
bool pick(const std::string& value, const std::array<std::pair<const char*, T>, N>& names, T& out,
          std::string& error) {
  std::string v = lower(value);
  for (const auto& [name, meaning] : names)
    if (v == name) {
      out = meaning;
      return true;
    }
  error = "'" + value + "' is not one of ";
  for (size_t i = 0; i < N; ++i) {
    error += names[i].first;
    error += i + 1 < N ? ", " : "";
  }
  return false;
}

bool take_display(const std::string& value, std::string& error) {
  static const std::array<std::pair<const char*, Display>, 4> names = {
      {{"replay", Display::Replay},
       {"scroll", Display::Scroll},
       {"vga200", Display::Vga200},
       {"vga400", Display::Vga400}}};
  return pick(value, names, given.display, error);
}

bool take_lines(const std::string& value, std::string& error) {
  static const std::array<std::pair<const char*, int>, 2> names = {{{"25", 25}, {"50", 50}}};
  return pick(value, names, given.lines, error);
}

// The speeds by the labels of the options row: "no-delay" (or "none"), and the rates in bits
// per second, with or without "bps".
bool take_speed(const std::string& value, std::string& error) {
  std::string v;
  for (char c : lower(value))
    if (c != ' ' && c != '-') v += c;
  if (v.size() > 3 && v.ends_with("bps")) v.resize(v.size() - 3);
  static const std::array<std::pair<const char*, int>, 6> names = {
      {{"nodelay", 1}, {"none", 1}, {"28800", 2}, {"19200", 3}, {"14400", 4}, {"9600", 5}}};
  if (pick(v, names, given.speed, error)) return true;
  error = "'" + value + "' is not one of no-delay, 28800, 19200, 14400, 9600";
  return false;
}

// The mask as the editor takes it: at most MASK_EDIT_CAPACITY characters, here printable ones.
bool take_mask(const std::string& value, std::string& error) {
  bool printable = true;
  for (unsigned char c : value) printable = printable && c >= 0x20 && c < 0x7F;
  if (!printable || value.size() > static_cast<size_t>(MASK_EDIT_CAPACITY)) {
    error = "a mask is at most " + std::to_string(MASK_EDIT_CAPACITY) + " printable characters";
    return false;
  }
  given.mask = true;
  given.mask_text = value;
  return true;
}

bool take_column(const std::string& value, std::string& error) {
  static const std::array<std::pair<const char*, Column>, 3> names = {
      {{"title", Column::Title}, {"group", Column::Group}, {"comment", Column::Comment}}};
  return pick(value, names, given.column, error);
}

// Once all are taken: the display options (F2, F4), the speed (F3) and the mask (F5) set as
// their keys set them. The metadata kind waits for the catalogue (build_start_lists).
bool check_and_set(std::string& error) {
  bool vga = given.display == Display::Vga200 || given.display == Display::Vga400;
  if (vga && given.lines != 0) {
    error = "--lines goes with --display replay or scroll, not with the VGA displays";
    return false;
  }
  if (given.display != Display::NotGiven) scrolloption = given.display == Display::Scroll ? 1 : 0;
  if (given.display == Display::Vga200)
    mode = DISPLAY_320X200;
  else if (given.display == Display::Vga400)
    mode = DISPLAY_320X400;
  else if (given.lines != 0)
    mode = given.lines == 50 ? DISPLAY_50_LINES : DISPLAY_25_LINES;
  // F4 reaches the VGA displays through the 50-line one.
  if (given.display != Display::NotGiven || given.lines != 0)
    LINES_FROM_TOP_OF_SCREEN = mode == DISPLAY_25_LINES ? 24 : 49;
  if (given.speed != 0) {
    mode2 = static_cast<int16_t>(given.speed);
    DELAY = REPLAY_SPEEDS[mode2 - 1].delay_ms;
  }
  if (given.mask) {
    std::memset(mask, 0, sizeof mask);
    std::memcpy(mask, given.mask_text.data(), given.mask_text.size());
    settle_mask();
  }
  return true;
}

const pc::ProgramOption OPTIONS[] = {
    {"display", "replay|scroll|vga200|vga400",
     "how a picture is shown: paced replay, scrolling view,\nor VGA overview (F2, F4)",
     take_display},
    {"lines", "25|50", "text lines of the replay and the scrolling view (F4)", take_lines},
    {"speed", "no-delay|28800|19200|14400|9600", "replay speed in bits per second (F3)",
     take_speed},
    {"mask", "PATTERN",
     "file mask of the list, DOS wildcards * and ?, at most 9\ncharacters: '*.ice' (F5)",
     take_mask},
    {"column", "title|group|comment",
     "metadata column: title and author, group and date, or\nthe first comment line (F8, Right)",
     take_column},
};

// Writes `text` into the image's cells from column `col` of row 4, white on black, as putmsg
// writes it on the screen.
void write_value(unsigned char* row4, int col, const char* text) {
  for (int i = 0; text[i]; ++i) {
    row4[(col - 1 + i) * 2] = static_cast<unsigned char>(text[i]);
    row4[(col - 1 + i) * 2 + 1] = 15;
  }
}

}  // namespace

const pc::ProgramOptions VIEWER_START_OPTIONS = {OPTIONS, check_and_set};

void reset_start_options() { given = Given{}; }

const unsigned char* rising_menu_screen() {
  bool display = given.display != Display::NotGiven || given.lines != 0;
  if (!display && given.speed == 0 && !given.mask) return MENU;
  std::memcpy(menu_with_values, MENU, sizeof menu_with_values);
  unsigned char* row4 = menu_with_values + 3 * 160;
  if (display) {
    write_value(row4, 14, scrolloption ? "ON " : "OFF");
    write_value(row4, 53, DISPLAY_LABELS[mode - 1]);
  }
  if (given.speed != 0) write_value(row4, 27, REPLAY_SPEEDS[mode2 - 1].text);
  if (given.mask) {
    write_value(row4, 69, "            ");
    write_value(row4, 69, std::strstr(mask, "*.ans") ? "DEFAULT" : mask);
  }
  return menu_with_values;
}

void mark_second_page(unsigned char* row) {
  if (given.column == Column::Group || given.column == Column::Comment)
    write_value(row, 73, "ENABLED ");
}

void build_start_lists() {
  bool extended = given.column == Column::Group || given.column == Column::Comment;
  if (!given.mask && !extended) return;
  // The first build made the title-and-author kind; F5 and F8 both add the other two.
  for (int kind = 2; kind <= 3; ++kind) {
    testoption = kind;
    getlist();
  }
  testoption = given.column == Column::Group ? 3 : given.column == Column::Comment ? 2 : 1;
}
