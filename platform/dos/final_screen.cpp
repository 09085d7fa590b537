// The text left on the host's screen after the program.
#include "final_screen.h"

#include <cstring>

#include "platform/pc/cp437.h"

namespace pc {

namespace {

bool is_black(const unsigned char rgb[3]) { return rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0; }

// The VGA's light grey (text colour 7 at power-on), 6 bits a component.
bool is_light_grey(const unsigned char rgb[3]) {
  return rgb[0] == 42 && rgb[1] == 42 && rgb[2] == 42;
}

bool same_colour(const unsigned char a[3], const unsigned char b[3]) {
  return std::memcmp(a, b, 3) == 0;
}

// What a cell shows: its glyph as UTF-8 (a space where nothing of the glyph shows) and whether
// its background is black.
struct Shown {
  const char* glyph;
  bool space;
  bool black_background;
  bool light_grey;  // the foreground is light grey
};

Shown shown(const Frame& frame, const unsigned char* cell, const char* const* glyphs = nullptr) {
  unsigned char attr = cell[1];
  const unsigned char* fg = frame.dac[frame.attr_palette[attr & 0x0F]];
  const unsigned char* bg = frame.dac[frame.attr_palette[text_background(frame, attr)]];
  const char* glyph = cp437_utf8(cell[0]);
  bool space = std::strcmp(glyph, " ") == 0 || same_colour(fg, bg);
  if (glyphs && !space) glyph = glyphs[cell[0]];
  return {space ? " " : glyph, space, is_black(bg), is_light_grey(fg)};
}

bool blank(const Frame& frame, const unsigned char* cell) {
  Shown s = shown(frame, cell);
  return s.space && s.black_background;
}

}  // namespace

std::string final_screen_text(const Frame& frame, const TextColourCodes* colours,
                              const char* line_end, const char* const* glyphs) {
  std::string out;
  if (frame.mode == MODE_VGA13 || !frame.text) return out;
  const int rows = frame.rows == 50 ? 50 : 25;
  int last_row = frame.cursor_row - 1;
  if (last_row >= rows) last_row = rows - 1;
  if (last_row < -1) last_row = -1;
  for (int y = last_row + 1; y < rows; ++y)
    for (int x = 0; x < 80; ++x)
      if (!blank(frame, frame.text + y * 160 + x * 2)) last_row = y;
  for (int y = 0; y <= last_row; ++y) {
    const unsigned char* row = frame.text + y * 160;
    int end = 80;
    while (end > 0 && blank(frame, row + (end - 1) * 2)) --end;
    // The pen as the terminal has it: its own colours at the start of each row.
    int pen_fg = -1, pen_bg = -1;  // a text colour, or -1 for the terminal's own
    bool coloured = false;
    for (int x = 0; x < end; ++x) {
      const unsigned char* cell = row + x * 2;
      Shown s = shown(frame, cell, glyphs);
      if (colours) {
        int fg = s.light_grey && s.black_background ? -1 : cell[1] & 0x0F;
        int bg = s.black_background ? -1 : text_background(frame, cell[1]);
        // A space shows only its background: its foreground is left as the pen has it.
        bool set_fg = !s.space && fg != pen_fg;
        bool set_bg = bg != pen_bg;
        if (set_fg || set_bg) {
          out += "\x1b[";
          if (set_fg) out += fg < 0 ? std::string("39") : colours->fg[fg];
          if (set_fg && set_bg) out.push_back(';');
          if (set_bg) out += bg < 0 ? std::string("49") : colours->bg[bg];
          out.push_back('m');
          if (set_fg) pen_fg = fg;
          if (set_bg) pen_bg = bg;
          coloured = true;
        }
      }
      out += s.glyph;
    }
    if (coloured) out += "\x1b[0m";
    out += line_end;
  }
  return out;
}

}  // namespace pc
