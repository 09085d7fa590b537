// The viewer: browses the ANSI art of the current directory.
#include "platform/machine/machine.h"
#include "viewer/catalogue/catalogue.h"
#include "platform/start/start.h"
#include "pack_run.h"
#include "start_options.h"

int main(int argc, char** argv) {
  // The catalogue lists are allocated before the program proper starts.
  if (alloc_lists() != 0) return 2;
  pc::AsDrawn as_drawn;
  bool shelf = false;
  pc::start(argc, argv,
            {"viewer", "Browses the ANSI art of the current directory, a folder or an archive.",
             true, VIEWER_START_OPTIONS, &shelf},
            &as_drawn);
  iceoption = as_drawn.ice ? 1 : 0;
  sauceoption = as_drawn.sauce ? 1 : 0;
  set_run_switches(as_drawn.ice, as_drawn.sauce);
  run_viewer(shelf);
}
