// Starting a program in the web page.
#include "web_start.h"

#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/backends/web/dos_prompt.h"
#include "platform/backends/web/web_backend.h"
#include "platform/dos/archive_volume.h"
#include "platform/dos/session.h"
#include "platform/pc/video.h"

namespace pc {

namespace {

// A scripted run in the page (the address's keys=SCRIPT): the headless backend's virtual clock
// and key script. When the script is used up and the program asks for a key, the run ends
// (status 124) with that screen on the canvas: the same picture that render-screenshots takes
// of the same script.
class WebScriptBackend : public HeadlessBackend {
 public:
  explicit WebScriptBackend(std::vector<KeyScriptItem> script)
      : HeadlessBackend(std::move(script)) {}
  const char* name() const override { return "web-script"; }
  // The run does not yield to the browser, so only its last screen is drawn.
  void restore(const Frame& final, bool keep_screen) override {
    HeadlessBackend::restore(final, keep_screen);
    web_show_frame(final);
  }
};

[[noreturn]] void ended(int status) {
  EM_ASM({ Module.oxilEnded($0); }, status);
  emscripten_force_exit(status);
  __builtin_unreachable();
}

bool refuse(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  EM_ASM({ Module.oxilEnded(2); });
  return false;
}

}  // namespace

bool web_start(int argc, char** argv, const ProgramOptions& options, AsDrawn* as_drawn,
               bool* shelf) {
  std::string folder, entries, keys;
  bool scripted = false;
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--folder") == 0) {
      folder = argv[++i];
    } else if (i + 1 < argc && std::strcmp(argv[i], "--entries") == 0) {
      entries = argv[++i];
    } else if (i + 1 < argc && std::strcmp(argv[i], "--keys") == 0) {
      keys = argv[++i];
      scripted = true;
    } else if (as_drawn && std::strcmp(argv[i], "--ice") == 0) {
      as_drawn->ice = true;
    } else if (as_drawn && std::strcmp(argv[i], "--sauce") == 0) {
      as_drawn->sauce = true;
    } else if (shelf && std::strcmp(argv[i], "--shelf") == 0) {
      *shelf = true;
    } else if (const ProgramOption* own = std::strncmp(argv[i], "--", 2) == 0
                                              ? find_program_option(options, argv[i] + 2)
                                              : nullptr;
               own && i + 1 < argc) {
      std::string error;
      if (!own->take(argv[i + 1], error)) return refuse(std::string(argv[i]) + ": " + error);
      ++i;
    } else {
      return refuse(std::string("unknown argument '") + argv[i] + "'");
    }
  }
  if (std::string error; options.check && !options.check(error)) return refuse(error);
  if (!folder.empty() && chdir(folder.c_str()) != 0)
    return refuse("cannot open the folder " + folder);
  std::string error;
  if (!entries.empty() && !mount_archive(entries.c_str(), error)) return refuse(error);
  set_exit_handler(ended);
  if (scripted) {
    std::vector<KeyScriptItem> script;
    if (!parse_key_script(keys, script, error)) return refuse(error);
    start_with(std::make_unique<WebScriptBackend>(std::move(script)));
  } else {
    start_with(make_web_backend());
  }
  // The program is started from a DOS prompt, whose screen it finds in text memory.
  ShellScreen screen{text_memory, text_rows(), cursor_col(), cursor_row()};
  shell_prompt(screen);
  bios_set_cursor_pos(screen.col, screen.row);
  return true;
}

}  // namespace pc
