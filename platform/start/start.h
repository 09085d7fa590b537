// Start-up of a program from its command line: picks the backend and starts the PC.
#pragma once

#include "program_options.h"

namespace pc {

struct ProgramInfo {
  const char* name;             // "viewer", "loader"
  const char* summary;          // one line for --help, at most 80 columns
  bool opens_archives = false;  // PATH may be an archive as well as a folder
  ProgramOptions options = {};  // the program's own start options (--display ...)
  // Where --shelf is set, for a program that opens a folder of packs as a shelf; nullptr: the
  // program has no shelf and the switch is unknown.
  bool* shelf = nullptr;
};

// The switches that show today's art as its artists drew it (the viewer's): --ice, --sauce.
struct AsDrawn {
  bool ice = false;
  bool sauce = false;
};

// Parses the command line and starts the PC with the chosen backend:
//   [PATH]            a folder to run in, or (opens_archives) an archive to read as the folder
//   --headless [--keys SCRIPT] [--dump LIST] [--dump-vga FILE.ppm]   scripted, no display
//   --terminal        the terminal backend (the default when stdin and stdout are a terminal)
//   --window [--square]  the SDL window (the default when there is no terminal but a display)
//   --ice, --sauce    (only with `as_drawn`) set in *as_drawn
//   --shelf           (only with info.shelf) set in *info.shelf
//   the program's own options, then --help, --version
// An option's value follows it (--keys Enter) or is joined to it (--keys=Enter). A bad command
// line, switches that conflict, or a terminal that cannot place the cursor print one line to
// stderr (and a pointer to --help) and end with status 2; --help and --version print to
// stdout and end with status 0. With no arguments the program runs as it always did.
void start(int argc, char** argv, const ProgramInfo& info, AsDrawn* as_drawn = nullptr);

// The folder of the bundled art pack and the loader's tune: found beside the running program
// (<prefix>/share/oxil/art for <prefix>/bin), so that an installed tree can be moved; where it
// is not there (a program run from the build tree), the folder of the configured prefix.
std::string art_folder();

}  // namespace pc
