// Code page 437 for a terminal whose locale is not UTF-8: every glyph as one ASCII character or
// one character of the DEC special graphics set (which every VT100-like terminal has, in any
// locale), so that nothing the terminal's own charset would turn into mojibake is ever sent.
#pragma once

namespace pc::term {

struct NarrowGlyph {
  char ch = ' ';          // 0x20-0x7E
  bool graphics = false;  // `ch` is from the DEC special graphics set (ESC ( 0), not ASCII
  bool solid = false;     // the full block: a space in the foreground colour
};

// The nearest narrow glyph of CP437 byte `ch`: the line-drawing characters as the DEC set's
// single lines, shades and half blocks as its checkerboard, the full block solid, °, ±, ≤, ≥,
// π, £, · and ◆ from the DEC set, letters with accents as the letter, anything else as the
// ASCII character that looks most like it.
NarrowGlyph ascii_glyph(unsigned char ch);

}  // namespace pc::term
