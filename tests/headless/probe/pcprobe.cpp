// A tiny program on the emulated PC for the command-line tests: it writes a line, then shows
// the key word of every key it reads until Escape, which ends it with status 3.
#include <cstdio>

#include "platform/dos/conio.h"
#include "platform/machine/machine.h"
#include "platform/pc/video.h"
#include "platform/start/start.h"
#include "platform/machine/ports.h"

int main(int argc, char** argv) {
  pc::start(argc, argv, {"pcprobe", "Shows the key words it reads."});
  cputs("probe ready\r\n");
  outportb(0x3C8, 1);  // colour 1 becomes (1, 2, 3)
  outportb(0x3C9, 1);
  outportb(0x3C9, 2);
  outportb(0x3C9, 3);
  for (;;) {
    int word = bioskey(0);
    cprintf("%04X\r\n", word);
    if (word == 0x011B) pc_exit(3);
  }
}
