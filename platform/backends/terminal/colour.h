// Colours for the terminal: which colour depth it takes, and the nearest terminal colour for a
// VGA DAC colour at each depth.
#pragma once

#include <cstdint>
#include <string>

namespace pc::term {

enum class ColourDepth { Truecolor, Palette256, Ansi16 };

// Whether the program sets the terminal's 16 colours to the VGA's and draws text with them:
// through OSC 4 (xterm and most others; given back with OSC 104) or the Linux console's
// ESC ] P (given back with ESC ] R). The other colours of the depth stay as they are.
enum class PaletteControl { None, Osc4, LinuxConsole };

struct ColourSetting {
  ColourDepth depth = ColourDepth::Ansi16;
  PaletteControl palette = PaletteControl::None;
  // Nothing in the environment settles it: ask the terminal (terminal_queries.h); `depth` is
  // what to use until it answers, or when it never does.
  bool ask = false;
  bool operator==(const ColourSetting&) const = default;
};

// Picks the colours from the environment:
// - `viewer_color` (the VIEWER_COLOR override) wins: "truecolor" or "24bit", "256", "16", or
//   "palette" (the 16 colours set to the VGA's, 256 or 16 colours as TERM names them for the
//   rest); empty or "auto" counts as unset;
// - a TERM of the Linux console ("linux", "linux-...") gives its 16 colours set to the VGA's
//   (the console turns 24-bit colours into its 16 on its own, brown into red);
// - COLORTERM "truecolor" or "24bit", or tmux ($TMUX set: it passes 24-bit colour on as the
//   outer terminal takes it), give 24-bit colour;
// - otherwise the terminal is asked, and until it answers a TERM that names 256 colours gives
//   the 256-colour palette, anything else the 16 ANSI colours.
// `inside_screen` ($STY set): GNU screen passes questions on to the terminal outside it, whose
// answers would not be its own, so nothing is asked. Null pointers count as unset. Returns
// false with a message when the override is not one of its values.
bool choose_colours(const char* viewer_color, const char* colorterm, const char* term,
                    bool inside_tmux, bool inside_screen, ColourSetting& setting,
                    std::string& error);
const char* colour_depth_name(ColourDepth depth);
// "truecolor", "256", "16", "16 + VGA palette (OSC 4)" ...: for messages and tests.
std::string colour_setting_name(const ColourSetting& setting);

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A DAC entry (6 bits a component) as 8-bit RGB: 0 -> 0, 21 -> 85, 42 -> 170, 63 -> 255.
Rgb dac_rgb(const unsigned char entry[3]);

// Index 16-255 of the xterm 256-colour palette nearest to `c`: the 6x6x6 cube or the grey ramp.
// The first 16 entries are left out: terminals give them their own theme colours.
int nearest_256(Rgb c);
// RGB of a 256-colour palette index 16-255.
Rgb palette_256_rgb(int index);

// ANSI colour 0-15 nearest to `c` (0-7 the SGR 30-37 colours, 8-15 the bright 90-97 ones),
// judged against the standard VGA text colours. ANSI numbers colours red = 1, blue = 4; the
// VGA numbers them blue = 1, red = 4.
int nearest_ansi16(Rgb c);
// ANSI number of VGA text colour 0-15 (swaps the red and blue bits).
int vga_to_ansi(int vga_colour);
// The standard VGA text colour 0-15 as RGB.
Rgb vga_text_rgb(int vga_colour);

// A colour as the terminal takes it, for one depth: 24-bit RGB, a palette index or an ANSI
// number, tagged so that values of different depths never compare equal. TERMINAL_DEFAULT is
// the terminal's own foreground or background.
using TermColour = uint32_t;
constexpr TermColour TERMINAL_DEFAULT = 0;
TermColour term_colour(Rgb c, ColourDepth depth);

// Appends the SGR parameters that select `c` as foreground or background ("38;2;R;G;B",
// "48;5;N", "34", "101", "39" ...) without the CSI or the final 'm'.
void append_sgr_colour(std::string& out, TermColour c, bool background);

// The VGA text colour `vga_colour` as the terminal shows it once its palette is set: the
// palette entry of that colour's ANSI number, whatever the depth.
TermColour palette_entry_colour(int vga_colour);

// Appends what sets the terminal's 16 colours: `colours[n]` for ANSI colour n where `change[n]`.
// Appends nothing with PaletteControl::None.
void append_palette(std::string& out, PaletteControl control, const Rgb colours[16],
                    const bool change[16]);
// What gives the terminal its own 16 colours back ("" for PaletteControl::None).
const char* palette_reset(PaletteControl control);

}  // namespace pc::term
