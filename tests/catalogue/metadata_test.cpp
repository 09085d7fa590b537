// The metadata reader: which line each kind of metadata gives for a file, the search windows,
// bytes past the end, one entry per call, and the file closed on every path.
#include "viewer/catalogue/metadata.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "art_files.h"
#include "platform/dos/dosfiles.h"
#include "tests/support/test_support.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/frontend/options_panel.h"

namespace {

// Bytes past the end of a file, as the cases below expect the reader to yield them: n bytes of
// 0xFF.
const std::string FF(size_t n) { return std::string(n, '\xff'); }
// The entry given when a file holds no metadata of the asked kind or cannot be read at all.
const std::string BLANK(34, ' ');

// Title, author, group and a date stored year first; kind 3 shows that date month first, so
// "19970214" becomes "02-14-1997".
const SauceFields kMoons{"Dark Moons", "Sparrow", "Mistigris", "19970214"};
// Fields longer than their columns: the 25-letter title is cut to 19, the 16-letter author to 11
// and the 23-letter group to 19.
const SauceFields kLong{"The Quick Brown Fox Jumps", "Abcdefghijklmnop", "Blocktronics Collective",
                        "20230704"};
// 49 characters; a kind 2 entry shows only its first 34, "Greetings to everyone in the scene".
const char* const kGreeting = "Greetings to everyone in the scene and far beyond";

std::vector<std::string> lines(int n) {
  std::vector<std::string> out{kGreeting};
  for (int i = 1; i < n; ++i) out.push_back("line " + std::to_string(i + 1));
  return out;
}

// One file's bytes, the kind asked for (1 title and author, 2 comment, 3 group and date) and the
// 34 bytes its entry must hold.
struct MetaCase {
  const char* name;
  std::string bytes;
  int kind;
  std::string want;
};

// Each kind builds a 34-byte line: kind 1 is 19 columns of title, " by " and 11 of author (19 + 4
// + 11); kind 3 is 19 of group, a blank, the 10-character date and 4 blanks.
std::vector<MetaCase> cases() {
  const std::string moons = art_file(kMoons);
  // 10 letters and 9 blanks, " by ", 7 letters and 4 blanks.
  const std::string moons1 = "Dark Moons" + std::string(9, ' ') + " by Sparrow" + "    ";
  // Group (9 letters, 10 blanks), a blank, the date month first, 4 blanks.
  const std::string moons3 = "Mistigris" + std::string(10, ' ') + " 02-14-1997" + "    ";
  const std::string greeting = "Greetings to everyone in the scene";
  // Fields padded with zero bytes rather than blanks; the kind 1 entry keeps those zeros as they
  // are.
  SauceFields zero_padded{"Zed", "Ann", "Grp", "19990101", '\0'};
  // A record cut after the first 4 of its 8 date bytes, so the month and day run past the end and
  // show as 0xFF.
  std::string after_fields =
      art_body(200) + "SAUCE00" + field("T", 35) + field("A", 20) + field("Crew", 20) + "1996";
  // The record is found when it ends the file or is followed by one byte, but not two; a comment
  // of 10 lines is found and one of 11 is not, and a record starting at offset 0 gives the blank
  // entry.
  return {
      {"title and author", moons, 1, moons1},
      {"group and date", moons, 3, moons3},
      {"title cut at 19, author at 11", art_file(kLong), 1, "The Quick Brown Fox by Abcdefghijk"},
      {"group cut at 19", art_file(kLong), 3, "Blocktronics Collec 07-04-2023    "},
      {"record and one more byte, kind 1", moons + "\x1a", 1, moons1},
      {"record and one more byte, kind 3", moons + "\x1a", 3, moons3},
      {"record and two more bytes", moons + "\x1a\x1a", 1, BLANK},
      {"record and two more bytes, kind 3", moons + "\r\n", 3, BLANK},
      {"marker start overlapping an S", art_body(300) + "S" + sauce_record(kMoons), 1, moons1},
      {"comment of 10 lines", art_file(kMoons, lines(10)), 2, greeting},
      {"comment of 10 lines, record and one byte", art_file(kMoons, lines(10)) + "\x1a", 2,
       greeting},
      {"comment of 11 lines", art_file(kMoons, lines(11)), 2, BLANK},
      {"500 bytes with a one-line comment, kind 1", art_file(kMoons, lines(1), 302), 1, moons1},
      {"500 bytes with a one-line comment, kind 2", art_file(kMoons, lines(1), 302), 2, BLANK},
      {"only a record, kind 1", sauce_record(kMoons), 1, BLANK},
      {"only a record, kind 3", sauce_record(kMoons), 3, BLANK},
      {"fields padded with zero bytes", art_file(zero_padded), 1,
       std::string("Zed") + std::string(16, '\0') + " by Ann" + std::string(8, '\0')},
      {"fields run past the end, kind 1", art_body(200) + "SAUCE00Ti", 1,
       "Ti" + FF(17) + " by " + FF(11)},
      {"fields run past the end, kind 3", art_body(200) + "SAUCE00Ti", 3,
       FF(19) + " " + FF(2) + "-" + FF(2) + "-" + FF(4) + "    "},
      {"date cut after the year", after_fields, 3,
       field("Crew", 19) + " " + FF(2) + "-" + FF(2) + "-1996    "},
      {"comment cut at the end", art_body(900) + "COMNTabc", 2, "abc" + FF(31)},
      {"comment block without a record", art_body(900) + comment_block(lines(2)), 2, greeting},
      {"comment line with zero bytes",
       art_body(900) + "COMNT" + std::string("a\0b", 3) + field("", 61), 2,
       std::string("a\0b", 3) + field("", 31)},
      {"no record, kind 1", art_body(2000), 1, BLANK},
      {"no record, kind 2", art_body(2000), 2, BLANK},
      {"no record, kind 3", art_body(2000), 3, BLANK},
      {"empty file", "", 1, BLANK},
  };
}

// Any kind other than 1 or 2 maps to datelist.
unsigned char* list_of(int kind) { return kind == 1 ? datalist : kind == 2 ? comntlist : datelist; }

// Fills every list with '#' so that any entry the reader did not write stays recognisable;
// TearDown puts the shared globals testoption and datpos back to 1 and 0.
class Metadata : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(alloc_lists(), 0);
    for (unsigned char* list : {datalist, comntlist, datelist}) std::memset(list, '#', size1);
  }
  void TearDown() override {
    testoption = 1;
    datpos = 0;
  }
  TempDir dir;
};

TEST_F(Metadata, EachFileGivesOneEntryOfItsKind) {
  // datpos is a byte offset, 34 per entry: 3 * 34 = 102 puts this file's entry at index 3.
  constexpr long kStart = 3 * 34;  // entries 0-2 belong to earlier files
  for (const MetaCase& c : cases()) {
    SCOPED_TRACE(c.name);
    write_file("ART.ANS", c.bytes);
    for (unsigned char* list : {datalist, comntlist, datelist}) std::memset(list, '#', size1);
    testoption = c.kind;
    datpos = kStart;
    // Counting open descriptors before and after shows that testfile closes the file on every
    // path.
    int fds = open_fds();
    testfile("ART.ANS");
    EXPECT_EQ(open_fds(), fds) << "file left open";
    // One call appends exactly one entry: datpos goes from 102 to 136.
    EXPECT_EQ(datpos, kStart + 34);
    EXPECT_EQ(entry_text(list_of(c.kind), 3), c.want);
    // The entries on either side and the same index in the other two lists must stay '#'.
    EXPECT_EQ(entry_text(list_of(c.kind), 2), std::string(34, '#'));
    EXPECT_EQ(entry_text(list_of(c.kind), 4), std::string(34, '#'));
    for (int other = 1; other <= 3; ++other) {
      if (other == c.kind) continue;
      EXPECT_EQ(entry_text(list_of(other), 3), std::string(34, '#')) << "kind " << other;
    }
    // Bytes 34 to 39 of crap must stay zero, so building the 34-byte line writes nothing past it.
    for (int i = 34; i < 40; ++i) EXPECT_EQ(crap[i], 0) << "line buffer byte " << i;
  }
}

// A file that cannot be opened or read still takes its slot: a blank entry and datpos moved on by
// 34.
TEST_F(Metadata, FilesThatCannotBeReadGiveTheBlankEntry) {
  write_file("GONE.ANS", art_file(kMoons));
  ffblk block;
  ASSERT_EQ(findfirst("*.ANS", &block, FA_NORMAL), 0);
  // The name was returned by the search but is gone by the time testfile opens it.
  ASSERT_EQ(unlink("GONE.ANS"), 0);  // vanishes between the search and the reading
  struct Case {
    const char* name;
    const char* file;
  } files[] = {{"vanished after the search", "GONE.ANS"},
               {"never there", "NONE.ANS"},
               {"a directory", "SUB.ANS"}};
  // A directory carrying an art file's name.
  ASSERT_EQ(mkdir("SUB.ANS", 0755), 0);
  for (const Case& c : files) {
    for (int kind = 1; kind <= 3; ++kind) {
      SCOPED_TRACE(std::string(c.name) + ", kind " + std::to_string(kind));
      testoption = kind;
      datpos = 0;
      testfile(c.file);
      EXPECT_EQ(datpos, 34);
      EXPECT_EQ(entry_text(list_of(kind), 0), BLANK);
    }
  }
}

// With testoption 0 no entry of any kind is written and datpos does not move.
TEST_F(Metadata, MetadataOffAppendsNothing) {
  write_file("ART.ANS", art_file(kMoons));
  testoption = 0;
  datpos = 0;
  testfile("ART.ANS");
  EXPECT_EQ(datpos, 0);
  for (int kind = 1; kind <= 3; ++kind)
    EXPECT_EQ(entry_text(list_of(kind), 0), std::string(34, '#')) << "kind " << kind;
}

// Each append writes 34 bytes at datpos only when a whole entry fits between 0 and size1;
// otherwise nothing is written and datpos stays.
TEST_F(Metadata, AppendsStopAtTheLastWholeEntry) {
  using Append = void (*)(const unsigned char*);
  struct Case {
    const char* name;
    Append append;
    int kind;
  } appends[] = {{"addlist", addlist, 1}, {"addlist2", addlist2, 2}, {"addlist3", addlist3, 3}};
  // "Last" followed by 30 zero bytes.
  const unsigned char line[34] = {'L', 'a', 's', 't'};
  for (const Case& c : appends) {
    SCOPED_TRACE(c.name);
    unsigned char* list = list_of(c.kind);
    // Room for exactly one entry: after it datpos equals size1.
    datpos = size1 - 34;
    c.append(line);
    EXPECT_EQ(datpos, size1);
    EXPECT_EQ(std::memcmp(list + size1 - 34, line, 34), 0);
    c.append(crap5);  // no room: nothing is written, datpos stays
    EXPECT_EQ(datpos, size1);
    EXPECT_EQ(std::memcmp(list + size1 - 34, line, 34), 0);
    // 33 bytes left, one short of an entry, so the append is refused.
    datpos = size1 - 33;
    c.append(crap5);
    EXPECT_EQ(datpos, size1 - 33);
    // A negative offset is refused as well; list[0] still holds the fixture's '#'.
    datpos = -34;
    c.append(crap5);
    EXPECT_EQ(datpos, -34);
    EXPECT_EQ(list[0], '#');
  }
}

// --- The hints of a SAUCE record (getsauce) -------------------------------------------------

// kMoons's record with the fields that give hints set: data type, file type, TInfo1 and
// TInfo2, TFlags and TInfoS.
std::string hinted(int data_type, int file_type, int width, int height, int flags,
                   const std::string& font) {
  // Offsets in the 128-byte record: 94 data type, 95 file type, 96-97 and 98-99 the two
  // little-endian sizes, 105 the flags and 106-127 the 22-byte font name, zero padded. A height of
  // 1000 (0x03E8) gives 0xE8 at 98 and 0x03 at 99.
  std::string r = sauce_record(kMoons);
  r[94] = static_cast<char>(data_type);
  r[95] = static_cast<char>(file_type);
  r[96] = static_cast<char>(width & 0xFF);
  r[97] = static_cast<char>(width >> 8);
  r[98] = static_cast<char>(height & 0xFF);
  r[99] = static_cast<char>(height >> 8);
  r[105] = static_cast<char>(flags);
  r.replace(106, 22, field(font, 22, '\0'));
  return r;
}

// Flags bit 0 is iCE; bits 1-2 give letter spacing (01 is 8, 10 is 9, 11 says nothing) and bits
// 3-4 the aspect (01 is 4:3, 10 square, 11 as set). So 0x01 | 0x02 | 0x08 reads as iCE, 8-dot,
// 4:3. Hints come only from data type 1 with file types 0 to 2; other types and missing or cut
// records give all-zero hints.
TEST_F(Metadata, SauceHintsComeFromAWholeRecordOfAnsiArt) {
  // The art ends with the 0x1A end-of-file byte before the record.
  const std::string body = art_body(300) + "\x1a";
  const struct {
    const char* name;
    std::string bytes;
    SauceHints want;
  } cases[] = {
      {"iCE, 8-dot, 4:3, 160 x 1000, IBM EGA",
       body + hinted(1, 1, 160, 1000, 0x01 | 0x02 | 0x08, "IBM EGA"),
       {true, true, 8, SHAPE_4_3, 160, 1000, "IBM EGA"}},
      {"9-dot, square, ASCII",
       body + hinted(1, 0, 80, 25, 0x04 | 0x10, "IBM VGA"),
       {true, false, 9, SHAPE_SQUARE, 80, 25, "IBM VGA"}},
      {"the invalid spacing and ratio 11 say nothing, ANSiMation",
       body + hinted(1, 2, 255, 0, 0x06 | 0x18, ""),
       {true, false, 0, SHAPE_AS_SET, 255, 0, ""}},
      {"a font name padded with blanks",
       body + hinted(1, 1, 80, 0, 0, "IBM VGA50   "),
       {true, false, 0, SHAPE_AS_SET, 80, 0, "IBM VGA50"}},
      {"all 22 bytes of the name",
       body + hinted(1, 1, 80, 0, 0, std::string(22, 'X')),
       {true, false, 0, SHAPE_AS_SET, 80, 0, "XXXXXXXXXXXXXXXXXXXXXX"}},
      {"record and one more byte",
       body + hinted(1, 1, 132, 50, 1, "") + "\x1a",
       {true, true, 0, SHAPE_AS_SET, 132, 50, ""}},
      {"record and two more bytes", body + hinted(1, 1, 132, 50, 1, "") + "\r\n", {}},
      {"bitmap data", body + hinted(2, 1, 640, 480, 1, ""), {}},
      {"RIP script", body + hinted(1, 3, 80, 25, 1, ""), {}},
      {"a record cut short", body + hinted(1, 1, 160, 50, 1, "IBM VGA").substr(0, 100), {}},
      {"no record", art_body(600), {}},
  };
  for (const auto& c : cases) {
    write_file("ART.ANS", c.bytes);
    SauceHints h;
    // Filling with 0x5A shows any field getsauce leaves unset, since an expected {} is all zero.
    std::memset(&h, 0x5A, sizeof h);
    int fds = open_fds();
    getsauce("ART.ANS", &h);
    EXPECT_EQ(open_fds(), fds) << c.name << ": file left open";
    EXPECT_EQ(h.found, c.want.found) << c.name;
    EXPECT_EQ(h.ice, c.want.ice) << c.name;
    EXPECT_EQ(h.letter_spacing, c.want.letter_spacing) << c.name;
    EXPECT_EQ(h.aspect, c.want.aspect) << c.name;
    EXPECT_EQ(h.width, c.want.width) << c.name;
    EXPECT_EQ(h.height, c.want.height) << c.name;
    EXPECT_STREQ(h.font, c.want.font) << c.name;
  }
  SauceHints h;
  // A file that does not exist gives no hints.
  getsauce("NONE.ANS", &h);
  EXPECT_FALSE(h.found) << "a file that is not there";
}

}  // namespace
