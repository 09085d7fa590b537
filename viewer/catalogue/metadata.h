// The metadata line of one art file: title and author or group and date from its SAUCE record,
// or the first comment line of its SAUCE comment block, appended to the list of that kind.
#pragma once

#include "viewer/base/viewer_state.h"

// Every line is 34 characters; the line buffers have room for 40 bytes, the last 6 always zero.
constexpr int METADATA_WIDTH = 34;

extern const unsigned char crap5[40];  // the blank line: 34 blanks, then zero bytes

// Copy the 34 bytes of `line` to datalist / comntlist / datelist at datpos and advance datpos
// by 34. An entry that would not fit wholly inside its list is not written and datpos stays.
void addlist(const unsigned char* line);
void addlist2(const unsigned char* line);
void addlist3(const unsigned char* line);

// Reads the file of the current directory whose DOS name is `filetest` and appends exactly one
// entry of the kind chosen by testoption (1 title/author, 2 comment, 3 group/date) to its list:
// the line found, or crap5 when there is none. Other testoption values append nothing.
void testfile(const char* filetest);

// Reads the SAUCE record that ends the file of the current directory whose DOS name is
// `filename` (found as testfile finds it, in the last 129 bytes) into `hints`: its iCE flag,
// letter spacing and aspect ratio (TFlags), width and height (TInfo1, TInfo2) and font name
// (TInfoS). Only a whole record of ANSI art (data type 1, character; file type 0 ASCII, 1 ANSi
// or 2 ANSiMation) counts; for anything else `hints` is all zero (found false).
void getsauce(const char* filename, SauceHints* hints);
