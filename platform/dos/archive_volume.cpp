// An archive read into memory, as the volume of the DOS directory search: its files, opened as
// streams over their bytes.
#include "archive_volume.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace pc {

namespace {

std::vector<ArchiveFile> mounted;
bool is_mounted = false;
unsigned generation = 1;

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

void mount_archive_files(std::vector<ArchiveFile> files) {
  mounted = std::move(files);
  is_mounted = true;
  ++generation;
}

void unmount_archive() {
  if (!is_mounted) return;
  std::vector<ArchiveFile>().swap(mounted);
  is_mounted = false;
  ++generation;
}

unsigned volume_generation() { return generation; }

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
