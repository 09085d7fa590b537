// The loader's picture: a full text screen, 80 x 25 cells of character and attribute, compiled
// from intro.scr by the screen compiler.
#pragma once

extern const unsigned char INTRO[4000];
