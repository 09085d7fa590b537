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

// What the shelf shows of a pack in an archive, read without keeping its files: the last part of
// the path of each regular member (raw bytes, as the volume would name them before aliases) and
// the first bytes (at most 64 KiB) of its FILE_ID.DIZ (any case, at any depth: the shallowest one).
struct ArchiveSummary {
  std::vector<std::string> names;
  std::string diz;
};
// The most of a FILE_ID.DIZ that a summary keeps.
constexpr size_t ARCHIVE_DIZ_BYTES = size_t{64} << 10;

// The archive reader module (oxil-archive.so): reads the archive open on a descriptor into
// files, within the bounds of archive_rules.h, or only its summary; false with a one-line
// reason when it cannot.
constexpr int ARCHIVE_MODULE_VERSION = 4;
struct ArchiveModule {
  int version;
  bool (*read)(int fd, ArchiveReading& reading, std::string& error);
  bool (*summarise)(int fd, ArchiveSummary& summary, std::string& error);
  // The bytes of `file` (read before from the same archive) as a stream shows them.
  bool (*read_file)(int fd, const ArchiveFile& file, std::string& bytes, std::string& error);
};

// A name (a path from the command line) as it can be shown on one line of a terminal: bytes
// outside printable ASCII, and the backslash, are shown as \xNN.
std::string printable_name(const std::string& s);

// Reads the archive at `path` into memory and makes it the volume. False, with a one-line
// reason in `error`, when it is not an archive that can be read or is too large; then the
// volume stays as it was. On the desktop `path` is an archive file (archive_open.cpp); in the
// web page, the folder of the entries that the page unzipped (web_volume.cpp).
bool mount_archive(const char* path, std::string& error);
// Makes `files` the volume, in place of the mounted archive if there is one; `note` is its
// one-line note (see archive_note).
void mount_archive_files(std::vector<ArchiveFile> files, std::string note = {});
// What the mount of the mounted archive left out or renamed, on one line ("" when nothing):
// shown by the caller of mount_archive.
const std::string& archive_note();
// Reads the bytes of `file` of the mounted archive as its stream shows them (its head up to
// its kept tail, then that tail): desktop archive_open.cpp, page web_volume.cpp.
bool load_archive_file(const ArchiveFile& file, std::string& bytes);
// Drops what load_archive_file holds for the mounted archive (its descriptor).
void release_archive_source();
// Makes the current folder the volume again, dropping a mounted archive (a no-op when none).
void unmount_archive();
// A number that changes whenever the volume does (mount, unmount), so that a listing made of
// an earlier volume is known to be stale.
unsigned volume_generation();

// Reads the summary of the archive at `path` (desktop: an archive file; page: a folder of
// unpacked entries); false with a one-line reason when it cannot be read. Bounded like a mount.
bool summarise_archive(const char* path, ArchiveSummary& summary, std::string& error);
// Whether `path` may be a pack in an archive, by its name alone (desktop: .zip .7z .rar .lha .lzh
// .tar .tgz .tar.gz .tar.bz2 .tar.xz .arj .cab .iso ... whatever libarchive reads, any case;
// page: a folder holding `paths`). Cheap: used on thousands of names.
bool archive_pack_name(const char* path);

// The files of the mounted archive, or nullptr when the volume is the current folder.
const std::vector<ArchiveFile>* archive_files();
// Opens file `index` of the mounted archive for reading, as a stream over its bytes: its kept
// tail, and the rest read (load_archive_file) when the stream is read before that tail. nullptr
// (errno EIO) when the file is not readable; a read fails with EIO when it cannot be loaded.
FILE* open_archive_file(size_t index);

}  // namespace pc
