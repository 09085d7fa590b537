// The CPU's port instructions (IN and OUT). The card answers them (platform/pc/video.h); a
// program that polls the input status port waits here for the retrace bit to change, so a
// poll loop costs no CPU and runs on the virtual clock.
#pragma once

void outportb(unsigned port, unsigned char value);
unsigned char inportb(unsigned port);
