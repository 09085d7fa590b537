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

bool mount_archive(const char* path, std::string& error) {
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
  ArchiveReading reading;
  bool ok = false;
  void* entry = load_module_entry("oxil-archive.so", "oxil_archive_module", error, true);
  const ArchiveModule* reader =
      entry ? reinterpret_cast<const ArchiveModule* (*)()>(entry)() : nullptr;
  if (entry && (!reader || reader->version != ARCHIVE_MODULE_VERSION))
    error = "oxil-archive.so is from another version";
  else if (reader)
    ok = reader->read(fd, reading, error);
  if (zone)
    setenv("TZ", saved_zone.c_str(), 1);
  else
    unsetenv("TZ");
  close(fd);
  if (!ok) {
    error = printable_name(path) + ": " + error;
    return false;
  }
  mount_archive_files(std::move(reading.files));
  return true;
}

}  // namespace pc
