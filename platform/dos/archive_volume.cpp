// An archive read into memory, as the volume of the DOS directory search. The reading itself is
// done by libarchive in the module oxil-archive.so (archive_reader.cpp), loaded here on demand.
#include "archive_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "modules.h"

namespace pc {

namespace {

std::vector<ArchiveFile> mounted;
bool is_mounted = false;

// A stream over bytes in memory, read-only.
struct MemoryStream {
  const std::string* bytes;
  size_t pos;
};

ssize_t memory_read(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<MemoryStream*>(cookie);
  size_t n = s->pos < s->bytes->size() ? std::min(size, s->bytes->size() - s->pos) : 0;
  std::memcpy(buf, s->bytes->data() + s->pos, n);
  s->pos += n;
  return static_cast<ssize_t>(n);
}

int memory_seek(void* cookie, off64_t* offset, int whence) {
  auto* s = static_cast<MemoryStream*>(cookie);
  off64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<off64_t>(s->pos)
                                      : static_cast<off64_t>(s->bytes->size());
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  off64_t target = base + *offset;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  s->pos = static_cast<size_t>(target);
  *offset = target;
  return 0;
}

int memory_close(void* cookie) {
  delete static_cast<MemoryStream*>(cookie);
  return 0;
}

}  // namespace

std::string printable_name(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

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
  std::vector<ArchiveFile> files;
  bool ok = false;
  void* entry = load_module_entry("oxil-archive.so", "oxil_archive_module", error, true);
  const ArchiveModule* reader =
      entry ? reinterpret_cast<const ArchiveModule* (*)()>(entry)() : nullptr;
  if (entry && (!reader || reader->version != ARCHIVE_MODULE_VERSION))
    error = "oxil-archive.so is from another version";
  else if (reader)
    ok = reader->read(fd, files, error);
  if (zone)
    setenv("TZ", saved_zone.c_str(), 1);
  else
    unsetenv("TZ");
  close(fd);
  if (!ok) {
    error = printable_name(path) + ": " + error;
    return false;
  }
  mounted = std::move(files);
  is_mounted = true;
  return true;
}

void unmount_archive() {
  mounted.clear();
  mounted.shrink_to_fit();
  is_mounted = false;
}

const std::vector<ArchiveFile>* archive_files() { return is_mounted ? &mounted : nullptr; }

FILE* open_archive_file(size_t index) {
  if (!is_mounted || index >= mounted.size()) {
    errno = ENOENT;
    return nullptr;
  }
  if (!mounted[index].readable) {
    errno = EIO;
    return nullptr;
  }
  auto* s = new MemoryStream{&mounted[index].bytes, 0};
  FILE* f = fopencookie(s, "rb", {memory_read, nullptr, memory_seek, memory_close});
  if (!f) delete s;
  return f;
}

}  // namespace pc
