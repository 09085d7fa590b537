// The console library of a DOS compiler, on the emulated PC.
//
// Rectangles count from 1, column first, both corners included. Cells of a rectangle that fall
// outside the screen (columns 1-80, rows 1 to the mode's row count) are not drawn or read.
// Text output goes into text memory at the console cursor, never to the host's stdout.
#pragma once

// Copies screen cells into `dest` (2 bytes a cell, row after row). Returns 1.
int gettext(int left, int top, int right, int bottom, void* dest);
// Copies an image onto the screen. Returns 1.
int puttext(int left, int top, int right, int bottom, const void* source);
// Copies a rectangle to another place; overlapping rectangles are copied correctly. Returns 1.
int movetext(int left, int top, int right, int bottom, int destleft, int desttop);

void clrscr();              // blanks in the current attribute, cursor to (1, 1)
void gotoxy(int x, int y);  // moves the console cursor; ignored outside the screen
int wherex();
int wherey();

constexpr int BW80 = 2;
constexpr int C80 = 3;
constexpr int C4350 = 64;
void textmode(int mode);  // 3 = 80x25 colour, 64 = 80x50; clears the screen

constexpr int _NOCURSOR = 0;
constexpr int _SOLIDCURSOR = 1;
constexpr int _NORMALCURSOR = 2;
void _setcursortype(int type);

void textcolor(int color);       // foreground of the current attribute (and the blink bit)
void textbackground(int color);  // background of the current attribute
void textattr(int attribute);

// Console text output at the cursor in the current attribute. '\r' returns to column 1, '\n'
// moves down a row, '\b' moves back, '\a' is ignored; every other byte is drawn as its glyph.
// Passing the last column wraps, passing the last row scrolls the screen up.
int cputs(const char* text);
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void putch(int ch);
// Writes `text` and then a line end (CR LF), as a DOS program's puts/writeln would.
void con_writeln(const char* text);

// Keyboard. kbhit: is a key waiting. getch: one byte without echo; an extended key gives 0 and
// then its scan code. bioskey(0): wait for and take a key word; bioskey(1): the waiting key word
// or 0, not taken; bioskey(2): shift flags (always 0 here).
int kbhit();
int getch();
int bioskey(int cmd);

// Busy wait of `ms` milliseconds, on absolute deadlines so that many short pauses do not drift.
void delay(unsigned ms);

namespace pc {
// Puts the console library's own state back to its start (a program's start, tests).
void conio_reset();
}  // namespace pc
