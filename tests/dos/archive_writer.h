// Archives made by the tests themselves with libarchive's writer: a list of members, each a
// path and its bytes, in a chosen format and compression.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace archives {

struct Member {
  std::string path;
  std::string bytes;
  // A link instead of a file: to `bytes` (a path) as a symbolic link, or as a hard link.
  enum { file, symlink, hardlink } kind = file;
};

enum class Kind { zip, tar_gz, seven_zip, tar, tar_bz2, tar_xz, pax };

inline const char* suffix(Kind k) {
  switch (k) {
    case Kind::zip: return ".zip";
    case Kind::tar_gz: return ".tar.gz";
    case Kind::seven_zip: return ".7z";
    case Kind::tar: return ".tar";
    case Kind::tar_bz2: return ".tar.bz2";
    case Kind::tar_xz: return ".tar.xz";
    case Kind::pax: return ".pax.tar";
  }
  return "";
}

// While it lives, this thread's locale is UTF-8, so that the writers store names given in UTF-8
// as the format stores Unicode: UTF-16 in 7z, the UTF-8 flag in ZIP, UTF-8 in pax headers.
// Without it (the C locale) names are stored as the bytes given, where the format can.
class Utf8Locale {
 public:
  Utf8Locale() : made_(newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    if (made_) previous_ = uselocale(made_);
  }
  ~Utf8Locale() {
    if (!made_) return;
    uselocale(previous_);
    freelocale(made_);
  }
  bool ok() const { return made_ != static_cast<locale_t>(nullptr); }

 private:
  locale_t made_;
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

// Writes `members` to `file`; false when libarchive refuses any step. Names are stored as the
// bytes given (the tar formats keep any byte but NUL).
// `encrypted` (ZIP only): every member with the traditional PKWARE encryption.
inline bool write_archive(const std::string& file, Kind kind, const std::vector<Member>& members,
                          bool encrypted = false) {
  archive* a = archive_write_new();
  bool ok = true;
  switch (kind) {
    case Kind::zip: ok = archive_write_set_format_zip(a) == ARCHIVE_OK; break;
    case Kind::seven_zip: ok = archive_write_set_format_7zip(a) == ARCHIVE_OK; break;
    case Kind::pax: ok = archive_write_set_format_pax(a) == ARCHIVE_OK; break;
    default: ok = archive_write_set_format_gnutar(a) == ARCHIVE_OK; break;
  }
  if (kind == Kind::tar_gz) ok = ok && archive_write_add_filter_gzip(a) == ARCHIVE_OK;
  if (kind == Kind::tar_bz2) ok = ok && archive_write_add_filter_bzip2(a) == ARCHIVE_OK;
  if (kind == Kind::tar_xz) ok = ok && archive_write_add_filter_xz(a) == ARCHIVE_OK;
  if (encrypted)
    ok = ok && archive_write_set_passphrase(a, "secret") == ARCHIVE_OK &&
         archive_write_set_options(a, "zip:encryption=zipcrypt") == ARCHIVE_OK;
  ok = ok && archive_write_open_filename(a, file.c_str()) == ARCHIVE_OK;
  for (const Member& m : members) {
    if (!ok) break;
    archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, m.path.c_str());
    archive_entry_set_filetype(e, m.kind == Member::symlink ? AE_IFLNK : AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(m.kind == Member::file ? m.bytes.size() : 0));
    archive_entry_set_mtime(e, 788400000, 0);
    if (m.kind == Member::symlink) archive_entry_copy_symlink(e, m.bytes.c_str());
    if (m.kind == Member::hardlink) archive_entry_copy_hardlink(e, m.bytes.c_str());
    ok = ok && archive_write_header(a, e) == ARCHIVE_OK;
    for (size_t done = 0; ok && m.kind == Member::file && done < m.bytes.size();) {
      la_ssize_t n = archive_write_data(a, m.bytes.data() + done,
                                        std::min<size_t>(1 << 16, m.bytes.size() - done));
      ok = n > 0;
      done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    archive_entry_free(e);
  }
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

// The files of a folder as members under `prefix`, placed by `place` (given the file name,
// returns the folder inside the archive, "" or ending in '/').
template <typename Place>
std::vector<Member> folder_members(const std::string& folder, Place place) {
  std::vector<std::filesystem::path> files;
  for (const auto& f : std::filesystem::directory_iterator(folder)) files.push_back(f.path());
  std::sort(files.begin(), files.end());
  std::vector<Member> out;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string name = f.filename().string();
    out.push_back({place(name) + name, s.str()});
  }
  return out;
}

// An LHA archive (level 0 headers, stored members) of `members`, built by hand: libarchive
// cannot write LHA. Names are stored as the bytes given, as a DOS archiver stores them.
inline std::string lha_archive(const std::vector<Member>& members) {
  auto crc16 = [](const std::string& s) {
    unsigned crc = 0;
    for (unsigned char c : s) {
      crc ^= c;
      for (int i = 0; i < 8; ++i) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
  };
  auto le = [](std::string& s, unsigned long v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string out;
  for (const Member& m : members) {
    std::string h = "-lh0-";
    le(h, m.bytes.size(), 4);
    le(h, m.bytes.size(), 4);
    le(h, 0x1F982000UL, 4);  // a DOS date and time in 1995
    h.push_back(0x20);       // archive attribute
    h.push_back(0);          // header level 0
    h.push_back(static_cast<char>(m.path.size()));
    h.append(m.path);
    le(h, crc16(m.bytes), 2);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    out.push_back(static_cast<char>(h.size()));
    out.push_back(static_cast<char>(sum & 0xFF));
    out.append(h).append(m.bytes);
  }
  out.push_back('\0');
  return out;
}

}  // namespace archives
