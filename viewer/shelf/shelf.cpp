// The shelf's packs: found by one directory read, described one at a time.
#include "shelf.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/dos/archive_volume.h"
#include "platform/dos/dosfiles.h"
#include "viewer/catalogue/catalogue.h"

namespace {

constexpr size_t DIZ_READ = 64 * 1024;  // what is read of a folder's FILE_ID.DIZ

// Packs and folders looked into, at most, to decide that a folder opens as a shelf: a folder
// with many subfolders and no art anywhere near is not a shelf, and is not searched for long.
constexpr int SHELF_TEST_BUDGET = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int year_at(const std::string& s, size_t at) {
  int y =
      (s[at] - '0') * 1000 + (s[at + 1] - '0') * 100 + (s[at + 2] - '0') * 10 + (s[at + 3] - '0');
  return y >= 1980 && y <= 2099 ? y : 0;
}

bool four_digits(const std::string& s, size_t at) {
  if (at + 4 > s.size()) return false;
  for (size_t i = at; i < at + 4; ++i)
    if (!is_digit(s[i])) return false;
  // Not part of a longer number.
  return (at == 0 || !is_digit(s[at - 1])) && (at + 4 == s.size() || !is_digit(s[at + 4]));
}

// The year a name leads or ends with (the part before its first dot counts as its end too).
int name_year(const std::string& part) {
  if (four_digits(part, 0))
    if (int y = year_at(part, 0)) return y;
  size_t dot = part.find('.', 1);
  std::string stem = dot == std::string::npos ? part : part.substr(0, dot);
  for (const std::string& s : {part, stem})
    if (s.size() >= 4 && four_digits(s, s.size() - 4))
      if (int y = year_at(s, s.size() - 4)) return y;
  return 0;
}

bool is_folder(const std::string& path, unsigned char type) {
  if (type == DT_DIR) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path, unsigned char type) {
  if (type == DT_REG) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads at most `limit` bytes of the file; empty when it cannot be read.
std::string read_head(const std::string& path, size_t limit) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    out.resize(limit);
    size_t got = 0;
    while (got < limit) {
      ssize_t n = read(fd, out.data() + got, limit - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    out.resize(got);
  }
  close(fd);
  return out;
}

// The FILE_ID.DIZ of a folder, found by its name in any case.
std::string folder_diz(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    std::string upper;
    for (char c : name) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper == "FILE_ID.DIZ") {
      found = path + "/" + name;
      break;
    }
  }
  closedir(dir);
  return found.empty() ? std::string() : read_head(found, DIZ_READ);
}

bool holds_art_pack(const std::string& folder, int depth, int& budget);

// Whether one of the packs of `shelf` has art, looking `depth` folders further down; `budget`
// counts the packs opened.
bool has_art_pack(const Shelf& shelf, int depth, int& budget) {
  std::string error;
  for (const ShelfPack& pack : shelf.packs) {
    if (--budget < 0) return false;
    if (pack.folder) {
      if (folder_art(pack.path) > 0) return true;
      if (depth > 0 && holds_art_pack(pack.path, depth - 1, budget)) return true;
    } else {
      pc::ArchiveSummary summary;
      if (pc::summarise_archive(pack.path.c_str(), summary, error) &&
          count_art(pc::dos_names_of_files(summary.names)) > 0)
        return true;
    }
  }
  return false;
}

bool holds_art_pack(const std::string& folder, int depth, int& budget) {
  Shelf shelf;
  std::string error;
  return read_shelf(folder, folder, shelf, error) && has_art_pack(shelf, depth, budget);
}

}  // namespace

int path_year(const std::string& path) {
  size_t end = path.size();
  while (end > 0) {
    size_t slash = path.rfind('/', end - 1);
    size_t from = slash == std::string::npos ? 0 : slash + 1;
    if (int y = name_year(path.substr(from, end - from))) return y;
    if (slash == std::string::npos) break;
    end = slash;
  }
  return 0;
}

std::string diz_first_line(const std::string& diz) {
  size_t from = 0;
  while (from < diz.size()) {
    size_t end = diz.find_first_of("\r\n", from);
    if (end == std::string::npos) end = diz.size();
    // The end-of-file mark ends the text.
    size_t eof = diz.find('\x1a', from);
    if (eof != std::string::npos && eof < end) end = eof;
    size_t first = diz.find_first_not_of(" \t", from);
    if (first != std::string::npos && first < end) {
      size_t last = diz.find_last_not_of(" \t", end - 1);
      std::string line = diz.substr(first, last + 1 - first);
      for (char& c : line)
        if (c == '\t') c = ' ';
      if (line.size() > DIZ_LINE) line.resize(DIZ_LINE);
      return line;
    }
    if (end < diz.size() && diz[end] == '\x1a') break;
    from = end + 1;
  }
  return {};
}

bool read_shelf(const std::string& folder, const std::string& title, Shelf& shelf,
                std::string& error) {
  shelf = Shelf{};
  shelf.folder = folder;
  shelf.title = title;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    error = pc::printable_name(folder) + ": cannot read the folder";
    return false;
  }
  int folder_year = path_year(title);
  while (dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name.empty() || name[0] == '.') continue;
    ShelfPack pack;
    pack.name = name;
    pack.path = folder + "/" + name;
    bool dir_entry = is_folder(pack.path, d->d_type);
    if (!dir_entry && !is_file(pack.path, d->d_type)) continue;
    // An archive by its name (or, in the page, a folder of an archive's entries).
    bool archive = pc::archive_pack_name(pack.path.c_str());
    if (!dir_entry && !archive) continue;
    pack.folder = !archive;
    pack.year = name_year(name);
    if (pack.year == 0) pack.year = folder_year;
    shelf.packs.push_back(std::move(pack));
  }
  closedir(dir);
  std::sort(shelf.packs.begin(), shelf.packs.end(),
            [](const ShelfPack& a, const ShelfPack& b) { return a.name < b.name; });
  return true;
}

long folder_art(const std::string& path) {
  int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (back < 0) return 0;
  long count = 0;
  if (chdir(path.c_str()) == 0) {
    std::vector<std::string> names;
    ffblk block;
    for (int found = findfirst("*.*", &block, FA_NORMAL); found == 0; found = findnext(&block))
      names.emplace_back(block.ff_name);
    count = count_art(names);
    if (fchdir(back) != 0) std::perror("shelf");
  }
  close(back);
  return count;
}

void describe_pack(ShelfPack& pack) {
  pack.described = true;
  std::string error;
  if (!pack.folder) {
    pc::ArchiveSummary summary;
    if (!pc::summarise_archive(pack.path.c_str(), summary, error)) {
      pack.damaged = true;
      return;
    }
    pack.art = count_art(pc::dos_names_of_files(summary.names));
    pack.diz = diz_first_line(summary.diz);
    return;
  }
  pack.art = folder_art(pack.path);
  pack.diz = diz_first_line(folder_diz(pack.path));
  if (pack.art == 0) {
    int budget = SHELF_TEST_BUDGET;
    Shelf inner;
    if (holds_art_pack(pack.path, 0, budget) && read_shelf(pack.path, pack.path, inner, error)) {
      pack.shelf = true;
      pack.packs = static_cast<long>(inner.packs.size());
    }
  }
}

std::vector<size_t> describe_some(Shelf& shelf, size_t first, size_t count) {
  std::vector<size_t> done;
  size_t n = shelf.packs.size();
  for (size_t k = 0; k < n && done.size() < count; ++k) {
    size_t i = (first + k) % n;
    if (shelf.packs[i].described) continue;
    describe_pack(shelf.packs[i]);
    ++shelf.described;
    done.push_back(i);
  }
  return done;
}

bool opens_as_shelf(const std::string& folder) {
  // The cheap look first: a folder with no folder and no archive in it (an art pack, an empty
  // folder) is no shelf, and its files are not listed twice at start-up.
  Shelf shelf;
  std::string error;
  if (!read_shelf(folder, folder, shelf, error) || shelf.packs.empty()) return false;
  if (folder_art(folder) > 0) return false;
  int budget = SHELF_TEST_BUDGET;
  return has_art_pack(shelf, 1, budget);
}
