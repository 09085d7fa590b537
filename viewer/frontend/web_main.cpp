// The viewer in the web page.
#include "platform/machine/machine.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/frontend/menu.h"
#include "platform/start/web_start.h"
#include "viewer/frontend/start_options.h"

int main(int argc, char** argv) {
  if (alloc_lists() != 0) return 2;
  if (!pc::web_start(argc, argv, VIEWER_START_OPTIONS)) return 2;
  startup();
  for (;;) menu();
}
