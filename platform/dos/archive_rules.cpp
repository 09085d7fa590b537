// The rules of an archive volume: names, what a file keeps, and the bounds of the whole.
#include "archive_rules.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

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
  reading.kept += file.bytes.size() + file.path.size() + file.name.size() + sizeof file;
  if (reading.kept > ARCHIVE_KEPT_LIMIT) {
    error = "the files of the archive hold more than " + std::to_string(ARCHIVE_KEPT_LIMIT >> 20) +
            " MiB; unpack it to view it";
    return false;
  }
  reading.files.push_back(std::move(file));
  return true;
}

void note_reading(ArchiveReading& reading, const std::string& damage) {
  std::string note;
  if (reading.unnamed > 0) {
    note = std::to_string(reading.unnamed);
    note.append(reading.unnamed == 1 ? " name" : " names");
    note.append(" could not be read (listed under aliases such as _~1)");
  }
  if (!damage.empty()) {
    if (!note.empty()) note.append("; ");
    note.append("the archive is damaged after ")
        .append(std::to_string(reading.files.size()))
        .append(reading.files.size() == 1 ? " file" : " files")
        .append(" (")
        .append(damage)
        .append("): the rest is left out");
  }
  reading.note = note;
}

bool never_art(const std::string& name) {
  static const char* const kinds[] = {
      "mod", "xm",  "s3m", "it",  "mtm",  "669", "stm", "far", "ult",  "med", "okt", "mp3",
      "ogg", "wav", "mid", "voc", "flac", "zip", "rar", "7z",  "arj",  "lha", "lzh", "gz",
      "tgz", "bz2", "xz",  "tar", "cab",  "gif", "png", "jpg", "jpeg", "bmp", "pcx", "tga",
      "lbm", "iff", "exe", "com", "dll",  "ovl", "avi", "mpg", "fli",  "flc"};
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot > 5) return false;
  std::string ext;
  for (size_t i = dot + 1; i < name.size(); ++i) {
    char c = name[i];
    ext.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  for (const char* kind : kinds)
    if (ext == kind) return true;
  return false;
}

std::string normal_path(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return "";
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out.push_back('/');
    out.append(part);
  }
  return out;
}

void resolve_links(ArchiveReading& reading, const std::vector<ArchiveLink>& links) {
  if (links.empty()) return;
  // Regular files and links by their normal path; a later member of the same path wins, as
  // it would when the archive is unpacked.
  std::unordered_map<std::string, size_t> files, named_links;
  for (size_t i = 0; i < reading.files.size(); ++i) files[normal_path(reading.files[i].path)] = i;
  for (size_t i = 0; i < links.size(); ++i) named_links[normal_path(links[i].file.path)] = i;
  for (const ArchiveLink& link : links) {
    const ArchiveLink* at = &link;
    std::string target;
    // A link to a link is followed, a few steps at most (a loop leads nowhere).
    for (int step = 0; step < 8 && at; ++step) {
      std::string from = normal_path(at->file.path);
      size_t slash = from.rfind('/');
      std::string folder =
          at->hard || at->target.empty() || at->target[0] == '/' || slash == std::string::npos
              ? std::string()
              : from.substr(0, slash + 1);
      // An absolute target names the host's file system, never the archive.
      if (!at->hard && !at->target.empty() && at->target[0] == '/') break;
      target = normal_path(folder + at->target);
      if (target.empty()) break;
      if (files.count(target)) break;
      auto next = named_links.find(target);
      at = next == named_links.end() ? nullptr : &links[next->second];
      target.clear();
    }
    auto found = target.empty() ? files.end() : files.find(target);
    if (found == files.end()) continue;
    ArchiveFile copy = reading.files[found->second];
    copy.name = link.file.name;
    copy.path = link.file.path;
    reading.files.push_back(std::move(copy));
  }
}

void Collector::add(const char* data, size_t size) {
  length += size;
  size_t to_head = std::min(size, head_limit - std::min(head_limit, head.size()));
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

size_t Collector::stream_size() const { return std::min(length, ARCHIVE_OPEN_BYTES); }

std::string kept_tail(const std::string& end) {
  size_t keep = ARCHIVE_TAIL_WINDOW;
  // A SAUCE record that ends the file, or is followed by one end mark, with its comments.
  for (size_t after : {size_t{0}, size_t{1}}) {
    if (end.size() < 128 + after) continue;
    size_t record = end.size() - 128 - after;
    if (end.compare(record, 7, "SAUCE00") != 0) continue;
    size_t comments = static_cast<unsigned char>(end[record + 104]);
    keep = std::max(keep, 128 + after + 5 + 64 * comments);
    break;
  }
  return end.size() <= keep ? end : end.substr(end.size() - keep);
}

std::string Collector::kept_tail() {
  if (tail.size() > ARCHIVE_TAIL_BYTES) tail.erase(0, tail.size() - ARCHIVE_TAIL_BYTES);
  if (head.empty()) return pc::kept_tail(tail);
  // The tail runs on from the head: take the last bytes of both.
  std::string end = head.substr(head.size() - std::min(head.size(), ARCHIVE_TAIL_BYTES));
  end.append(tail);
  if (end.size() > ARCHIVE_TAIL_BYTES) end.erase(0, end.size() - ARCHIVE_TAIL_BYTES);
  return pc::kept_tail(end);
}

std::string Collector::bytes() {
  if (tail.size() > ARCHIVE_TAIL_BYTES) tail.erase(0, tail.size() - ARCHIVE_TAIL_BYTES);
  return head + tail;
}

}  // namespace pc
