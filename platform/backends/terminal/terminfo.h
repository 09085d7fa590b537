// Whether the terminal named by TERM can place the cursor: the backend draws every frame by
// moving the cursor, so a terminal without cursor addressing (TERM=dumb, a printing terminal,
// an editor's shell buffer) gets a clear refusal instead of a screen of garbage.
#pragma once

namespace pc::term {

// False for TERM "dumb" and for a terminal whose terminfo entry has no cursor_address (cup).
// A name not in the terminfo database, or none at all, is given the benefit of the doubt:
// terminals are xterm-like today. The database is searched as ncurses does: $TERMINFO,
// ~/.terminfo, $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo, /usr/share/terminfo.
bool terminal_places_cursor(const char* term);

}  // namespace pc::term
