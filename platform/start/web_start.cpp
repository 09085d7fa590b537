// Starting a program in the web page.
#include "web_start.h"

#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../machine.h"
#include "web_backend.h"

namespace pc {

namespace {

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

bool web_start(int argc, char** argv) {
  std::string folder, keys;
  bool scripted = false;
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--folder") == 0) {
      folder = argv[++i];
    } else if (i + 1 < argc && std::strcmp(argv[i], "--keys") == 0) {
      keys = argv[++i];
      scripted = true;
    } else {
      return refuse(std::string("unknown argument '") + argv[i] + "'");
    }
  }
  if (!folder.empty() && chdir(folder.c_str()) != 0)
    return refuse("cannot open the folder " + folder);
  set_exit_handler(ended);
  if (scripted) {
    std::vector<KeyScriptItem> script;
    std::string error;
    if (!parse_key_script(keys, script, error)) return refuse(error);
    start_with(make_web_script_backend(std::move(script)));
  } else {
    start_with(make_web_backend());
  }
  return true;
}

}  // namespace pc
