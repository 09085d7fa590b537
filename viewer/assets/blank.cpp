// The blank image: every cell character 0 on attribute 0 (black).
#include "screens.h"

const unsigned char CRAP[4160] = {};
