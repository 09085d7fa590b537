// What the backend asks the terminal, and what its answers tell: whether it shows sixel images,
// whether it draws 24-bit colour, whether its palette can be set, how large its cells are.
#pragma once

#include <cstdint>
#include <string>

#include "colour.h"

namespace pc::term {

struct TerminalAnswers {
  bool attributes_answered = false;     // the primary device attributes (DA1) came
  uint32_t attributes = 0;              // bit n for each parameter n < 32 of that answer
  bool direct_colour = false;           // an SGR read back (DECRQSS) kept its 24-bit colour, or
                                        // XTGETTCAP named RGB or Tc
  bool palette = false;                 // it told a colour of its palette (OSC 4 ; n ; ?)
  bool palette_256 = false;             // ... colour 255
  int cell_width = 0, cell_height = 0;  // pixels of a cell (CSI 16 t)
  int area_width = 0, area_height = 0;  // pixels of the text area (CSI 14 t)
};

enum Question : unsigned {
  ASK_COLOUR = 1,     // 24-bit colour (XTGETTCAP, DECRQSS) and the palette (OSC 4 queries)
  ASK_CELL_SIZE = 2,  // the cell size in pixels (CSI 16 t, CSI 14 t)
};

// The questions, followed by the primary device attributes (CSI c): every terminal answers
// that one, and answers in the order asked, so its answer means that all the others have been
// answered or never will be.
std::string questions(unsigned which);

// Takes one of the terminal's reports (the bytes of a DCS or OSC string, or of a CSI ... t, as
// the key decoder found them) into `answers`. Returns false when it answers nothing asked.
bool take_report(const std::string& report, TerminalAnswers& answers);

// The colours the answers call for: 24-bit colour where the terminal draws it; else, where it
// told its palette, the 16 colours set to the VGA's (with 256 colours for the rest where it has
// them); else what the environment gave.
ColourSetting colours_from_answers(const ColourSetting& from_environment,
                                   const TerminalAnswers& answers);

}  // namespace pc::term
