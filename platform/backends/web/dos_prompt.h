// The DOS command line around a program in the page. A program started from a prompt finds
// the prompt's screen in text memory (the viewer keeps it and uncovers it when it ends); in the
// page nothing else shows that screen, so the page's PC starts at a prompt of its own, and at
// the end the shell comes back on the program's last screen: its prompt where the cursor
// stands, then the keys the program left in the BIOS buffer, echoed as the command line does.
#pragma once

#include <cstdint>

namespace pc {

// The prompt of the folder the page's art lies in.
inline constexpr char DOS_PROMPT[] = "C:\\ART>";

// An 80-column text screen (character, attribute pairs) with its cursor, counted from 0.
struct ShellScreen {
  unsigned char* text;
  int rows;  // 25 or 50
  int col;
  int row;
};

// Writes the prompt at the cursor, on a line of its own: when the cursor is not at the start
// of a line, the prompt goes on the next one (the screen scrolls at its last line).
void shell_prompt(ShellScreen& s);

// Echoes a key word typed at the prompt: a character goes at the cursor, Backspace takes back
// the last character typed (never the prompt), Enter gives an empty command's new prompt on the
// next line, Esc cancels the line (a backslash, then the next line), Tab moves to the next
// eighth column, another control character shows as ^ and its letter. Keys without a character
// (function and cursor keys) are not echoed.
void shell_echo(ShellScreen& s, uint16_t word);

}  // namespace pc
