// An archive read into memory as the volume that the DOS directory search and file opening see
// (dosfiles.h), in place of the current folder, by the rules of archive_rules.h. Nothing is
// written to disk.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "archive_rules.h"

namespace pc {

// The archive reader module (oxil-archive.so): reads the archive open on a descriptor into
// files, within the bounds of archive_rules.h; false with a one-line reason when it cannot.
constexpr int ARCHIVE_MODULE_VERSION = 2;
struct ArchiveModule {
  int version;
  bool (*read)(int fd, ArchiveReading& reading, std::string& error);
};

// A name (a path from the command line) as it can be shown on one line of a terminal: bytes
// outside printable ASCII, and the backslash, are shown as \xNN.
std::string printable_name(const std::string& s);

// Reads the archive at `path` into memory and makes it the volume. False, with a one-line
// reason in `error`, when it is not an archive that can be read or is too large; then the
// volume stays as it was. On the desktop `path` is an archive file (archive_open.cpp); in the
// web page, the folder of the entries that the page unzipped (web_volume.cpp).
bool mount_archive(const char* path, std::string& error);
// Makes `files` the volume.
void mount_archive_files(std::vector<ArchiveFile> files);

// The files of the mounted archive, or nullptr when the volume is the current folder.
const std::vector<ArchiveFile>* archive_files();
// Opens file `index` of the mounted archive for reading, as a stream over its bytes in
// memory. nullptr (errno EIO) when the file is not readable.
FILE* open_archive_file(size_t index);

}  // namespace pc
