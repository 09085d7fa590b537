// The options panel: replay speed, file mask, smooth scrolling and the metadata switches.
#pragma once

#include <cstdint>

extern int16_t mode2;         // replay speed setting, 1 to 5
extern int16_t DELAY;         // milliseconds before each replayed character
extern int16_t smoothoption;  // 1: the replay waits for the retrace before each scroll
extern int testoption;        // metadata kind: 0 none, 1 title/author, 2 comment, 3 group/date
extern int option1;           // 1: the metadata column follows the list when it scrolls
extern char mask[10];         // file mask of the catalogue search
