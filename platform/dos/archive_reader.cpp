// The archive reader module, oxil-archive.so: libarchive, and what it pulls in (libxml2, ICU,
// the compression libraries), is loaded only when an archive is opened, so that a run on a
// folder starts without it.
#include <archive.h>
#include <archive_entry.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "archive_volume.h"

namespace pc {

namespace {

// Formats whose files are all inside the archive. Left out: mtree (a list of files on disk
// that the reader would open), raw and empty (anything would pass for an archive), and the
// compression filters that run an external program.
void support_formats(archive* a) {
  archive_read_support_format_zip(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  archive_read_support_format_lha(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_cpio(a);
  archive_read_support_format_cab(a);
  archive_read_support_format_iso9660(a);
  archive_read_support_format_ar(a);
  archive_read_support_format_xar(a);
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_lzma(a);
  archive_read_support_filter_lzip(a);
  archive_read_support_filter_zstd(a);
  archive_read_support_filter_lz4(a);
  archive_read_support_filter_compress(a);
  archive_read_support_filter_uu(a);
}

// Names as the archive stores them. Formats that store names in Unicode (7z and ISO 9660 in
// UTF-16, ZIP entries flagged as UTF-8, RAR 5, LHA with a code page) have them converted by
// libarchive to the charset of the locale, which fails for every name beyond ASCII in the C
// locale and, for UTF-16, goes through iconv and the C library's character-set modules on disk.
// While an archive is read, this thread's character type is therefore UTF-8: those names come
// out as UTF-8, by libarchive's own converters (no iconv), the bytes a folder unpacked from the
// archive would hold; names stored as bytes (tar, ZIP without the flag: CP437 from DOS) stay
// the bytes stored.
class Utf8Names {
 public:
  Utf8Names() {
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    made_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (made_) previous_ = uselocale(made_);
  }
  ~Utf8Names() {
    if (!made_) return;
    uselocale(previous_);
    freelocale(made_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t made_ = static_cast<locale_t>(nullptr);
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

using Archive = std::unique_ptr<archive, ArchiveCloser>;

// A reader of the archive open on `fd`; null with the reason when it is not one.
uint64_t little_endian(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The number of members a ZIP's end record declares, or 0 when the file has none (not a ZIP).
// libarchive reads a ZIP's whole central directory before its first member: an archive of a
// million members would cost seconds and hundreds of MB before the bound on members is met.
uint64_t zip_declared_members(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 22) return 0;
  // The end record (22 bytes) follows the central directory, with a comment of at most 64 KiB.
  const off_t window = std::min<off_t>(st.st_size, 22 + 65535 + 20);
  std::vector<unsigned char> end(static_cast<size_t>(window));
  if (pread(fd, end.data(), end.size(), st.st_size - window) != window) return 0;
  for (size_t at = end.size() - 22 + 1; at-- > 0;) {
    const unsigned char* e = end.data() + at;
    if (std::memcmp(e, "PK\x05\x06", 4) != 0) continue;
    uint64_t count = little_endian(e + 10, 2);
    // A ZIP64 archive: the locator before the end record gives the ZIP64 end record.
    if (count == 0xFFFF && at >= 20 && std::memcmp(e - 20, "PK\x06\x07", 4) == 0) {
      unsigned char z64[40];
      off_t where = static_cast<off_t>(little_endian(e - 20 + 8, 8));
      if (pread(fd, z64, sizeof z64, where) == static_cast<ssize_t>(sizeof z64) &&
          std::memcmp(z64, "PK\x06\x06", 4) == 0)
        count = little_endian(z64 + 32, 8);
    }
    return count;
  }
  return 0;
}

// The bound on members, met before libarchive reads a ZIP's central directory.
bool members_within_bound(int fd, std::string& error) {
  ArchiveReading declared;
  declared.members =
      static_cast<size_t>(std::min<uint64_t>(zip_declared_members(fd), ARCHIVE_MEMBER_LIMIT + 1));
  if (declared.members == 0) return true;
  --declared.members;
  return count_member(declared, error);
}

// `dos_names`: LHA names are CP437 (see lha_dos_names).
Archive open_archive(int fd, std::string& error, bool dos_names = false) {
  Archive a(archive_read_new());
  if (!a) {
    error = "out of memory";
    return a;
  }
  support_formats(a.get());
  if (dos_names) archive_read_set_format_option(a.get(), "lha", "hdrcharset", "CP437");
  if (archive_read_open_fd(a.get(), fd, 65536) != ARCHIVE_OK) {
    const char* why = archive_error_string(a.get());
    error = std::string("not a folder or an archive that can be read (") +
            (why ? why : "unknown error") + ")";
    a.reset();
  }
  return a;
}

// The next header of the archive: ARCHIVE_OK with an entry, ARCHIVE_EOF at the end, or
// ARCHIVE_FATAL at damage with the reason in `error` ("damaged archive (...)" when nothing has
// been read yet: `first`).
int next_entry(archive* a, archive_entry*& entry, bool first, std::string& error) {
  int retries = 0;
  for (;;) {
    int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) return r;
    if (r == ARCHIVE_RETRY) {
      if (++retries < 100) continue;
      r = ARCHIVE_FATAL;
    }
    if (r < ARCHIVE_WARN) {
      const char* why = archive_error_string(a);
      error = why ? why : "unknown error";
      if (first) error = "damaged archive (" + error + ")";
      return ARCHIVE_FATAL;
    }
    return ARCHIVE_OK;
  }
}

// Whether the reading stopped at an LHA name that is not valid UTF-8. LHA stores names as
// bytes, but libarchive passes them through wide characters, which a name of a DOS archiver
// (CP437) cannot become in a UTF-8 locale: such an archive is read again with its names taken
// as CP437 and converted to UTF-8, as 7-Zip unpacks them (through iconv, for these only).
// The reader says so only for a folder name; a file name fails with no message.
bool lha_dos_names(archive* a) {
  const char* why = archive_error_string(a);
  return archive_format(a) == ARCHIVE_FORMAT_LHA &&
         (!why || std::strncmp(why, "Pathname cannot be converted", 28) == 0);
}

// Reads the names and the shallowest FILE_ID.DIZ of the archive open on `fd`. Only the DIZ is
// decompressed; every other member is skipped.
bool summarise_as(int fd, ArchiveSummary& summary, std::string& error, bool dos_names,
                  bool& retry) {
  Archive a = open_archive(fd, error, dos_names);
  if (!a) return false;
  ArchiveReading reading;
  int diz_at = -1;
  for (;;) {
    archive_entry* entry = nullptr;
    int r = next_entry(a.get(), entry, reading.members == 0, error);
    // What was skipped of a compressed stream (a tar.gz) was still expanded, and counts.
    if (archive_filter_count(a.get()) > 1) {
      la_int64_t stream = archive_filter_bytes(a.get(), 0);
      reading.expanded =
          std::max(reading.expanded, static_cast<size_t>(std::max<la_int64_t>(0, stream)));
      if (!count_expanded(reading, 0, error)) return false;
    }
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) {
      retry = !dos_names && lha_dos_names(a.get());
      if (reading.members == 0 || retry) return false;
      break;
    }
    if (!count_member(reading, error)) return false;
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    // A name that cannot be read is named as the volume names it.
    const char* path = archive_entry_pathname(entry);
    if (!path) path = UNREADABLE_NAME;
    ArchiveFile file;
    if (!archive_entry_file(path, file)) continue;
    reading.kept += file.name.size() + sizeof(std::string);
    if (reading.kept > ARCHIVE_KEPT_LIMIT) {
      error = "the names of the archive hold more than " +
              std::to_string(ARCHIVE_KEPT_LIMIT >> 20) + " MiB; unpack it to view it";
      return false;
    }
    summary.names.push_back(file.name);
    int depth = diz_depth(path);
    if (depth < 0 || (diz_at >= 0 && depth >= diz_at) || archive_entry_is_encrypted(entry))
      continue;
    std::string diz;
    char block[8192];
    bool whole = true;
    while (diz.size() < ARCHIVE_DIZ_BYTES) {
      la_ssize_t n =
          archive_read_data(a.get(), block, std::min(sizeof block, ARCHIVE_DIZ_BYTES - diz.size()));
      if (n == 0) break;
      if (n < 0) {
        whole = false;
        break;
      }
      diz.append(block, static_cast<size_t>(n));
      if (!count_expanded(reading, static_cast<size_t>(n), error)) return false;
    }
    if (whole) {
      summary.diz = std::move(diz);
      diz_at = depth;
    }
  }
  return true;
}

// Reads the archive open on `fd` by `read_as` into `result`, with names in UTF-8, and once more
// from its start with DOS names when the first reading stopped at a name that needs them.
template <typename Result, typename ReadAs>
bool read_with_names(int fd, Result& result, std::string& error, ReadAs read_as) {
  if (!members_within_bound(fd, error)) return false;
  Utf8Names utf8;
  bool retry = false;
  if (read_as(fd, result, error, false, retry)) return true;
  if (!retry || lseek(fd, 0, SEEK_SET) != 0) return false;
  result = Result{};
  error.clear();
  return read_as(fd, result, error, true, retry);
}

bool summarise_archive(int fd, ArchiveSummary& summary, std::string& error) {
  return read_with_names(fd, summary, error, summarise_as);
}

// Feeds the data of the current entry to `sink` (the holes of a sparse file as zeros) until its
// end or until `sink` returns false: ARCHIVE_OK, or the status of the read that failed.
template <typename Sink>
int read_data(archive* a, Sink sink) {
  static const char zeros[4096] = {};
  size_t at = 0;
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int d = archive_read_data_block(a, &block, &size, &offset);
    if (d == ARCHIVE_EOF) return ARCHIVE_OK;
    if (d < ARCHIVE_WARN) return d;
    while (offset >= 0 && static_cast<size_t>(offset) > at) {
      size_t n = std::min(sizeof zeros, static_cast<size_t>(offset) - at);
      if (!sink(zeros, n)) return ARCHIVE_OK;
      at += n;
    }
    if (size > 0 && !sink(static_cast<const char*>(block), size)) return ARCHIVE_OK;
    at += size;
  }
}

// Whether the reader can pass over a member's data without expanding it (a ZIP's members are
// found by seeking); a compressed stream or a solid block is expanded even when skipped.
bool skips_cheaply(archive* a) {
  return archive_format(a) == ARCHIVE_FORMAT_ZIP && archive_filter_count(a) <= 1;
}

// Reads the archive open on `fd` into `reading`, by the rules of archive_rules.h: for each
// file its length and kept tail. `retry`: stopped at a name that needs `dos_names`.
bool read_archive_as(int fd, ArchiveReading& reading, std::string& error, bool dos_names,
                     bool& retry) {
  Archive a = open_archive(fd, error, dos_names);
  if (!a) return false;
  std::vector<ArchiveLink> links;
  std::string damage;
  Collector bytes(0);
  for (;;) {
    archive_entry* entry = nullptr;
    // Files read before the damage stay; an archive that gives none is not readable at all.
    bool first = reading.files.empty() && links.empty();
    int r = next_entry(a.get(), entry, first, error);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) {
      retry = !dos_names && lha_dos_names(a.get());
      if (first || retry) return false;
      damage = error;
      break;
    }
    size_t member = reading.members;
    if (!count_member(reading, error)) return false;
    const char* hard = archive_entry_hardlink(entry);
    const char* symlink = archive_entry_symlink(entry);
    auto type = archive_entry_filetype(entry);
    bool is_link = hard || (type == AE_IFLNK && symlink);
    if (type != AE_IFREG && !is_link) continue;
    const char* path = archive_entry_pathname(entry);
    ArchiveFile file;
    if (!path) {
      // A name that cannot be read (a Unicode name that is not valid): the file is kept
      // under a made-up name and said so.
      ++reading.unnamed;
      archive_entry_file(UNREADABLE_NAME, file);
    } else if (!archive_entry_file(path, file)) {
      continue;
    }
    file.member = member;
    if (is_link) {
      links.push_back({std::move(file), hard ? hard : symlink, hard != nullptr});
      continue;
    }
    if (archive_entry_is_encrypted(entry)) {
      file.readable = false;
      if (!keep_archive_file(reading, std::move(file), error)) return false;
      continue;
    }
    // Music, pictures and archives in a ZIP are passed over now and read when opened.
    if (never_art(file.name) && skips_cheaply(a.get())) {
      file.tail_known = false;
      file.size = static_cast<size_t>(std::clamp<la_int64_t>(
          archive_entry_size(entry), 0, static_cast<la_int64_t>(ARCHIVE_OPEN_BYTES)));
      if (!keep_archive_file(reading, std::move(file), error)) return false;
      continue;
    }
    bytes.head.clear();
    bytes.tail.clear();
    bytes.length = 0;
    bool counted = true;
    int d = read_data(a.get(), [&](const char* data, size_t size) {
      bytes.add(data, size);
      counted = count_expanded(reading, size, error);
      return counted;
    });
    if (!counted) return false;
    if (d != ARCHIVE_OK) file.readable = false;
    if (file.readable) {
      file.size = bytes.stream_size();
      file.bytes = bytes.kept_tail();
    }
    if (!keep_archive_file(reading, std::move(file), error)) return false;
    if (d == ARCHIVE_FATAL) {
      const char* why = archive_error_string(a.get());
      damage = why ? why : "unknown error";
      break;
    }
  }
  resolve_links(reading, links);
  note_reading(reading, damage);
  return true;
}

bool read_archive(int fd, ArchiveReading& reading, std::string& error) {
  return read_with_names(fd, reading, error, read_archive_as);
}

// Reads the bytes of `file` again from the archive open on `fd`: the member it names, read up
// to its kept tail (or whole, up to the bounds, when its tail was not kept).
bool read_file_as(int fd, const ArchiveFile& file, std::string& bytes, std::string& error,
                  bool dos_names, bool& retry) {
  if (lseek(fd, 0, SEEK_SET) != 0) {
    error = "cannot read the archive again";
    return false;
  }
  Archive a = open_archive(fd, error, dos_names);
  if (!a) return false;
  ArchiveReading reading;
  for (size_t member = 0;; ++member) {
    archive_entry* entry = nullptr;
    if (next_entry(a.get(), entry, false, error) != ARCHIVE_OK) {
      retry = !dos_names && lha_dos_names(a.get());
      return false;
    }
    if (member < file.member) continue;
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry)) {
      error = "the archive has changed";
      return false;
    }
    break;
  }
  bool counted = true;
  int d;
  if (file.tail_known) {
    // The head up to the kept tail; the tail itself is there already.
    size_t want = file.size - file.bytes.size();
    bytes.clear();
    bytes.reserve(file.size);
    d = read_data(a.get(), [&](const char* data, size_t size) {
      bytes.append(data, std::min(size, want - bytes.size()));
      return bytes.size() < want;
    });
    if (d == ARCHIVE_OK && bytes.size() < want) d = ARCHIVE_FATAL;
    bytes.append(file.bytes);
  } else {
    Collector whole(ARCHIVE_OPEN_BYTES - ARCHIVE_TAIL_BYTES);
    d = read_data(a.get(), [&](const char* data, size_t size) {
      whole.add(data, size);
      counted = count_expanded(reading, size, error);
      return counted;
    });
    bytes = whole.bytes();
  }
  if (!counted) return false;
  if (d != ARCHIVE_OK) {
    const char* why = archive_error_string(a.get());
    error = why ? why : "the archive has changed";
    return false;
  }
  return true;
}

bool read_file(int fd, const ArchiveFile& file, std::string& bytes, std::string& error) {
  Utf8Names utf8;
  bool retry = false;
  if (read_file_as(fd, file, bytes, error, false, retry)) return true;
  return retry && read_file_as(fd, file, bytes, error, true, retry);
}

const ArchiveModule module = {ARCHIVE_MODULE_VERSION, read_archive, summarise_archive, read_file};

}  // namespace

}  // namespace pc

extern "C" const pc::ArchiveModule* oxil_archive_module() { return &pc::module; }
