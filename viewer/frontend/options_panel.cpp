// The options panel: replay speed, file mask, smooth scrolling and the metadata switches.
#include "options_panel.h"

int16_t mode2 = 1;
int16_t DELAY = 0;
int16_t smoothoption = 1;
int testoption = 1;
int option1 = 1;
char mask[10] = "*.ans";
