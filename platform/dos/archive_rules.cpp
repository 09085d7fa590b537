// The rules of an archive volume: names, what a file keeps, and the bounds of the whole.
#include "archive_rules.h"

#include <algorithm>
#include <cstring>

namespace pc {

bool archive_entry_file(const char* path, ArchiveFile& file) {
  // The part of the path after its last '/', or "" for a path that names a folder.
  const char* slash = std::strrchr(path, '/');
  file = ArchiveFile{slash ? slash + 1 : path, path, true, {}};
  return !file.name.empty() && file.name != "." && file.name != "..";
}

bool expanded_past_bound(const ArchiveReading& reading) {
  return reading.expanded > ARCHIVE_EXPANDED_LIMIT;
}

bool count_expanded(ArchiveReading& reading, size_t size, std::string& error) {
  reading.expanded += size;
  if (!expanded_past_bound(reading)) return true;
  error = "the archive expands to more than " + std::to_string(ARCHIVE_EXPANDED_LIMIT >> 20) +
          " MiB; unpack it to view it";
  return false;
}

bool count_member(ArchiveReading& reading, std::string& error) {
  if (++reading.members <= ARCHIVE_MEMBER_LIMIT) return true;
  error = "the archive has more than " + std::to_string(ARCHIVE_MEMBER_LIMIT) +
          " members; unpack it to view it";
  return false;
}

int diz_depth(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  static const char diz[] = "file_id.diz";
  if (name.size() != sizeof diz - 1) return -1;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != diz[i]) return -1;
  }
  // The folders above it, leaving out empty parts and "." ("./FILE_ID.DIZ" is at the top).
  int depth = 0;
  size_t start = 0;
  while (slash != std::string::npos && start < slash) {
    size_t end = path.find('/', start);
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") ++depth;
    start = end + 1;
  }
  return depth;
}

bool keep_archive_file(ArchiveReading& reading, ArchiveFile file, std::string& error) {
  reading.kept += file.bytes.size() + file.path.size();
  if (reading.kept > ARCHIVE_KEPT_LIMIT) {
    error = "the files of the archive hold more than " + std::to_string(ARCHIVE_KEPT_LIMIT >> 20) +
            " MiB; unpack it to view it";
    return false;
  }
  reading.files.push_back(std::move(file));
  return true;
}

void Collector::add(const char* data, size_t size) {
  length += size;
  size_t to_head = std::min(size, ARCHIVE_HEAD_BYTES - head.size());
  head.append(data, to_head);
  data += to_head;
  size -= to_head;
  if (size == 0) return;
  if (size >= ARCHIVE_TAIL_BYTES) {
    tail.assign(data + size - ARCHIVE_TAIL_BYTES, ARCHIVE_TAIL_BYTES);
    return;
  }
  tail.append(data, size);
  // Trimmed only now and then, so that many small blocks cost no more than a few copies.
  if (tail.size() >= 4 * ARCHIVE_TAIL_BYTES) tail.erase(0, tail.size() - ARCHIVE_TAIL_BYTES);
}

std::string Collector::bytes() {
  if (tail.size() > ARCHIVE_TAIL_BYTES) tail.erase(0, tail.size() - ARCHIVE_TAIL_BYTES);
  return head + tail;
}

}  // namespace pc
