// Art files for the catalogue tests: SAUCE records and comment blocks built field by field,
// and helpers that write them into the current directory.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// The fields of a SAUCE record that the catalogue reads; the rest stays at neutral values.
struct SauceFields {
  std::string title, author, group, date;  // padded with `pad` to their widths
  char pad = ' ';
  int comment_lines = 0;
};

// `text` cut or padded with `pad` to exactly `width` bytes.
inline std::string field(const std::string& text, size_t width, char pad = ' ') {
  std::string out = text.substr(0, width);
  out.resize(width, pad);
  return out;
}

// The 128-byte SAUCE record: ID, version, Title, Author, Group, Date, FileSize, DataType,
// FileType, TInfo1-4, Comments, TFlags, TInfoS.
inline std::string sauce_record(const SauceFields& f, uint32_t file_size = 0) {
  std::string r = "SAUCE";
  r += "00";
  r += field(f.title, 35, f.pad);
  r += field(f.author, 20, f.pad);
  r += field(f.group, 20, f.pad);
  r += field(f.date, 8, f.pad);
  for (int i = 0; i < 4; ++i) r += static_cast<char>((file_size >> (8 * i)) & 0xFF);
  r += '\x01';                              // DataType: character
  r += '\x01';                              // FileType: ANSi
  r += std::string("\x50\x00", 2);          // TInfo1: 80 columns
  r += std::string("\x19\x00", 2);          // TInfo2: 25 rows
  r += std::string(4, '\0');                // TInfo3, TInfo4
  r += static_cast<char>(f.comment_lines);  // Comments
  r += '\0';                                // TFlags
  r += std::string(22, '\0');               // TInfoS
  EXPECT_EQ(r.size(), 128u);
  return r;
}

// "COMNT" and the lines, each padded to 64 bytes.
inline std::string comment_block(const std::vector<std::string>& lines) {
  std::string b = "COMNT";
  for (const std::string& line : lines) b += field(line, 64);
  return b;
}

// `n` bytes of picture text that hold neither marker.
inline std::string art_body(size_t n) {
  static const std::string row = "\x1b[0;1;34m\xdb\xdb\xb2\xb1\xb0 art \x1b[0m\r\n";
  std::string s;
  while (s.size() < n) s += row;
  s.resize(n);
  return s;
}

// A complete art file: body, end mark, optional comment block, record.
inline std::string art_file(const SauceFields& f, const std::vector<std::string>& comments = {},
                            size_t body = 300) {
  std::string s = art_body(body) + "\x1a";
  SauceFields g = f;
  if (!comments.empty()) {
    s += comment_block(comments);
    g.comment_lines = static_cast<int>(comments.size());
  }
  return s + sauce_record(g, static_cast<uint32_t>(body));
}

inline void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << name;
}

// Open file descriptors of this process, to see that every file opened was closed.
inline int open_fds() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// The 34-byte entry k of a metadata list, or the 15-byte record k of the name list, as text.
inline std::string entry_text(const unsigned char* list, long k) {
  return std::string(reinterpret_cast<const char*>(list) + k * 34, 34);
}
inline std::string record_text(const unsigned char* list, long k) {
  return std::string(reinterpret_cast<const char*>(list) + k * 15, 15);
}
// A name as its 15-byte record: the name, then zero bytes.
inline std::string record_of(const std::string& name) { return field(name, 15, '\0'); }
