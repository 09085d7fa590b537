// Opening an archive file as the volume on the desktop. The reading itself is done by
// libarchive in the module oxil-archive.so (archive_reader.cpp), loaded here on demand.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "archive_volume.h"
#include "modules.h"

namespace pc {

namespace {

// Opens the archive file at `path` and hands its descriptor to `use` with the reader module;
// false with a one-line reason (naming the path) when the file or the module cannot be had or
// `use` fails.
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
  // Readers turn the local times of entries into times with the C library, which would read
  // the time zone files for each entry. The times are not used: a fixed zone while reading
  // keeps every file but the archive unopened.
  const char* zone = std::getenv("TZ");
  std::string saved_zone = zone ? zone : "";
  setenv("TZ", "UTC0", 1);
  bool ok = false;
  void* entry = load_module_entry("oxil-archive.so", "oxil_archive_module", error, true);
  const ArchiveModule* reader =
      entry ? reinterpret_cast<const ArchiveModule* (*)()>(entry)() : nullptr;
  if (entry && (!reader || reader->version != ARCHIVE_MODULE_VERSION))
    error = "oxil-archive.so is from another version";
  else if (reader)
    ok = use(*reader, fd);
  if (zone)
    setenv("TZ", saved_zone.c_str(), 1);
  else
    unsetenv("TZ");
  close(fd);
  if (!ok) {
    std::string reason = printable_name(path);
    reason.append(": ").append(error);
    error = std::move(reason);
  }
  return ok;
}

bool ends_with_any_case(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

bool mount_archive(const char* path, std::string& error) {
  ArchiveReading reading;
  bool ok = with_archive(path, error, [&](const ArchiveModule& reader, int fd) {
    return reader.read(fd, reading, error);
  });
  if (ok) mount_archive_files(std::move(reading.files));
  return ok;
}

bool summarise_archive(const char* path, ArchiveSummary& summary, std::string& error) {
  summary = ArchiveSummary{};
  bool ok = with_archive(path, error, [&](const ArchiveModule& reader, int fd) {
    return reader.summarise(fd, summary, error);
  });
  if (!ok) summary = ArchiveSummary{};
  return ok;
}

bool archive_pack_name(const char* path) {
  if (!path) return false;
  // The suffixes of the formats and compressions the module reads (archive_reader.cpp).
  static const char* const suffixes[] = {
      ".zip",   ".7z",     ".rar",     ".lha",    ".lzh",      ".tar",    ".tgz",     ".tbz",
      ".tbz2",  ".txz",    ".tlz",     ".tzst",   ".taz",      ".cab",    ".iso",     ".cpio",
      ".xar",   ".tar.gz", ".tar.bz2", ".tar.xz", ".tar.lzma", ".tar.lz", ".tar.zst", ".tar.lz4",
      ".tar.z", ".cbz",    ".cbr",     ".cb7",    ".cbt"};
  std::string s = path;
  // The last part of the path: a folder named "x.zip/" is not an archive by its name.
  if (s.empty() || s.back() == '/') return false;
  size_t slash = s.rfind('/');
  if (slash != std::string::npos) s.erase(0, slash + 1);
  for (const char* suffix : suffixes)
    if (s.size() > std::strlen(suffix) && ends_with_any_case(s, suffix)) return true;
  return false;
}

}  // namespace pc
