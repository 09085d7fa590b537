// The DOS view of the current directory: 8.3 names, aliases, wildcards, opening by DOS name.
#include "dosfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Entry {
  std::string real;       // the host's name
  std::string dos;        // its DOS name
  bool ordinary = false;  // an ordinary, visible file (attribute 0)
};

// Characters that a DOS 8.3 name may hold (besides letters and digits); all print as
// themselves, so an alias is always safe to show.
bool dos_char(unsigned char c) {
  if (std::isupper(c) || std::isdigit(c)) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// The name in upper case if it is a valid 8.3 name, else "".
std::string clean_name(const std::string& real) {
  std::string up;
  for (unsigned char c : real) up += static_cast<char>(std::toupper(c));
  size_t dot = up.find('.');
  std::string base = up.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : up.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return "";
  if (dot != std::string::npos && ext.empty()) return "";
  for (unsigned char c : base)
    if (!dos_char(c)) return "";
  for (unsigned char c : ext)
    if (!dos_char(c)) return "";
  return up;
}

// The parts an alias is built from: up to `base_len` safe characters of the name before its
// last dot, and up to 3 of the part after it. Spaces and dots are left out, other characters
// that DOS does not allow become '_'.
void alias_parts(const std::string& real, std::string& base, std::string& ext) {
  size_t dot = real.rfind('.');
  if (dot == 0) dot = std::string::npos;
  auto convert = [](const std::string& s, size_t max) {
    std::string out;
    for (unsigned char c : s) {
      if (out.size() >= max) break;
      if (c == ' ' || c == '.') continue;
      unsigned char u = static_cast<unsigned char>(std::toupper(c));
      out += dos_char(u) ? static_cast<char>(u) : '_';
    }
    return out;
  };
  base = convert(real.substr(0, dot), 8);
  ext = dot == std::string::npos ? "" : convert(real.substr(dot + 1), 3);
  if (base.empty()) base.push_back('_');
}

std::vector<Entry> read_directory() {
  std::vector<Entry> entries;
  DIR* dir = opendir(".");
  if (!dir) return entries;
  while (dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    Entry e;
    e.real = name;
    // Ordinary files are known from the directory entry itself; links (and file systems that
    // do not say) need a stat, which follows links: a link to an ordinary file counts as one,
    // a broken or looping link does not.
    if (name[0] != '.') {
      if (d->d_type == DT_REG) {
        e.ordinary = true;
      } else if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
        struct stat st {};
        e.ordinary = stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
      }
    }
    entries.push_back(std::move(e));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.real < b.real; });

  // Valid 8.3 names keep their own (upper-case) name, first come first served in byte order;
  // every other name gets the first free NAME~N.EXT alias.
  std::set<std::string> taken;
  std::vector<size_t> need_alias;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string c = clean_name(entries[i].real);
    if (!c.empty() && taken.insert(c).second)
      entries[i].dos = c;
    else
      need_alias.push_back(i);
  }
  // Where the numbering of each alias stem got to, so that many names sharing a stem do not
  // try every number again.
  std::unordered_map<std::string, int> next_number;
  for (size_t i : need_alias) {
    std::string base, ext;
    alias_parts(entries[i].real, base, ext);
    int& first = next_number[base + "." + ext];
    for (int n = first + 1; n < 1000000; ++n) {
      first = n;
      // Not "~" + std::to_string(n): GCC 12 takes that for an overlapping copy once inlined
      // (a false -Wrestrict), as it does the assignment of a literal to `base` above.
      std::string tail = std::to_string(n);
      tail.insert(0, 1, '~');
      std::string name = base.substr(0, 8 - std::min<size_t>(8, tail.size())) + tail;
      if (!ext.empty()) name += "." + ext;
      if (taken.insert(name).second) {
        entries[i].dos = name;
        break;
      }
    }
  }
  return entries;
}

// A mask or name in the 11-character form of a DOS directory entry: 8 characters of name, 3 of
// extension, blank-padded; '*' fills the rest of its part with '?'.
std::string fcb_form(const std::string& s) {
  std::string out(11, ' ');
  size_t dot = s.find('.');
  std::string base = s.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : s.substr(dot + 1);
  auto fill = [&out](const std::string& part, size_t start, size_t len) {
    for (size_t i = 0, o = 0; i < part.size() && o < len; ++i) {
      if (part[i] == '*') {
        for (; o < len; ++o) out[start + o] = '?';
        return;
      }
      out[start + o++] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[i])));
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return out;
}

bool mask_matches(const std::string& mask_fcb, const std::string& name) {
  std::string n = fcb_form(name);
  for (int i = 0; i < 11; ++i)
    if (mask_fcb[i] != '?' && mask_fcb[i] != n[i]) return false;
  return true;
}

// Searches in progress. A block refers to its search by number; only the latest few are kept,
// which is more than a DOS program ever interleaves.
struct Search {
  unsigned id = 0;
  std::vector<Entry> found;
};
constexpr int KEPT_SEARCHES = 8;
Search searches[KEPT_SEARCHES];
unsigned next_id = 1;

// The directory as the last search saw it, with an index by DOS name, so that opening the files
// just found neither reads the directory again nor walks the whole listing for each of them.
std::vector<Entry> last_listing;
std::unordered_map<std::string, size_t> last_index;

void remember_listing(std::vector<Entry> listing) {
  last_listing = std::move(listing);
  last_index.clear();
  for (size_t i = 0; i < last_listing.size(); ++i) last_index.emplace(last_listing[i].dos, i);
}

void fill_block(ffblk* block, unsigned id, unsigned pos, const Entry& e) {
  std::memset(block, 0, sizeof *block);
  std::memcpy(block->ff_reserved, &id, sizeof id);
  std::memcpy(block->ff_reserved + sizeof id, &pos, sizeof pos);
  block->ff_attrib = 0x20;  // archive, as DOS reports an ordinary file
  std::snprintf(block->ff_name, sizeof block->ff_name, "%s", e.dos.c_str());
}

const Entry* find_dos_name(const std::string& upper) {
  auto it = last_index.find(upper);
  return it == last_index.end() ? nullptr : &last_listing[it->second];
}

}  // namespace

int findfirst(const char* mask, ffblk* block, int attrib) {
  std::memset(block, 0, sizeof *block);
  remember_listing(read_directory());
  std::string m = mask ? mask : "";
  if (m.empty() || m.size() > 64) return -1;
  // Anything with a path or drive names another directory, which this search never reads.
  if (m.find_first_of("/\\:") != std::string::npos) return -1;
  std::string fcb = fcb_form(m);
  Search& s = searches[next_id % KEPT_SEARCHES];
  s.id = next_id++;
  s.found.clear();
  for (const Entry& e : last_listing) {
    if (!e.ordinary && attrib == FA_NORMAL) continue;
    if (!e.ordinary) continue;  // only ordinary files are ever offered
    if (mask_matches(fcb, e.dos)) s.found.push_back(e);
  }
  if (s.found.empty()) return -1;
  fill_block(block, s.id, 0, s.found[0]);
  return 0;
}

int findnext(ffblk* block) {
  unsigned id = 0, pos = 0;
  std::memcpy(&id, block->ff_reserved, sizeof id);
  std::memcpy(&pos, block->ff_reserved + sizeof id, sizeof pos);
  Search& s = searches[id % KEPT_SEARCHES];
  if (id == 0 || s.id != id || pos + 1 >= s.found.size()) return -1;
  fill_block(block, id, pos + 1, s.found[pos + 1]);
  return 0;
}

FILE* dos_fopen(const char* name, const char* mode) {
  if (!name || !mode || (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0)) {
    errno = EINVAL;
    return nullptr;
  }
  std::string upper;
  for (const char* p = name; *p; ++p)
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  const Entry* e = find_dos_name(upper);
  bool fresh = !e;
  if (!e) {
    remember_listing(read_directory());
    e = find_dos_name(upper);
  }
  if (!e || !e->ordinary) {
    errno = ENOENT;
    return nullptr;
  }
  // O_NONBLOCK: a FIFO put in the file's place since the search must not block the open.
  int fd = open(e->real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && !fresh) {
    // The listing of the last search is stale (the file was renamed or removed since): look
    // again before giving up.
    remember_listing(read_directory());
    e = find_dos_name(upper);
    if (!e || !e->ordinary) {
      errno = ENOENT;
      return nullptr;
    }
    fd = open(e->real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = ENOENT;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

namespace pc {
bool dos_name_of(const char* real_name, char out[13]) {
  out[0] = 0;
  for (const Entry& e : read_directory())
    if (e.real == real_name) {
      std::snprintf(out, 13, "%s", e.dos.c_str());
      return true;
    }
  return false;
}
}  // namespace pc
