// An archive read into memory as the volume that the DOS directory search and file opening see
// (dosfiles.h), in place of the current folder.
//
// Every regular file of the archive, at any depth, becomes one file of the volume under the
// last part of its path. Each file keeps at most its first ARCHIVE_HEAD_BYTES and its last
// ARCHIVE_TAIL_BYTES (the largest SAUCE record with its comment block), and the archive as a
// whole is bounded in what it may expand to and in what is kept, so that no archive can make
// the program use more than a fixed amount of memory or time. Nothing is written to disk.
#pragma once

#include <cstddef>
#include <cstdio>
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

struct ArchiveFile {
  std::string name;   // the last part of its path in the archive, as stored (any bytes but NUL)
  std::string path;   // the whole path, which orders files of the same name
  bool readable;      // false: encrypted, damaged or cut short; opening it fails
  std::string bytes;  // the head, followed by the tail when the file was longer than both
};

// The archive reader module (oxil-archive.so): reads the archive open on a descriptor into
// files, within the bounds above; false with a one-line reason when it cannot.
constexpr int ARCHIVE_MODULE_VERSION = 1;
struct ArchiveModule {
  int version;
  bool (*read)(int fd, std::vector<ArchiveFile>& files, std::string& error);
};

// A name (a path from the command line) as it can be shown on one line of a terminal: bytes
// outside printable ASCII, and the backslash, are shown as \xNN.
std::string printable_name(const std::string& s);

// Reads the archive at `path` into memory and makes it the volume. False, with a one-line
// reason in `error`, when it is not an archive that can be read or is too large; then the
// volume stays as it was.
bool mount_archive(const char* path, std::string& error);
// Gives the current folder back as the volume (tests).
void unmount_archive();

// The files of the mounted archive, or nullptr when the volume is the current folder.
const std::vector<ArchiveFile>* archive_files();
// Opens file `index` of the mounted archive for reading, as a stream over its bytes in
// memory. nullptr (errno EIO) when the file is not readable.
FILE* open_archive_file(size_t index);

}  // namespace pc
