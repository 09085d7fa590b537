// The volume in the web page. The page unzips a pack itself (fflate, in web/oxil.js) and hands
// its entries over as they are, in a folder of the in-memory file system: `paths` holds the
// path of each entry in the pack, each ended by a NUL, and the file named by its number (0,
// 1, ...) its bytes. They become the volume by the same rules as an archive on the desktop
// (archive_rules.h): names, aliases, order and bounds. A dropped folder comes the same way.
// The entries stay in that folder while the volume is mounted: a file opened is read from its
// entry.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive_volume.h"

namespace pc {

namespace {

// Reads the whole small file at `path`; false when it cannot be read.
bool read_list(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.append(block, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The paths of the entries staged in `dir`, in the order of their numbers.
bool read_paths(const std::string& dir, std::vector<std::string>& out, std::string& error) {
  std::string paths;
  if (!read_list(dir + "/paths", paths)) {
    error = printable_name(dir) + ": not a folder of unpacked entries";
    return false;
  }
  size_t start = 0;
  while (start < paths.size()) {
    size_t end = paths.find('\0', start);
    if (end == std::string::npos) end = paths.size();
    out.push_back(paths.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// The file the page staged entry `index` of `dir` in.
std::string staged_entry(const std::string& dir, size_t index) {
  std::string path = dir;
  path.append("/").append(std::to_string(index));
  return path;
}

// The folder of the mounted entries.
std::string mounted_dir;

}  // namespace

bool archive_pack_name(const char* path) {
  if (!path || !*path) return false;
  std::string list = path;
  list.append("/paths");
  struct stat st {};
  return stat(list.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool summarise_archive(const char* folder, ArchiveSummary& summary, std::string& error) {
  summary = ArchiveSummary{};
  const std::string dir = folder;
  std::vector<std::string> paths;
  if (!read_paths(dir, paths, error)) return false;
  ArchiveReading reading;
  int diz_at = -1;
  for (size_t index = 0; index < paths.size(); ++index) {
    if (!count_member(reading, error)) {
      summary = ArchiveSummary{};
      return false;
    }
    ArchiveFile file;
    if (!archive_entry_file(paths[index].c_str(), file)) continue;
    summary.names.push_back(file.name);
    int depth = diz_depth(paths[index]);
    if (depth < 0 || (diz_at >= 0 && depth >= diz_at)) continue;
    FILE* f = std::fopen(staged_entry(dir, index).c_str(), "rb");
    if (!f) continue;
    std::string diz(ARCHIVE_DIZ_BYTES, '\0');
    diz.resize(std::fread(diz.data(), 1, diz.size(), f));
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) continue;
    summary.diz = std::move(diz);
    diz_at = depth;
  }
  return true;
}

bool mount_archive(const char* folder, std::string& error) {
  const std::string dir = folder;
  std::vector<std::string> paths;
  if (!read_paths(dir, paths, error)) return false;
  ArchiveReading reading;
  Collector bytes(0);
  for (size_t index = 0; index < paths.size(); ++index) {
    if (!count_member(reading, error)) return false;
    ArchiveFile file;
    if (!archive_entry_file(paths[index].c_str(), file)) continue;
    file.member = index;
    // The entry stays where the page put it, to be read again when the file is opened.
    FILE* f = std::fopen(staged_entry(dir, index).c_str(), "rb");
    file.readable = f != nullptr;
    bool counted = true;
    bytes.head.clear();
    bytes.tail.clear();
    bytes.length = 0;
    if (f) {
      static char block[65536];
      size_t n;
      while (counted && (n = std::fread(block, 1, sizeof block, f)) > 0) {
        bytes.add(block, n);
        counted = count_expanded(reading, n, error);
      }
      file.readable = !std::ferror(f);
      std::fclose(f);
    }
    if (!counted) return false;
    if (file.readable) {
      file.size = bytes.stream_size();
      file.bytes = bytes.kept_tail();
    }
    if (!keep_archive_file(reading, std::move(file), error)) return false;
  }
  mounted_dir = dir;
  mount_archive_files(std::move(reading.files));
  return true;
}

bool load_archive_file(const ArchiveFile& file, std::string& bytes) {
  if (mounted_dir.empty()) return false;
  FILE* f = std::fopen(staged_entry(mounted_dir, file.member).c_str(), "rb");
  if (!f) return false;
  // The head up to the kept tail, which is there already.
  size_t want = file.size - file.bytes.size();
  bytes.assign(want, '\0');
  bool ok = std::fread(bytes.data(), 1, want, f) == want;
  std::fclose(f);
  if (!ok) return false;
  bytes.append(file.bytes);
  return true;
}

void release_archive_source() { mounted_dir.clear(); }

}  // namespace pc
