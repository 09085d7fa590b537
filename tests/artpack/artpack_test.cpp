// Checks the bundled art pack (examples/art) against the manifest its generator writes
// (tools/art-pack/manifest.txt): every file is there, every SAUCE record parses and says what
// the manifest says, every picture keeps to the escape sequences the viewer decodes and has
// the rows it promises, and the pack holds the kinds of file it is meant to show off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dosfiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path kArtDir = fs::path(PROJECT_ROOT) / "examples" / "art";
const fs::path kManifest = fs::path(PROJECT_ROOT) / "tools" / "art-pack" / "manifest.txt";

constexpr size_t kRecordSize = 128;
constexpr size_t kCommentLine = 64;
constexpr size_t kCommentWindow = 796;  // the viewer looks for "COMNT" in this many last bytes

struct Piece {
  std::string file;
  bool sauce = false;
  int comments = 0;
  int rows = 0;
  std::string title, author, group, date;
};

std::vector<Piece> read_manifest() {
  std::ifstream in(kManifest);
  std::vector<Piece> pieces;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string field; std::getline(ss, field, '\t');) f.push_back(field);
    if (f.size() != 8) {
      ADD_FAILURE() << "manifest line without 8 fields: " << line;
      continue;
    }
    pieces.push_back(
        {f[0], f[1] == "yes", std::stoi(f[2]), std::stoi(f[3]), f[4], f[5], f[6], f[7]});
  }
  return pieces;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool is_art_name(const std::string& name) {
  std::string ext = lower(fs::path(name).extension().string());
  return ext == ".ans" || ext == ".dbl";
}

std::string field(const std::string& record, size_t at, size_t len) {
  std::string s = record.substr(at, len);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

unsigned le16(const std::string& s, size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

uint32_t le32(const std::string& s, size_t at) {
  return le16(s, at) | static_cast<uint32_t>(le16(s, at + 2)) << 16;
}

// The picture part of a file: everything before its SAUCE block (or the whole file).
std::string picture_of(const std::string& data) {
  size_t end = data.find('\x1a');
  return end == std::string::npos ? data : data.substr(0, end);
}

// The C library's atoi, as the decoder uses it: leading digits, 0 when there are none.
int atoi_like(const std::string& s) {
  int v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The colour values the viewer obeys; 5, the blink code, only in an iCE piece (its SAUCE
// record's flag set), where --ice and --sauce make it a bright background.
bool allowed_colour(int v, bool ice) {
  return v == 0 || v == 1 || (v >= 30 && v <= 37) || (v >= 40 && v <= 47) || (ice && v == 5);
}

// Empty when the picture uses only what the viewer's decoder obeys as meant: ESC '[' digits
// and ';' and one of the letters A B C D H f J K m s u, colour values 0, 1, 30-37 and 40-47,
// ESC[2J as the only erase-display, CR always followed by LF, no other control bytes; in an
// iCE piece (`ice`) also the blink code 5. Otherwise a description of the first fault and where
// it is.
std::string sequence_fault(const std::string& pic, bool ice = false) {
  for (size_t i = 0; i < pic.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(pic[i]);
    std::string at = " at byte " + std::to_string(i);
    if (c == 0x1B) {
      if (i + 1 >= pic.size() || pic[i + 1] != '[') return "ESC not followed by [" + at;
      size_t j = i + 2;
      while (j < pic.size() && (std::isdigit(static_cast<unsigned char>(pic[j])) || pic[j] == ';'))
        ++j;
      if (j >= pic.size()) return "sequence cut off by the end" + at;
      char letter = pic[j];
      if (letter == '\0' || std::strchr("ABCDHfJKmsu", letter) == nullptr)
        return std::string("sequence ending in '") + letter + "'" + at;
      std::vector<int> values;
      std::stringstream params(pic.substr(i + 2, j - i - 2));
      for (std::string p; std::getline(params, p, ';');) values.push_back(atoi_like(p));
      if (letter == 'm')
        for (int v : values)
          if (!allowed_colour(v, ice))
            return "colour value " + std::to_string(v) + " the viewer ignores" + at;
      if (letter == 'J' && (values.size() != 1 || values[0] != 2))
        return "erase other than ESC[2J" + at;
      i = j;
    } else if (c == '\r') {
      if (i + 1 >= pic.size() || pic[i + 1] != '\n') return "CR without LF" + at;
      ++i;
    } else if (c == '\n') {
      return "LF without CR (shown as a glyph)" + at;
    } else if (c < 0x20 || c == 0x7F) {
      return "control byte " + std::to_string(c) + at;
    }
  }
  return "";
}

// The highest row that receives a character, following the decoder's cursor: a character
// goes to (x, y) and column 80 wraps at once; CR eats the LF and starts the next row. A CR LF
// right after a row that filled column 80 leaves an empty row and pushes every later row
// down, which shows here as one row too many.
int rows_of(const std::string& pic) {
  int rows = 0, x = 1, y = 1, sx = 1, sy = 1;
  for (size_t i = 0; i < pic.size(); ++i) {
    char c = pic[i];
    if (c == '\x1b') {
      size_t j = i + 2;
      while (j < pic.size() && !std::isalpha(static_cast<unsigned char>(pic[j]))) ++j;
      if (j >= pic.size()) break;
      std::vector<int> v;
      std::stringstream params(pic.substr(i + 2, j - i - 2));
      for (std::string p; std::getline(params, p, ';');) v.push_back(atoi_like(p));
      int count = v.empty() ? 1 : v[0];
      switch (pic[j]) {
        case 'A': y = std::max(1, y - count); break;
        case 'B': y = std::min(200, y + count); break;
        case 'C': x = std::min(80, x + count); break;
        case 'D': x = std::max(1, x - count); break;
        case 'H':
        case 'f':
          y = v.empty() ? 1 : v[0];
          x = v.size() > 1 ? v[1] : 1;
          break;
        case 'J':
          if (!v.empty() && v[0] == 2) x = y = 1;
          break;
        case 's':
          sx = x;
          sy = y;
          break;
        case 'u':
          x = sx;
          y = sy;
          break;
        default: break;
      }
      i = j;
    } else if (c == '\r') {
      ++i;
      ++y;
      x = 1;
    } else {
      rows = std::max(rows, y);
      if (++x > 80) {
        x = 1;
        ++y;
      }
    }
  }
  return rows;
}

class ArtPack : public ::testing::Test {
 protected:
  void SetUp() override {
    pieces = read_manifest();
    ASSERT_FALSE(pieces.empty()) << "no manifest at " << kManifest;
  }
  std::vector<Piece> pieces;
};

TEST(ArtPackChecks, RejectWhatTheViewerWouldSwallowOrMisplace) {
  const std::string full_row(80, '\xdb');
  struct Case {
    const char* name;
    std::string picture;
    bool sequence_ok;
    int rows;
  };
  const Case cases[] = {
      {"plain colours and moves", "\x1b[0m\x1b[2J\x1b[1;33;44mA\x1b[5CB\r\nC", true, 2},
      {"blink", "\x1b[5mA", false, 1},
      {"blink in an iCE piece", "\x1b[0;1;5;33;44mA", true, 1},
      {"private mode", "\x1b[?7hA", false, 1},
      {"unknown letter", "\x1b[3zA", false, 1},
      {"ESC without bracket swallows the A",
       "\x1b"
       "7A",
       false, 0},
      {"erase to end of screen", "\x1b[JA", false, 1},
      {"lone LF", "A\nB", false, 1},
      {"bell", "A\x07", false, 1},
      {"blank row kept by CR LF", "A\r\n\r\nB", true, 3},
      {"full row wrapping", full_row + "A", true, 2},
      {"full row then CR LF", full_row + "\r\nA", true, 3},
  };
  for (const Case& c : cases) {
    const bool ice = std::string(c.name).find("iCE") != std::string::npos;
    EXPECT_EQ(sequence_fault(c.picture, ice).empty(), c.sequence_ok) << c.name;
    EXPECT_EQ(rows_of(c.picture), c.rows) << c.name;
  }
}

TEST_F(ArtPack, ManifestListsExactlyTheArtFilesOfTheDirectory) {
  std::set<std::string> listed, present;
  for (const Piece& p : pieces)
    EXPECT_TRUE(listed.insert(p.file).second) << p.file << " listed twice";
  for (const auto& entry : fs::directory_iterator(kArtDir))
    if (entry.is_regular_file() && is_art_name(entry.path().filename().string()))
      present.insert(entry.path().filename().string());
  EXPECT_EQ(listed, present);
}

TEST_F(ArtPack, SauceRecordsEndTheirFilesAndSayWhatTheManifestSays) {
  for (const Piece& p : pieces) {
    SCOPED_TRACE(p.file);
    const std::string data = read_bytes(kArtDir / p.file);
    const size_t size = data.size();
    if (!p.sauce) {
      size_t from = size > kRecordSize + 1 ? size - kRecordSize - 1 : 0;
      EXPECT_EQ(data.find("SAUCE00", from), std::string::npos);
      EXPECT_EQ(data.find('\x1a'), std::string::npos);
      continue;
    }
    ASSERT_GE(size, kCommentWindow);
    const std::string record = data.substr(size - kRecordSize);
    ASSERT_EQ(record.substr(0, 7), "SAUCE00");
    EXPECT_EQ(field(record, 7, 35), p.title);
    EXPECT_EQ(field(record, 42, 20), p.author);
    EXPECT_EQ(field(record, 62, 20), p.group);
    const std::string date = record.substr(82, 8);
    EXPECT_EQ(date, p.date);
    ASSERT_TRUE(std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; }))
        << date;
    const int month = std::stoi(date.substr(4, 2)), day = std::stoi(date.substr(6, 2));
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31) << date;
    // The list panel shows 19 title and 11 author characters: every name fits whole.
    EXPECT_LE(p.title.size(), 19u);
    EXPECT_LE(p.author.size(), 11u);
    EXPECT_LE(p.group.size(), 19u);

    const uint32_t file_size = le32(record, 90);
    EXPECT_EQ(file_size, data.find('\x1a'))
        << "the size field counts the picture up to the end mark";
    EXPECT_EQ(record[94], 1) << "data type character";
    EXPECT_EQ(record[95], 1) << "file type ANSi";
    EXPECT_EQ(le16(record, 96), 80u);
    EXPECT_EQ(static_cast<int>(le16(record, 98)), p.rows);
    EXPECT_EQ(static_cast<unsigned char>(record[104]), p.comments);

    const size_t block = kCommentLine * p.comments + (p.comments ? 5 : 0);
    const size_t mark = size - kRecordSize - block - 1;
    EXPECT_EQ(mark, file_size) << "the end mark stands right before the comments or the record";
    if (p.comments > 0) {
      const size_t comnt = mark + 1;
      ASSERT_EQ(data.substr(comnt, 5), "COMNT");
      EXPECT_LE(size - comnt, kCommentWindow) << "the viewer would not find the comments";
      const std::string shown = data.substr(comnt + 5, 34);
      EXPECT_NE(shown.find_first_not_of(' '), std::string::npos) << "first comment line is blank";
    }
  }
}

// Whether a colour sequence of the picture holds the value 5.
bool uses_blink_code(const std::string& pic) {
  for (size_t i = pic.find("\x1b["); i != std::string::npos; i = pic.find("\x1b[", i + 1)) {
    size_t end = pic.find_first_not_of("0123456789;", i + 2);
    if (end == std::string::npos || pic[end] != 'm') continue;
    std::stringstream params(pic.substr(i + 2, end - i - 2));
    for (std::string v; std::getline(params, v, ';');)
      if (v == "5") return true;
  }
  return false;
}

// Whether a file's SAUCE record sets the iCE flag (TFlags bit 0).
bool ice_flag(const std::string& data) {
  if (data.size() < kRecordSize) return false;
  const std::string record = data.substr(data.size() - kRecordSize);
  return record.compare(0, 7, "SAUCE00") == 0 && (record[105] & 1) != 0;
}

TEST_F(ArtPack, PicturesUseOnlyTheSequencesTheViewerDecodes) {
  int ice_pieces = 0;
  for (const Piece& p : pieces) {
    const std::string data = read_bytes(kArtDir / p.file);
    const bool ice = ice_flag(data);
    ice_pieces += ice;
    EXPECT_EQ(sequence_fault(picture_of(data), ice), "") << p.file;
    // An iCE piece needs the blink code for its bright backgrounds.
    if (ice) {
      EXPECT_TRUE(uses_blink_code(picture_of(data))) << p.file;
    }
  }
  EXPECT_GE(ice_pieces, 1) << "a piece in iCE colours";
}

TEST_F(ArtPack, PicturesFillExactlyTheRowsTheyPromise) {
  for (const Piece& p : pieces)
    EXPECT_EQ(rows_of(picture_of(read_bytes(kArtDir / p.file))), p.rows) << p.file;
}

TEST_F(ArtPack, DirectorySearchOffersEveryPieceUnderItsDosName) {
  const fs::path old = fs::current_path();
  fs::current_path(kArtDir);
  std::set<std::string> ans, dbl;
  ffblk block;
  for (int r = findfirst("*.ans", &block, 0); r == 0; r = findnext(&block))
    ans.insert(block.ff_name);
  for (int r = findfirst("*.dbl", &block, 0); r == 0; r = findnext(&block))
    dbl.insert(block.ff_name);
  for (const Piece& p : pieces) {
    char dos[13];
    ASSERT_TRUE(pc::dos_name_of(p.file.c_str(), dos)) << p.file;
    const bool is_dbl = lower(fs::path(p.file).extension().string()) == ".dbl";
    EXPECT_EQ((is_dbl ? dbl : ans).count(dos), 1u) << p.file << " as " << dos;
  }
  fs::current_path(old);
}

TEST_F(ArtPack, HoldsTheKindsOfPieceItPromises) {
  int without_sauce = 0, dbl = 0, long_names = 0, tall = 0, with_comments = 0, oxil = 0;
  uintmax_t total = 0;
  for (const Piece& p : pieces) {
    const std::string stem = fs::path(p.file).stem().string();
    without_sauce += !p.sauce;
    dbl += upper(p.file) == p.file && fs::path(p.file).extension() == ".DBL";
    long_names += stem.size() > 8 && lower(p.file) == p.file;
    tall += p.rows > 100;
    with_comments += p.comments > 0;
    oxil += p.group == "Oxil";
    total += fs::file_size(kArtDir / p.file);
  }
  EXPECT_GE(pieces.size(), 8u);
  EXPECT_GE(without_sauce, 1);
  EXPECT_GE(dbl, 1) << "an upper-case .DBL file";
  EXPECT_GE(long_names, 1) << "a lower-case name longer than 8.3";
  EXPECT_GE(tall, 1) << "a picture taller than 100 rows";
  EXPECT_GE(with_comments, 1);
  EXPECT_GE(oxil, 1);
  EXPECT_LT(total, 200u * 1024) << "the pack should stay small";
}

}  // namespace
