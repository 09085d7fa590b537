// The viewer's start on a folder of packs: the shelf, and each pack opened from it run as a
// run of its own.
#pragma once

#include <string>

#include "viewer/shelf/shelf.h"

// The switches of the command line that every run starts with: --ice, --sauce.
void set_run_switches(bool ice, bool sauce);

// Runs the viewer on `pack` as `oxil-viewer PACK` runs it, from the program's start values (and
// the start options given), until its exit sequence has slid the program screen away; the key
// that ended it is dropped and the volume is the shelf's folder again. False, with a one-line
// reason, when the pack cannot be opened.
bool run_pack(const ShelfPack& pack, std::string& error);

// Runs the viewer: on the shelf of the current folder when `shelf` is set or the folder opens
// as one (no art file of its own, but packs that have some), otherwise the menu. Ends the
// program; Escape on the shelf puts back the screen from before the start and ends it as the
// exit sequence does (status 1).
[[noreturn]] void run_viewer(bool shelf);
