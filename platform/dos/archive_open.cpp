// Opening an archive file as the volume on the desktop. The reading itself is done by
// libarchive in the module oxil-archive.so (archive_reader.cpp), loaded here on demand.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "archive_volume.h"
#include "modules.h"

namespace pc {

namespace {

// Opens the archive file at `path` and hands its descriptor to `use` with the reader module;
// false with a one-line reason (naming the path) when the file or the module cannot be had or
// `use` fails.
// The archive file of the mounted volume, kept open to read its files again when they are
// opened (a rename or removal of the file since does not change what is read), and the module.
int mounted_fd = -1;
const ArchiveModule* mounted_reader = nullptr;

// The reader module, or nullptr with the reason.
const ArchiveModule* reader_module(std::string& error) {
  void* entry = load_module_entry("oxil-archive.so", "oxil_archive_module", error, true);
  const ArchiveModule* reader =
      entry ? reinterpret_cast<const ArchiveModule* (*)()>(entry)() : nullptr;
  if (entry && (!reader || reader->version != ARCHIVE_MODULE_VERSION)) {
    error = "oxil-archive.so is from another version";
    return nullptr;
  }
  return reader;
}

// Runs `use` with the time zone fixed. Readers turn the local times of entries into times with
// the C library, which would read the time zone files for each entry. The times are not used: a
// fixed zone while reading keeps every file but the archive unopened.
template <typename Use>
bool in_fixed_zone(Use use) {
  const char* zone = std::getenv("TZ");
  std::string saved_zone = zone ? zone : "";
  setenv("TZ", "UTC0", 1);
  bool ok = use();
  if (zone)
    setenv("TZ", saved_zone.c_str(), 1);
  else
    unsetenv("TZ");
  return ok;
}

// `use` is given the module and the descriptor, which it may keep (setting it to -1).
template <typename Use>
bool with_archive(const char* path, std::string& error, Use use) {
  // Opened without waiting, so that a FIFO given as PATH cannot block; only a regular file is
  // read as an archive.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = printable_name(path) + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    error = printable_name(path) + ": not a folder or an archive that can be read";
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const ArchiveModule* reader = reader_module(error);
  bool ok = reader && in_fixed_zone([&] { return use(*reader, fd); });
  if (fd >= 0) close(fd);
  if (!ok) {
    std::string reason = printable_name(path);
    reason.append(": ").append(error);
    error = std::move(reason);
  }
  return ok;
}

}  // namespace

bool mount_archive(const char* path, std::string& error) {
  ArchiveReading reading;
  int kept_fd = -1;
  const ArchiveModule* kept_reader = nullptr;
  bool ok = with_archive(path, error, [&](const ArchiveModule& reader, int& fd) {
    if (!reader.read(fd, reading, error)) return false;
    kept_fd = fd;
    kept_reader = &reader;
    fd = -1;
    return true;
  });
  if (!ok) return false;
  release_archive_source();
  mounted_fd = kept_fd;
  mounted_reader = kept_reader;
  std::string note;
  if (!reading.note.empty()) {
    note = path;
    note.append(": ").append(reading.note);
    note = printable_name(note);
  }
  mount_archive_files(std::move(reading.files), std::move(note));
  return true;
}

bool load_archive_file(const ArchiveFile& file, std::string& bytes) {
  if (mounted_fd < 0 || !mounted_reader) return false;
  std::string error;
  return in_fixed_zone([&] { return mounted_reader->read_file(mounted_fd, file, bytes, error); });
}

void release_archive_source() {
  if (mounted_fd >= 0) close(mounted_fd);
  mounted_fd = -1;
  mounted_reader = nullptr;
}

bool summarise_archive(const char* path, ArchiveSummary& summary, std::string& error) {
  summary = ArchiveSummary{};
  bool ok = with_archive(path, error, [&](const ArchiveModule& reader, int& fd) {
    return reader.summarise(fd, summary, error);
  });
  if (!ok) summary = ArchiveSummary{};
  return ok;
}

bool archive_pack_name(const char* path) {
  if (!path) return false;
  // The suffixes of the formats and compressions the module reads (archive_reader.cpp).
  static constexpr std::string_view suffixes[] = {
      ".zip",   ".7z",     ".rar",     ".lha",    ".lzh",      ".tar",    ".tgz",     ".tbz",
      ".tbz2",  ".txz",    ".tlz",     ".tzst",   ".taz",      ".cab",    ".iso",     ".cpio",
      ".xar",   ".tar.gz", ".tar.bz2", ".tar.xz", ".tar.lzma", ".tar.lz", ".tar.zst", ".tar.lz4",
      ".tar.z", ".cbz",    ".cbr",     ".cb7",    ".cbt"};
  static constexpr size_t longest = 9;  // ".tar.lzma"
  std::string_view s = path;
  // The last part of the path: a folder named "x.zip/" is not an archive by its name.
  if (s.empty() || s.back() == '/') return false;
  size_t slash = s.rfind('/');
  if (slash != std::string_view::npos) s.remove_prefix(slash + 1);
  // Only the end of the name is compared, in lower case: the shelf asks this of every name of
  // a folder, at start-up too.
  char end[longest];
  size_t n = std::min(s.size(), longest);
  for (size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    end[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string_view tail(end, n);
  if (tail.find('.') == std::string_view::npos) return false;
  for (std::string_view suffix : suffixes)
    if (s.size() > suffix.size() && tail.back() == suffix.back() && tail.ends_with(suffix))
      return true;
  return false;
}

}  // namespace pc
