// The shelf on screen: the list of packs in the program's panel style, its keys, and the packs
// opened from it.
#pragma once

#include <string>

#include "shelf.h"

// The list's place on the screen (SHELF, viewer/assets/shelf.scr).
constexpr int SHELF_TOP = 6;    // first list row
constexpr int SHELF_ROWS = 17;  // list rows
// Packs described between two looks at the keyboard.
constexpr size_t PACKS_PER_POLL = 4;

// Runs the viewer on a pack and returns when its exit sequence has ended (the front end's);
// false, with a one-line reason, when the pack cannot be opened.
using PackRunner = bool (*)(const ShelfPack& pack, std::string& error);

// Shows the shelf of `folder`, named `title` on screen, and runs its keys until Escape, then puts
// back the screen it found and returns:
//   Up, Down, PgUp, PgDn, Home, End   move the bar (a page is SHELF_ROWS - 1 packs)
//   letters, digits and signs         jump to the first pack whose name starts with what was
//                                     typed (in any case); another key starts a new word
//   Enter                             open the pack with `open_pack`, or a folder of packs as a
//                                     shelf of its own
//   Backspace                         back to the shelf it was opened from, at its bar
// While no key waits, PACKS_PER_POLL packs at a time are described, those in view first.
void run_shelf(const std::string& folder, const std::string& title, PackRunner open_pack);
