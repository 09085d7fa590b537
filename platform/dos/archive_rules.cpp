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
