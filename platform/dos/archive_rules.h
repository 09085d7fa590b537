// The rules of an archive volume, the same wherever its files come from: libarchive on the
// desktop (archive_reader.cpp) or the entries the web page unzipped (web_volume.cpp).
//
// Every regular file of the archive, at any depth, becomes one file of the volume under the
// last part of its path. Each file keeps at most its first ARCHIVE_HEAD_BYTES and its last
// ARCHIVE_TAIL_BYTES (the largest SAUCE record with its comment block), and the archive as a
// whole is bounded in what it may expand to and in what is kept, so that no archive can make
// the program use more than a fixed amount of memory or time. The directory search (dosfiles.h)
// then orders the files and gives each its DOS name, the same for every volume.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pc {

// What a file of the archive keeps: the head that a picture is drawn from (400 rows of art
// fit many times over) and the tail that its metadata is read from (128 + 5 + 64 * 255).
constexpr size_t ARCHIVE_HEAD_BYTES = size_t{1} << 20;
constexpr size_t ARCHIVE_TAIL_BYTES = 128 + 5 + 64 * 255;
// What the archive may expand to while it is read, and what is kept of it in all.
constexpr size_t ARCHIVE_EXPANDED_LIMIT = size_t{256} << 20;
constexpr size_t ARCHIVE_KEPT_LIMIT = size_t{40} << 20;
// How many members (of any kind: files, folders, links) an archive may have.
constexpr size_t ARCHIVE_MEMBER_LIMIT = 65536;

struct ArchiveFile {
  std::string name;   // the last part of its path in the archive, as stored (any bytes but NUL)
  std::string path;   // the whole path, which orders files of the same name
  bool readable;      // false: encrypted, damaged or cut short; opening it fails
  std::string bytes;  // the head, followed by the tail when the file was longer than both
};

// An archive being read: its files so far, what they expanded to and what is kept of them.
struct ArchiveReading {
  std::vector<ArchiveFile> files;
  size_t expanded = 0;
  size_t kept = 0;
  size_t members = 0;
};

// Counts one more member; false with the reason once the archive has too many.
bool count_member(ArchiveReading& reading, std::string& error);

// How deep a FILE_ID.DIZ (any case) lies at `path` (0: at the top), or -1 when the path names
// another file.
int diz_depth(const std::string& path);

// The file that an entry at `path` becomes, readable and still empty: false for a path that
// names no file (a folder, ".", "..").
bool archive_entry_file(const char* path, ArchiveFile& file);

// Counts `size` more bytes that the archive expanded to; false with the reason once the
// archive passes its bound.
bool count_expanded(ArchiveReading& reading, size_t size, std::string& error);
bool expanded_past_bound(const ArchiveReading& reading);

// Keeps a file that has been read; false with the reason when what is kept passes its bound.
bool keep_archive_file(ArchiveReading& reading, ArchiveFile file, std::string& error);

// One file's bytes as they arrive: the head, and a window that keeps the last tail bytes.
struct Collector {
  std::string head, tail;
  size_t length = 0;
  void add(const char* data, size_t size);
  std::string bytes();
};

}  // namespace pc
