// loader: the music intro shipped beside the viewer.
#include "loader.h"
#include "platform/machine/machine.h"
#include "platform/start/start.h"

int main(int argc, char** argv) {
  pc::start(
      argc, argv,
      {"loader", "The music intro: choose a sound device, hear loopsong.mod behind our logo."});
  // As on DOS, what the program leaves on the screen (the menu, or the credit lines) stays
  // there after it ends.
  pc::keep_screen_on_exit(true);
  loader();
}
