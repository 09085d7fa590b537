// Colours for the terminal: which colour depth it takes, and the nearest terminal colour for a
// VGA DAC colour at each depth.
#pragma once

#include <cstdint>
#include <string>

namespace pc::term {

enum class ColourDepth { Truecolor, Palette256, Ansi16 };

// Picks the depth from the environment: `viewer_color` (the VIEWER_COLOR override: "truecolor"
// or "24bit", "256", "16") wins; else COLORTERM "truecolor" or "24bit" gives 24-bit colour, a
// TERM that names 256 colours the 256-colour palette, anything else the 16 ANSI colours.
// Null pointers count as unset. Returns false with a message when the override is not one of
// its values.
bool detect_colour_depth(const char* viewer_color, const char* colorterm, const char* term,
                         ColourDepth& depth, std::string& error);
const char* colour_depth_name(ColourDepth depth);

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

}  // namespace pc::term
