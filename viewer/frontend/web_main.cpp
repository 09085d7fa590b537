// The viewer in the web page.
#include "platform/machine/machine.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/frontend/pack_run.h"
#include "platform/start/web_start.h"
#include "viewer/frontend/start_options.h"

// Allocates the catalogue lists, takes the start options through the web start, sets the ice and
// sauce switches for this run and every pack run, then runs the viewer; returns 2 if allocation or
// start fails.
int main(int argc, char** argv) {
  if (alloc_lists() != 0) return 2;
  pc::AsDrawn as_drawn;
  bool shelf = false;
  if (!pc::web_start(argc, argv, VIEWER_START_OPTIONS, &as_drawn, &shelf)) return 2;
  iceoption = as_drawn.ice ? 1 : 0;
  sauceoption = as_drawn.sauce ? 1 : 0;
  set_run_switches(as_drawn.ice, as_drawn.sauce);
  run_viewer(shelf);
}
