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

std::string module_dir() {
  std::string program = running_program();
#ifdef BUILD_MODULE_DIR
  // A program of the build tree (the programs, the tests, the tools, at any depth) uses the
  // modules built beside it; an installed one never looks there.
  const std::string build_root = BUILD_ROOT_DIR "/";
  if (program.compare(0, build_root.size(), build_root) == 0) return BUILD_MODULE_DIR;
#endif
  return folder_of(folder_of(program)) + "/lib/oxil";
}

void set_modules_allowed(bool allowed) { modules_allowed = allowed; }

void* load_module_entry(const char* file, const char* entry, std::string& error) {
  if (!modules_allowed) {
    error = std::string(file) + ": not loaded in a headless run";
    return nullptr;
  }
  std::string path = module_dir() + "/" + file;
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
