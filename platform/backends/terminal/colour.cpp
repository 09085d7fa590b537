// Colour depth detection and nearest colours.
#include "colour.h"

#include <cstring>

namespace pc::term {

namespace {

// A null `text` counts as no match, so an unset variable never matches.
bool contains(const char* text, const char* word) { return text && std::strstr(text, word); }

// A null `a` is never equal, which is how an unset variable is treated.
bool equals(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

// Squared distance with the eye's weights (green counts most, blue least): close enough to
// perceived difference for picking among fixed palettes.
int distance(Rgb a, Rgb b) {
  // For example, pure red against black gives 3 * 255 * 255 = 195075.
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

constexpr uint8_t cube_levels[6] = {0, 95, 135, 175, 215, 255};

// Returns the index 0-5 of the closest cube level. Only a strictly smaller distance replaces
// `best`, so ties keep the lower level: 115 is 20 from both 95 and 135 and gives index 1.
int nearest_cube_level(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    int d = v - cube_levels[i], bd = v - cube_levels[best];
    if (d * d < bd * bd) best = i;
  }
  return best;
}

// Tags that keep the colours of different depths apart (TERMINAL_DEFAULT is 0).
constexpr TermColour TAG_RGB = 1u << 24;
// The tag sits in the top byte and the colour value in the low 24 bits.
constexpr TermColour TAG_256 = 2u << 24;
constexpr TermColour TAG_16 = 3u << 24;

void append_number(std::string& out, unsigned n) {
  // Twelve places hold the ten digits of any 32-bit unsigned value.
  char digits[12];
  int len = 0;
  // Digits are produced least significant first and copied out reversed. The do-while makes 0
  // print as "0".
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  while (len) out.push_back(digits[--len]);
}

}  // namespace

bool choose_colours(const char* viewer_color, const char* colorterm, const char* term,
                    bool inside_tmux, bool inside_screen, ColourSetting& setting,
                    std::string& error) {
  bool console = equals(term, "linux") || (term && std::strncmp(term, "linux-", 6) == 0);
  ColourDepth by_term = contains(term, "256") ? ColourDepth::Palette256 : ColourDepth::Ansi16;
  setting = ColourSetting{};
  // The override returns at once, so TERM's console check, COLORTERM and tmux are not consulted
  // and `ask` stays false.
  if (viewer_color && *viewer_color && !equals(viewer_color, "auto")) {
    if (equals(viewer_color, "truecolor") || equals(viewer_color, "24bit")) {
      setting.depth = ColourDepth::Truecolor;
    } else if (equals(viewer_color, "256")) {
      setting.depth = ColourDepth::Palette256;
    } else if (equals(viewer_color, "16")) {
      setting.depth = ColourDepth::Ansi16;
    } else if (equals(viewer_color, "palette")) {
      setting.depth = by_term;
      setting.palette = console ? PaletteControl::LinuxConsole : PaletteControl::Osc4;
    } else {
      error = std::string("VIEWER_COLOR is '") + viewer_color +
              "'; it must be truecolor, 256, 16 or palette (or unset to ask the terminal)";
      return false;
    }
    return true;
  }
  if (console) {
    setting.depth = ColourDepth::Ansi16;
    setting.palette = PaletteControl::LinuxConsole;
  } else if (equals(colorterm, "truecolor") || equals(colorterm, "24bit") || inside_tmux) {
    setting.depth = ColourDepth::Truecolor;
  } else {
    setting.depth = by_term;
    // Outside GNU screen the terminal is asked, and `depth` from TERM only bridges the wait.
    setting.ask = !inside_screen;
  }
  return true;
}

const char* colour_depth_name(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::Truecolor: return "truecolor";
    case ColourDepth::Palette256: return "256";
    case ColourDepth::Ansi16: break;
  }
  return "16";
}

std::string colour_setting_name(const ColourSetting& setting) {
  std::string name = colour_depth_name(setting.depth);
  if (setting.palette == PaletteControl::Osc4) name += " + VGA palette (OSC 4)";
  if (setting.palette == PaletteControl::LinuxConsole) name += " + VGA palette (Linux console)";
  return name;
}

Rgb dac_rgb(const unsigned char entry[3]) {
  auto widen = [](unsigned char v) {
    // The mask drops the two bits above the DAC's 6. The top two bits are then copied into the
    // bottom, so 42 (101010) becomes 10101010 = 170.
    v &= 0x3F;
    return static_cast<uint8_t>((v << 2) | (v >> 4));
  };
  return {widen(entry[0]), widen(entry[1]), widen(entry[2])};
}

// Expects 16-255. Grey ramp entries are 8 + 10 * k, so 232 gives 8 and 255 gives 238. Cube entries
// are base-6 digits of index - 16: 196 gives 180 = 5*36, which is (255, 0, 0).
Rgb palette_256_rgb(int index) {
  if (index >= 232) {
    auto v = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  int i = index - 16;
  return {cube_levels[i / 36], cube_levels[(i / 6) % 6], cube_levels[i % 6]};
}

// The cube entry is built from the nearest level of each component, and a grey entry wins only if
// strictly closer. (128,128,128) gives cube 102 = (135,135,135) at distance 441, but grey 244 =
// 128 at 0, so 244 is returned.
int nearest_256(Rgb c) {
  int r = nearest_cube_level(c.r), g = nearest_cube_level(c.g), b = nearest_cube_level(c.b);
  int best = 16 + 36 * r + 6 * g + b;
  int best_distance = distance(c, palette_256_rgb(best));
  for (int i = 232; i < 256; ++i) {
    int d = distance(c, palette_256_rgb(i));
    if (d < best_distance) best = i, best_distance = d;
  }
  return best;
}

Rgb vga_text_rgb(int n) {
  auto level = [&](int bit) {
    // Each colour bit adds 170 and the intensity bit 3 adds 85 to every component, so 12 is (255,
    // 85, 85).
    return static_cast<uint8_t>(((n >> bit) & 1) * 170 + ((n >> 3) & 1) * 85);
  };
  Rgb c{level(2), level(1), level(0)};
  if (n == 6) c.g = 85;  // brown, not dark yellow
  return c;
}

// Bits 0 and 2 trade places while bits 1 and 3 stay, so VGA 1 (blue) is ANSI 4 and VGA 12 is ANSI
// 9.
int vga_to_ansi(int n) { return (n & 8) | ((n & 1) << 2) | (n & 2) | ((n & 4) >> 2); }

int nearest_ansi16(Rgb c) {
  // The search runs in VGA numbering, ties keep the lower number, and only the winner is converted
  // to ANSI.
  int best = 0, best_distance = distance(c, vga_text_rgb(0));
  for (int n = 1; n < 16; ++n) {
    int d = distance(c, vga_text_rgb(n));
    if (d < best_distance) best = n, best_distance = d;
  }
  return vga_to_ansi(best);
}

TermColour term_colour(Rgb c, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::Truecolor:
      return TAG_RGB | (TermColour{c.r} << 16) | (TermColour{c.g} << 8) | c.b;
    case ColourDepth::Palette256: return TAG_256 | static_cast<TermColour>(nearest_256(c));
    case ColourDepth::Ansi16: break;
  }
  return TAG_16 | static_cast<TermColour>(nearest_ansi16(c));
}

void append_sgr_colour(std::string& out, TermColour c, bool background) {
  TermColour tag = c & 0xFF000000u, value = c & 0xFFFFFFu;
  if (tag == TAG_RGB) {
    out += background ? "48;2;" : "38;2;";
    append_number(out, (value >> 16) & 0xFF);
    out.push_back(';');
    append_number(out, (value >> 8) & 0xFF);
    out.push_back(';');
    append_number(out, value & 0xFF);
  } else if (tag == TAG_256) {
    out += background ? "48;5;" : "38;5;";
    append_number(out, value);
  } else if (tag == TAG_16) {
    // ANSI 0-7 map to 30-37 or 40-47, and 8-15 to the bright 90-97 or 100-107, so foreground 9
    // gives 91.
    unsigned base = value < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
    append_number(out, base + (value & 7));
  } else {
    // TERMINAL_DEFAULT, or any value without a known tag, selects the terminal's own colour.
    out += background ? "49" : "39";
  }
}

TermColour palette_entry_colour(int vga_colour) {
  // The mask keeps any input within 0-15.
  return TAG_16 | static_cast<TermColour>(vga_to_ansi(vga_colour & 15));
}

void append_palette(std::string& out, PaletteControl control, const Rgb colours[16],
                    const bool change[16]) {
  static const char hex[] = "0123456789abcdef";
  auto append_hex = [&](uint8_t v) {
    out.push_back(hex[v >> 4]);
    out.push_back(hex[v & 15]);
  };
  // `colours` and `change` are indexed by ANSI number. With PaletteControl::None neither branch
  // matches, so nothing is appended.
  for (int n = 0; n < 16; ++n) {
    if (!change[n]) continue;
    const Rgb& c = colours[n];
    if (control == PaletteControl::Osc4) {
      // OSC 4 ; n ; rgb:RR/GG/BB ST
      out += "\x1b]4;";
      append_number(out, static_cast<unsigned>(n));
      out += ";rgb:";
      append_hex(c.r);
      out.push_back('/');
      append_hex(c.g);
      out.push_back('/');
      append_hex(c.b);
      out += "\x1b\\";
    } else if (control == PaletteControl::LinuxConsole) {
      // ESC ] P n RR GG BB: seven characters, no terminator.
      out += "\x1b]P";
      // n is below 16, so one hex digit names the entry, as the fixed seven-character form needs.
      out.push_back(hex[n]);
      append_hex(c.r);
      append_hex(c.g);
      append_hex(c.b);
    }
  }
}

const char* palette_reset(PaletteControl control) {
  switch (control) {
    case PaletteControl::Osc4: return "\x1b]104\x1b\\";
    case PaletteControl::LinuxConsole: return "\x1b]R";
    case PaletteControl::None: break;
  }
  return "";
}

}  // namespace pc::term
