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
std::string mounted_note;
bool is_mounted = false;
unsigned generation = 1;

// The last file read whole, for the streams that open it again (a picture is opened more than
// once); one at a time, so that at most one file's bytes are held besides the open streams'.
struct Loaded {
  unsigned generation = 0;
  size_t index = 0;
  std::shared_ptr<const std::string> bytes;
} loaded;

// A stream over a file of the archive: its kept tail, and its whole bytes once a read needs
// them. Read-only.
struct ArchiveStream {
  unsigned generation;
  size_t index;
  size_t size;
  std::string tail;
  std::shared_ptr<const std::string> whole;
  size_t pos = 0;
};

bool load(ArchiveStream& s) {
  if (loaded.bytes && loaded.generation == s.generation && loaded.index == s.index) {
    s.whole = loaded.bytes;
    s.size = s.whole->size();
    return true;
  }
  if (s.generation != generation) return false;  // the archive is no longer mounted
  auto bytes = std::make_shared<std::string>();
  if (!load_archive_file(mounted[s.index], *bytes)) return false;
  s.whole = bytes;
  s.size = bytes->size();
  loaded = Loaded{generation, s.index, std::move(bytes)};
  return true;
}

ssize_t archive_read(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<ArchiveStream*>(cookie);
  if (s->pos >= s->size) return 0;
  size_t n = std::min(size, s->size - s->pos);
  if (!s->whole && s->pos >= s->size - s->tail.size()) {
    std::memcpy(buf, s->tail.data() + (s->pos - (s->size - s->tail.size())), n);
  } else {
    if (!s->whole && !load(*s)) {
      errno = EIO;
      return -1;
    }
    n = s->pos < s->whole->size() ? std::min(size, s->whole->size() - s->pos) : 0;
    std::memcpy(buf, s->whole->data() + s->pos, n);
  }
  s->pos += n;
  return static_cast<ssize_t>(n);
}

int archive_seek(void* cookie, off64_t* offset, int whence) {
  auto* s = static_cast<ArchiveStream*>(cookie);
  off64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<off64_t>(s->pos)
                                      : static_cast<off64_t>(s->size);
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

int archive_close(void* cookie) {
  delete static_cast<ArchiveStream*>(cookie);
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

void mount_archive_files(std::vector<ArchiveFile> files, std::string note) {
  mounted = std::move(files);
  mounted_note = std::move(note);
  is_mounted = true;
  ++generation;
  loaded = Loaded{};
}

void unmount_archive() {
  if (!is_mounted) return;
  std::vector<ArchiveFile>().swap(mounted);
  mounted_note.clear();
  is_mounted = false;
  ++generation;
  loaded = Loaded{};
  release_archive_source();
}

const std::string& archive_note() { return mounted_note; }

unsigned volume_generation() { return generation; }

const std::vector<ArchiveFile>* archive_files() { return is_mounted ? &mounted : nullptr; }

FILE* open_archive_file(size_t index) {
  if (!is_mounted || index >= mounted.size()) {
    errno = ENOENT;
    return nullptr;
  }
  const ArchiveFile& file = mounted[index];
  if (!file.readable) {
    errno = EIO;
    return nullptr;
  }
  auto* s = new ArchiveStream{generation, index, file.size, file.bytes, nullptr};
  // A file whose tail was not read at the mount is read now: its length is known only then.
  if (!file.tail_known) {
    s->tail.clear();
    if (!load(*s)) {
      delete s;
      errno = EIO;
      return nullptr;
    }
  }
  FILE* f = fopencookie(s, "rb", {archive_read, nullptr, archive_seek, archive_close});
  if (!f) delete s;
  return f;
}

}  // namespace pc
