// Video modes as the BIOS numbers them, plus 64 for the 80x50 text mode (C4350 of the DOS
// compiler's console library: mode 3 with the 8x8 font loaded). Shared by the video service
// and the frames it hands to the backends.
#pragma once

constexpr int MODE_TEXT80 = 3;
constexpr int MODE_TEXT80X50 = 64;
constexpr int MODE_VGA13 = 0x13;

// The monitor's picture shape: a knob on the monitor, not a register of the card. As the user
// set it (the window's --square), the 4:3 of a VGA monitor, or square dots.
constexpr int SHAPE_AS_SET = 0;
constexpr int SHAPE_4_3 = 1;
constexpr int SHAPE_SQUARE = 2;
