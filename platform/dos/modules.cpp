// Finding and loading the optional parts' modules.
#include "modules.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace pc {

namespace {

bool modules_allowed = true;

std::string running_program() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  return std::string(path, static_cast<size_t>(n));
}

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::string module_dir(const char* file) {
  // Installed, the modules are in <prefix>/MODULE_SUBDIR beside <prefix>/bin. In the build tree
  // they are in the same folder under the build root, which is one or more levels above the
  // program (viewer/viewer, tests/window/window_tests). The first ancestor that holds the module
  // wins; an installed program finds it at the first step.
  std::string folder = folder_of(running_program());
  std::string first;
  for (int up = 0; up < 3; ++up) {
    folder = folder_of(folder);
    std::string candidate = folder + "/" MODULE_SUBDIR;
    if (first.empty()) first = candidate;
    if (access((candidate + "/" + file).c_str(), F_OK) == 0) return candidate;
  }
  return first;
}

void set_modules_allowed(bool allowed) { modules_allowed = allowed; }

void* load_module_entry(const char* file, const char* entry, std::string& error,
                        bool headless_too) {
  if (!modules_allowed && !headless_too) {
    error = std::string(file) + ": not loaded in a headless run";
    return nullptr;
  }
  std::string path = module_dir(file) + "/" + file;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = why ? why : path + ": cannot be loaded";
    return nullptr;
  }
  void* symbol = dlsym(handle, entry);
  if (!symbol) {
    error = path + ": no " + entry + " in it";
    return nullptr;
  }
  return symbol;
}

}  // namespace pc
