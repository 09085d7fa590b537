// The rules of an archive volume, the same wherever its files come from: libarchive on the
// desktop (archive_reader.cpp) or the entries the web page unzipped (web_volume.cpp).
//
// Every regular file of the archive, at any depth, becomes one file of the volume under the
// last part of its path; a link to another regular file of the archive becomes a copy of it
// under its own name. When the archive is mounted, each file keeps only its length and its last
// bytes (the window the catalogue reads, or the whole SAUCE record with its comments): that is
// all the directory search and the catalogue need. The file is read whole, up to
// ARCHIVE_OPEN_BYTES, when the program reads further than that tail, from the archive again
// (desktop) or from the page's entry (page). The archive is bounded in what it may expand to
// while it is mounted, in what is kept of it and in its number of members, so that no archive
// can make the program use more than a fixed amount of memory or time. The directory search
// (dosfiles.h) then orders the files and gives each its DOS name, the same for every volume.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pc {

// The most a file's tail may keep: the largest SAUCE record with its comment block, and the
// end mark after it (128 + 5 + 64 * 255 + 1). A tail keeps the last ARCHIVE_TAIL_WINDOW bytes
// (more than the windows the catalogue reads at the end of a file), or the whole SAUCE record
// with its comments when that is longer.
constexpr size_t ARCHIVE_TAIL_BYTES = 128 + 5 + 64 * 255 + 1;
constexpr size_t ARCHIVE_TAIL_WINDOW = 800;
// The most of one file that is read when it is opened: a longer file shows as its first
// ARCHIVE_OPEN_BYTES - ARCHIVE_TAIL_BYTES bytes followed by its tail.
constexpr size_t ARCHIVE_OPEN_BYTES = size_t{64} << 20;
// What the archive may expand to while it is read, and what is kept of it in all.
constexpr size_t ARCHIVE_EXPANDED_LIMIT = size_t{256} << 20;
constexpr size_t ARCHIVE_KEPT_LIMIT = size_t{40} << 20;
// How many members (of any kind: files, folders, links) an archive may have.
constexpr size_t ARCHIVE_MEMBER_LIMIT = 65536;

struct ArchiveFile {
  std::string name;   // the last part of its path in the archive, as stored (any bytes but NUL)
  std::string path;   // the whole path, which orders files of the same name
  bool readable;      // false: encrypted, damaged or cut short; opening it fails
  std::string bytes;  // its last bytes (all of them for a short file), when tail_known
  size_t size = 0;    // its length as a stream: at most ARCHIVE_OPEN_BYTES
  size_t member = 0;  // where its bytes are: the number of its member (or link target) in
                      // the archive, counting every member from 0
  bool tail_known = true;  // false: the tail was not read at the mount (read on demand)
};

// An archive being read: its files so far, what they expanded to and what is kept of them.
struct ArchiveReading {
  std::vector<ArchiveFile> files;
  size_t expanded = 0;
  size_t kept = 0;
  size_t members = 0;
  size_t unnamed = 0;  // members whose name could not be read, listed under a made-up one
  std::string note;    // a one-line note on what was left out or renamed, or ""
};

// The name a file whose name cannot be read is listed under (its DOS name is an alias).
constexpr const char* UNREADABLE_NAME = "?";
// Sets the note of a reading from what it left out or renamed: `damage` when the reading ended
// early at damage, after the files it kept.
void note_reading(ArchiveReading& reading, const std::string& damage);
// Whether `name` is one of the kinds of file that never hold text art (music, pictures of other
// formats, archives, programs), whose bytes a mount may leave unread until they are opened.
// Whatever the list's mask (which can change while the program runs), every file is there with
// the same bytes: one passed over is read when the list or a picture first reads it. Since a
// file keeps only its tail, no mask decides what the kept bound counts.
bool never_art(const std::string& name);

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

// One file's bytes as they arrive: up to `head_limit` bytes of its head, and a window that
// keeps its last ARCHIVE_TAIL_BYTES.
struct Collector {
  explicit Collector(size_t head_limit) : head_limit(head_limit) {}
  size_t head_limit;
  std::string head, tail;
  size_t length = 0;
  void add(const char* data, size_t size);
  // The file's length as a stream: its own, or the head limit and the tail for a longer one.
  size_t stream_size() const;
  // The tail a mount keeps (see ARCHIVE_TAIL_WINDOW).
  std::string kept_tail();
  // The whole file when it fits in the head, else the head followed by the tail.
  std::string bytes();
};

// The tail to keep of a file whose last bytes (at most ARCHIVE_TAIL_BYTES of them) are `end`.
std::string kept_tail(const std::string& end);

// The files that links stand for: each link whose target (`targets`, by path in the archive, as
// stored) is a regular file of `reading` becomes a copy of that file under the link's own name;
// a link to a folder, to nothing or out of the archive is left out.
struct ArchiveLink {
  ArchiveFile file;    // the link's name and path, readable
  std::string target;  // as stored: relative to the link's folder, or from the archive's top
  bool hard = false;   // a hard link names its target from the archive's top
};
void resolve_links(ArchiveReading& reading, const std::vector<ArchiveLink>& links);
// A path in the archive with "." and empty parts dropped and ".." taken back; "" when it leaves
// the archive.
std::string normal_path(const std::string& path);

}  // namespace pc
