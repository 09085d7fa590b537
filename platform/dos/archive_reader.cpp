// The archive reader module, oxil-archive.so: libarchive, and what it pulls in (libxml2, ICU,
// the compression libraries), is loaded only when an archive is opened, so that a run on a
// folder starts without it.
#include <archive.h>
#include <archive_entry.h>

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

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Reads the archive open on `fd` into `reading`, by the rules of archive_rules.h.
bool read_archive(int fd, ArchiveReading& reading, std::string& error) {
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  if (!a) {
    error = "out of memory";
    return false;
  }
  support_formats(a.get());
  if (archive_read_open_fd(a.get(), fd, 65536) != ARCHIVE_OK) {
    error = std::string("not a folder or an archive that can be read (") +
            archive_error_string(a.get()) + ")";
    return false;
  }
  int retries = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r == ARCHIVE_RETRY && ++retries < 100) continue;
    if (r < ARCHIVE_WARN) {
      // Files read before the damage stay; an archive that gives none is not readable at all.
      if (reading.files.empty()) {
        const char* why = archive_error_string(a.get());
        error = std::string("damaged archive (") + (why ? why : "unknown error") + ")";
        return false;
      }
      break;
    }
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

const ArchiveModule module = {ARCHIVE_MODULE_VERSION, read_archive};

}  // namespace

}  // namespace pc

extern "C" const pc::ArchiveModule* oxil_archive_module() { return &pc::module; }
