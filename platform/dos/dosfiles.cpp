// The DOS view of the volume (the current directory, or an archive in memory): 8.3 names,
// aliases, wildcards, opening by DOS name.
#include "dosfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive_volume.h"

namespace {

struct Entry {
  std::string real;       // the host's name
  std::string dos;        // its DOS name
  bool ordinary = false;  // an ordinary, visible file (attribute 0)
  long archived = -1;     // its index among the files of a mounted archive, or -1
  std::string path;       // in an archive: its whole path, which orders equal names
};

// Upper case as DOS makes it, in any locale: ASCII letters only.
unsigned char dos_upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Characters that a DOS 8.3 name may hold (besides letters and digits); all print as
// themselves, so an alias is always safe to show.
bool dos_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// The name in upper case if it is a valid 8.3 name, else "".
std::string clean_name(const std::string& real) {
  std::string up;
  for (unsigned char c : real) up += static_cast<char>(dos_upper(c));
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
      unsigned char u = dos_upper(c);
      out += dos_char(u) ? static_cast<char>(u) : '_';
    }
    return out;
  };
  base = convert(real.substr(0, dot), 8);
  ext = dot == std::string::npos ? "" : convert(real.substr(dot + 1), 3);
  if (base.empty()) base.push_back('_');
}

void assign_dos_names(std::vector<Entry>& entries);

// The files of a mounted archive, as the entries of one directory: every file under the last
// part of its path, visible unless that starts with a dot.
std::vector<Entry> archive_entries(const std::vector<pc::ArchiveFile>& files) {
  std::vector<Entry> entries;
  entries.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    Entry e;
    e.real = files[i].name;
    e.ordinary = files[i].name[0] != '.';
    e.archived = static_cast<long>(i);
    e.path = files[i].path;
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<Entry> read_directory() {
  std::vector<Entry> entries;
  if (const auto* files = pc::archive_files()) {
    entries = archive_entries(*files);
    // A name found in two folders of the archive: the first in path order comes first.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.real != b.real ? a.real < b.real : a.path < b.path;
    });
    assign_dos_names(entries);
    return entries;
  }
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
  assign_dos_names(entries);
  return entries;
}

// Gives each entry, in the order given, its DOS name.
void assign_dos_names(std::vector<Entry>& entries) {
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
  // Where the numbering of each alias prefix (the part before the ~ and the count of digits
  // after it, with the extension) got to. Stems that share a prefix ("PACK0000", "PACK0001"
  // both give PACK00~1) share its numbers; every number up to this one is taken, so a stem
  // that comes to the prefix later goes straight past them (thousands of similar names would
  // otherwise try each number again, stem after stem). The aliases are the same either way.
  std::unordered_map<std::string, int> prefix_number;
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
      std::string prefix = base.substr(0, 8 - std::min<size_t>(8, tail.size()));
      std::string key = prefix;
      key += '.';
      key += ext;
      key += '#';
      key += std::to_string(tail.size());
      int& reached = prefix_number[key];
      if (n <= reached) {
        n = reached;  // the loop goes on from the next number
        continue;
      }
      reached = n;
      std::string name = prefix + tail;
      if (!ext.empty()) name += "." + ext;
      if (taken.insert(name).second) {
        entries[i].dos = name;
        break;
      }
    }
  }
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
      out[start + o++] = static_cast<char>(dos_upper(static_cast<unsigned char>(part[i])));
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
unsigned last_generation = 0;  // the volume the listing was made of

void remember_listing(std::vector<Entry> listing) {
  last_listing = std::move(listing);
  last_generation = pc::volume_generation();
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
  // A listing of another volume (an archive mounted or dropped since) names nothing here.
  if (last_generation != pc::volume_generation()) return nullptr;
  auto it = last_index.find(upper);
  return it == last_index.end() ? nullptr : &last_listing[it->second];
}

// An ordinary file opened for reading, as a descriptor. Opened without waiting, so that a
// FIFO or device put in the file's place since the search neither blocks the open nor is
// read: anything but a regular file is refused (errno ENOENT, as for a missing file).
int open_ordinary(const char* real, off_t& size) {
  int fd = open(real, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = ENOENT;
    return -1;
  }
  size = st.st_size;
  return fd;
}

// A stream over an ordinary file that reads with pread at the position it keeps itself and
// knows the size from the open: opening, reading the last bytes and closing a file cost four
// system calls (open, fstat, pread, close), with no lseek, fcntl or second fstat from stdio.
struct FileStream {
  int fd;
  off_t size, pos;
};

ssize_t file_read(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<FileStream*>(cookie);
  for (;;) {
    ssize_t n = pread(s->fd, buf, size, s->pos);
    if (n >= 0) {
      s->pos += n;
      return n;
    }
    if (errno == EINTR) continue;
    // A regular file never makes a read wait, but a file system may still report that it
    // would have to: from then on the descriptor waits.
    if (errno != EAGAIN) return -1;
    int flags = fcntl(s->fd, F_GETFL);
    if (flags < 0 || !(flags & O_NONBLOCK) || fcntl(s->fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
      return -1;
  }
}

int file_seek(void* cookie, off64_t* offset, int whence) {
  auto* s = static_cast<FileStream*>(cookie);
  off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->pos : s->size;
  if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || base + *offset < 0) {
    errno = EINVAL;
    return -1;
  }
  s->pos = base + *offset;
  *offset = s->pos;
  return 0;
}

int file_close(void* cookie) {
  auto* s = static_cast<FileStream*>(cookie);
  int r = close(s->fd);
  delete s;
  return r;
}

FILE* file_stream(int fd, off_t size) {
  auto* s = new FileStream{fd, size, 0};
  FILE* f = fopencookie(s, "rb", {file_read, nullptr, file_seek, file_close});
  if (!f) {
    close(fd);
    delete s;
  }
  return f;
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
    upper += static_cast<char>(dos_upper(static_cast<unsigned char>(*p)));
  // The listing of the last search may be stale in either direction: a name it does not have,
  // or has as something other than an ordinary file, is looked up again.
  const Entry* e = find_dos_name(upper);
  bool fresh = !e || !e->ordinary;
  if (fresh) {
    remember_listing(read_directory());
    e = find_dos_name(upper);
  }
  if (!e || !e->ordinary) {
    errno = ENOENT;
    return nullptr;
  }
  if (e->archived >= 0) return pc::open_archive_file(static_cast<size_t>(e->archived));
  off_t size = 0;
  int fd = open_ordinary(e->real.c_str(), size);
  if (fd < 0 && !fresh) {
    // The listing of the last search is stale (the file was renamed or removed since): look
    // again before giving up.
    remember_listing(read_directory());
    e = find_dos_name(upper);
    if (!e || !e->ordinary) {
      errno = ENOENT;
      return nullptr;
    }
    fd = open_ordinary(e->real.c_str(), size);
  }
  if (fd < 0) return nullptr;
  return file_stream(fd, size);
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

std::vector<std::string> dos_names_of_files(const std::vector<std::string>& real_names) {
  std::vector<Entry> entries;
  entries.reserve(real_names.size());
  for (const std::string& name : real_names) {
    if (name.empty()) continue;
    Entry e;
    e.real = name;
    e.ordinary = name[0] != '.';
    entries.push_back(std::move(e));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.real < b.real; });
  assign_dos_names(entries);
  std::vector<std::string> out;
  for (const Entry& e : entries)
    if (e.ordinary) out.push_back(e.dos);
  return out;
}

bool dos_mask_matches(const char* mask, const char* dos_name) {
  std::string m = mask ? mask : "";
  if (m.empty() || m.size() > 64 || m.find_first_of("/\\:") != std::string::npos) return false;
  return mask_matches(fcb_form(m), dos_name ? dos_name : "");
}
}  // namespace pc
