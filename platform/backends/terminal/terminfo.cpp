// Reading one capability from the compiled terminfo database (term(5)), without ncurses.
#include "terminfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pc::term {

namespace {

constexpr int CURSOR_ADDRESS = 10;  // cup: its index among the standard string capabilities
constexpr size_t MAX_ENTRY_BYTES = 32768;

enum class Cup { Unknown, Present, Absent };

int16_t le16(const unsigned char* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// The entry's bytes: header (magic, then the sizes of names, booleans, numbers, strings and
// the string table), names, booleans, a pad byte to an even offset, numbers (2 bytes each, or
// 4 in the 32-bit format of magic 01036), then the string offsets.
Cup cup_in(const std::vector<unsigned char>& e) {
  if (e.size() < 12) return Cup::Unknown;
  int magic = le16(&e[0]);
  size_t number_size = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
  if (number_size == 0) return Cup::Unknown;
  int names = le16(&e[2]), booleans = le16(&e[4]), numbers = le16(&e[6]), strings = le16(&e[8]);
  if (names < 0 || booleans < 0 || numbers < 0 || strings < 0) return Cup::Unknown;
  size_t at = 12 + static_cast<size_t>(names) + static_cast<size_t>(booleans);
  at += at % 2;
  at += static_cast<size_t>(numbers) * number_size;
  if (strings <= CURSOR_ADDRESS) return Cup::Absent;
  size_t cup = at + 2 * CURSOR_ADDRESS;
  if (cup + 2 > e.size()) return Cup::Unknown;
  return le16(&e[cup]) >= 0 ? Cup::Present : Cup::Absent;
}

bool read_entry(const std::string& path, std::vector<unsigned char>& out) {
  FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return false;
  out.resize(MAX_ENTRY_BYTES);
  size_t n = std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  out.resize(n);
  return n > 0;
}

// The first entry of that name in the folders ncurses searches.
Cup lookup(const std::string& name) {
  std::vector<std::string> folders;
  auto add = [&folders](const char* dir) {
    if (dir && *dir) folders.emplace_back(dir);
  };
  add(std::getenv("TERMINFO"));
  if (const char* home = std::getenv("HOME"); home && *home)
    folders.push_back(std::string(home) + "/.terminfo");
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs && *dirs) {
    std::string list = dirs;
    size_t from = 0;
    for (;;) {
      size_t colon = list.find(':', from);
      std::string dir = list.substr(from, colon == std::string::npos ? colon : colon - from);
      if (dir.empty())
        folders.insert(folders.end(), system.begin(), system.end());
      else
        folders.push_back(dir);
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
  } else {
    folders.insert(folders.end(), system.begin(), system.end());
  }
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  std::vector<unsigned char> entry;
  for (const std::string& dir : folders)
    for (const std::string& sub : {std::string(1, name[0]), std::string(hex)})
      if (read_entry(dir + "/" + sub + "/" + name, entry)) return cup_in(entry);
  return Cup::Unknown;
}

}  // namespace

bool terminal_places_cursor(const char* term) {
  if (!term || !*term) return true;
  std::string name = term;
  if (name == "dumb") return false;
  // Only a plain name is looked up: never a path.
  if (name.find('/') != std::string::npos || name[0] == '.' || name.size() > 128) return true;
  return lookup(name) != Cup::Absent;
}

}  // namespace pc::term
