// The loader in the web page.
#include "loader/loader.h"
#include "platform/machine/machine.h"
#include "platform/start/web_start.h"

int main(int argc, char** argv) {
  if (!pc::web_start(argc, argv)) return 2;
  // What the loader leaves on the screen (the credit lines) stays on the page after it ends.
  pc::keep_screen_on_exit(true);
  loader();
}
