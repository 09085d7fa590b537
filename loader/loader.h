// The loader: the music intro. The user picks a sound output device, the tune "loopsong.mod"
// plays behind the picture until a key is pressed, then two credit lines are left on the
// screen.
#pragma once

// The closing credit lines, written in dark grey on rows 1 and 2.
extern const char CREDIT1[];  // the coder and his rank in Oxil, 53 characters
extern const char CREDIT2[];  // the group's slogan with the year, framed, 54 characters

// Copies INTRO onto the whole 80 x 25 text screen at once (no retrace wait).
void showscreen();
// Hides the text cursor through the video BIOS: cursor start line 20h, whose bit 5 means off.
void cursoroff();
// The normal underline cursor of colour text mode again: scan lines 6 to 7.
void cursoron();

// Runs the loader's steps once and ends the program: status 1 when the user chooses no
// sound, 0 otherwise.
[[noreturn]] void loader();
