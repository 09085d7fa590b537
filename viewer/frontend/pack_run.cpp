// The shelf's packs, each run from the program's start values.
#include "pack_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "help_exit.h"
#include "menu.h"
#include "start_options.h"
#include "platform/dos/archive_volume.h"
#include "platform/dos/conio.h"
#include "platform/machine/machine.h"
#include "viewer/base/viewer_state.h"
#include "viewer/shelf/shelf_screen.h"

namespace {

bool start_ice = false, start_sauce = false;

// The name of the current folder, for the shelf's title.
std::string current_folder() {
  char* cwd = getcwd(nullptr, 0);
  std::string path = cwd ? cwd : ".";
  std::free(cwd);
  return path;
}

}  // namespace

void set_run_switches(bool ice, bool sauce) {
  start_ice = ice;
  start_sauce = sauce;
}

bool run_pack(const ShelfPack& pack, std::string& error) {
  int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (back < 0) {
    error = "cannot keep the shelf's folder";
    return false;
  }
  if (pack.folder ? chdir(pack.path.c_str()) != 0 : !pc::mount_archive(pack.path.c_str(), error)) {
    if (pack.folder) error = pc::printable_name(pack.name) + ": cannot open the folder";
    close(back);
    return false;
  }
  // A run of its own: every global back to its start value, the start options set again, the
  // console library as a new program finds it.
  reset_viewer_state();
  pc::conio_reset();
  std::string ignored;
  if (VIEWER_START_OPTIONS.check) VIEWER_START_OPTIONS.check(ignored);
  iceoption = start_ice ? 1 : 0;
  sauceoption = start_sauce ? 1 : 0;
  exit_returns = true;
  run_ended = false;
  startup();
  while (!run_ended) menu();
  exit_returns = false;
  // The exit left its key waiting; it is no command of the shelf.
  bioskey(0);
  if (pack.folder) {
    if (fchdir(back) != 0) std::perror("viewer");
  } else {
    pc::unmount_archive();
  }
  close(back);
  return true;
}

void run_viewer(bool shelf) {
  exit_returns = false;
  if (shelf || (pc::archive_files() == nullptr && opens_as_shelf("."))) {
    std::string folder = current_folder();
    std::string title =
        folder.substr(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
    if (title.empty()) title = folder;
    run_shelf(".", title, run_pack);
    gotoxy(1, 25);
    _setcursortype(_NORMALCURSOR);
    pc_exit(1);
  }
  startup();
  for (;;) menu();
}
