// The archive reader module, oxil-archive.so: libarchive, and what it pulls in (libxml2, ICU,
// the compression libraries), is loaded only when an archive is opened, so that a run on a
// folder starts without it.
#include <archive.h>
#include <archive_entry.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstring>
#include <memory>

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
Archive open_archive(int fd, std::string& error) {
  Archive a(archive_read_new());
  if (!a) {
    error = "out of memory";
    return a;
  }
  support_formats(a.get());
  if (archive_read_open_fd(a.get(), fd, 65536) != ARCHIVE_OK) {
    const char* why = archive_error_string(a.get());
    error = std::string("not a folder or an archive that can be read (") +
            (why ? why : "unknown error") + ")";
    a.reset();
  }
  return a;
}

// The next header of the archive: ARCHIVE_OK with an entry, ARCHIVE_EOF at the end, or
// ARCHIVE_FATAL at damage (with `error` set when nothing has been read yet: `first`).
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
      if (first) {
        const char* why = archive_error_string(a);
        error = std::string("damaged archive (") + (why ? why : "unknown error") + ")";
      }
      return ARCHIVE_FATAL;
    }
    return ARCHIVE_OK;
  }
}

// Reads the names and the shallowest FILE_ID.DIZ of the archive open on `fd`. Only the DIZ is
// decompressed; every other member is skipped.
bool summarise_archive(int fd, ArchiveSummary& summary, std::string& error) {
  Utf8Names utf8;
  Archive a = open_archive(fd, error);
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
      if (reading.members == 0) return false;
      break;
    }
    if (!count_member(reading, error)) return false;
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* path = archive_entry_pathname(entry);
    ArchiveFile file;
    if (!path || !archive_entry_file(path, file)) continue;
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

// Reads the archive open on `fd` into `reading`, by the rules of archive_rules.h.
bool read_archive(int fd, ArchiveReading& reading, std::string& error) {
  Utf8Names utf8;
  Archive a = open_archive(fd, error);
  if (!a) return false;
  for (;;) {
    archive_entry* entry = nullptr;
    // Files read before the damage stay; an archive that gives none is not readable at all.
    int r = next_entry(a.get(), entry, reading.files.empty(), error);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) {
      if (reading.files.empty()) return false;
      break;
    }
    if (!count_member(reading, error)) return false;
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* path = archive_entry_pathname(entry);
    ArchiveFile file;
    if (!path || !archive_entry_file(path, file)) continue;
    if (archive_entry_is_encrypted(entry)) {
      file.readable = false;
      reading.files.push_back(std::move(file));
      continue;
    }
    Collector bytes;
    bool fatal = false;
    for (;;) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int d = archive_read_data_block(a.get(), &block, &size, &offset);
      if (d == ARCHIVE_EOF) break;
      if (d < ARCHIVE_WARN) {
        file.readable = false;
        fatal = d == ARCHIVE_FATAL;
        break;
      }
      // A hole of a sparse file reads as zeros, which count like any other byte.
      static const char zeros[4096] = {};
      while (offset >= 0 && static_cast<size_t>(offset) > bytes.length &&
             !expanded_past_bound(reading)) {
        size_t n = std::min(sizeof zeros, static_cast<size_t>(offset) - bytes.length);
        bytes.add(zeros, n);
        reading.expanded += n;
      }
      bytes.add(static_cast<const char*>(block), size);
      if (!count_expanded(reading, size, error)) return false;
    }
    if (file.readable) file.bytes = bytes.bytes();
    if (!keep_archive_file(reading, std::move(file), error)) return false;
    if (fatal) break;
  }
  return true;
}

const ArchiveModule module = {ARCHIVE_MODULE_VERSION, read_archive, summarise_archive};

}  // namespace

}  // namespace pc

extern "C" const pc::ArchiveModule* oxil_archive_module() { return &pc::module; }
