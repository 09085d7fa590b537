// The viewer's start options: --display, --lines, --speed, --mask and --column set an option as
// its key in the menu would, before the menu rises, and the options panel rises showing it.
// Nothing is kept: the next run starts from the defaults again.
#pragma once

#include "platform/start/program_options.h"

// The table the command line and the web page's start take the options with.
extern const pc::ProgramOptions VIEWER_START_OPTIONS;

// Forgets every start option taken (the options themselves are the viewer's globals, which
// reset_viewer_state puts back).
void reset_start_options();

// The menu screen to let rise: MENU, or a copy of it with the values of the start options on
// the options row (page 0).
const unsigned char* rising_menu_screen();
// Writes the values of the start options that live on the options panel's second page into
// that page's value row (infocap1, as copied from INFO1).
void mark_second_page(unsigned char* row);
// After the first catalogue build of start-up: the further builds that the options' keys
// would have made (F5 builds every metadata kind, F8 the comment and group-and-date kinds),
// and the metadata kind --column chose.
void build_start_lists();
