// The message of a display whose art file cannot be opened.
#pragma once

// Prints "Cannot open <name> for read" at the console cursor, without a line end. Every byte of
// the name shows as its glyph, line-control bytes included, as the text screen shows any byte.
void print_cannot_open(const char* filename);
