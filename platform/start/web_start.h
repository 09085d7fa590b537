// Starting a program in the web page: its arguments come from the page's script
// (Module.callMain), not from a shell.
//   --folder DIR     the folder the program runs in (the bundled pack)
//   --entries DIR    the entries of a pack the user gave, unzipped by the page, as the volume
//                    (platform/dos/web_volume.cpp)
//   --keys SCRIPT    a scripted run on the virtual clock (the headless backend's key script)
//   --NAME VALUE     the program's own start options (program_options.h), from the page's
//                    address (?display=scroll)
//   --ice, --sauce   (only with `as_drawn`) art as drawn, as on the desktop's command line
//   --shelf          (only with `shelf`) the folder is a shelf of packs: the page writes each
//                    pack the user dropped as a folder of its entries under it
// The end of the program (exit status) is told to the page, Module.oxilEnded(status), which
// keeps the final screen on the canvas and offers to start again.
#pragma once

#include "start.h"

namespace pc {

// Returns false, after telling the page (status 2), on a bad argument, folder or pack.
bool web_start(int argc, char** argv, const ProgramOptions& options = {},
               AsDrawn* as_drawn = nullptr, bool* shelf = nullptr);

}  // namespace pc
