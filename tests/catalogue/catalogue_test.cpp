// Catalogue building on temporary directories: which names are listed and in what order, the
// records, the metadata entries beside them, the closing blank entries, the progress message,
// and the capacity of the lists.
#include "viewer/catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "art_files.h"
#include "platform/dos/dosfiles.h"
#include "platform/pc/video.h"
#include "tests/support/test_support.h"
#include "viewer/catalogue/list_panel.h"
#include "viewer/catalogue/metadata.h"
#include "viewer/frontend/options_panel.h"
#include "platform/dos/session.h"

namespace {

const std::string BLANK(34, ' ');
const std::string HASHES(34, '#');

// A file whose title is its own name, so that an entry shows which file it was read from.
void art(const std::string& real_name, const std::string& title) {
  write_file(real_name, art_file(SauceFields{title, "Ann", "Crew", "20240131"}));
}
std::string title_line(const std::string& title) {
  return field(title, 19) + " by Ann" + std::string(8, ' ');
}

class Catalogue : public HeadlessPc {
 protected:
  void SetUp() override {
    HeadlessPc::SetUp();
    ASSERT_EQ(alloc_lists(), 0);
    for (unsigned char* list : {filelist, datalist, comntlist, datelist})
      std::memset(list, '#', size1);
    testoption = 1;
    std::strcpy(mask, "*.ans");
  }
  void TearDown() override {
    testoption = 1;
    std::strcpy(mask, "*.ans");
    HeadlessPc::TearDown();
  }
  // The names of the catalogue, up to its first empty record.
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (long k = 0; k < MAX_NAMES && filelist[k * NAME_RECORD] != 0; ++k)
      out.push_back(reinterpret_cast<const char*>(filelist + k * NAME_RECORD));
    return out;
  }
  TempDir dir;
};

TEST_F(Catalogue, AllocatesFourSeparateListsOnce) {
  unsigned char* lists[] = {filelist, datalist, comntlist, datelist};
  ASSERT_EQ(alloc_lists(), 0);
  EXPECT_EQ(filelist, lists[0]);
  EXPECT_EQ(datelist, lists[3]);
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      EXPECT_TRUE(lists[i] + size1 <= lists[j] || lists[j] + size1 <= lists[i]) << i << " " << j;
}

TEST_F(Catalogue, NamesInSearchOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // created in this order
    const char* mask;
    std::vector<std::string> want;
  } cases[] = {
      {"dbl files follow the ans files",
       {"b.dbl", "c.ans", "a.ans"},
       "*.ans",
       {"A.ANS", "C.ANS", "B.DBL"}},
      {"upper-case mask makes no dbl search", {"b.dbl", "a.ans"}, "*.ANS", {"A.ANS"}},
      {"mask containing *.ans", {"b.dbl", "a.ans", "xa.ans"}, "X*.ans", {"XA.ANS", "B.DBL"}},
      {"dbl search also after an empty first one", {"b.dbl", "a.ans"}, "X*.ans", {"B.DBL"}},
      {"other mask", {"b.dbl", "a.ans", "x.txt", "y.txt"}, "*.txt", {"X.TXT", "Y.TXT"}},
      {"no match", {"b.txt"}, "*.ans", {}},
      {"long names get their alias, in the order of the real names",
       {"a.ans", "Long Name.ans"},
       "*.ans",
       {"LONGNA~1.ANS", "A.ANS"}},
      {"directories are left out", {"a.ans"}, "*.*", {"A.ANS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir sub;
    for (const std::string& f : c.files) art(f, f);
    mkdir("SUB.ANS", 0755);
    std::snprintf(mask, sizeof mask, "%s", c.mask);
    getlist();
    EXPECT_EQ(names(), c.want);
    // After the last name every byte of the list is zero.
    long used = static_cast<long>(c.want.size()) * NAME_RECORD;
    for (long i = used; i < size1; ++i) ASSERT_EQ(filelist[i], 0) << "byte " << i;
  }
}

TEST_F(Catalogue, RecordsAreNamesPaddedWithZeroBytes) {
  for (const char* name : {"abcdefgh.ans", "x.ans", "noext"}) art(name, name);
  std::strcpy(mask, "*.*");
  getlist();
  ASSERT_EQ(names().size(), 3u);
  EXPECT_EQ(record_text(filelist, 0), record_of("ABCDEFGH.ANS"));
  EXPECT_EQ(record_text(filelist, 1), record_of("NOEXT"));
  EXPECT_EQ(record_text(filelist, 2), record_of("X.ANS"));
  EXPECT_STREQ(filetest, "X.ANS");
}

TEST_F(Catalogue, EntryKBelongsToNameK) {
  // Byte order of the real names: the long upper-case name comes before "a.ans".
  art("LONGNAME.ANS", "first");
  art("a.ans", "second");
  art("odd\x1b[31m name.ans", "third");
  art("z.dbl", "fourth");
  write_file("norecord.ans", art_body(400));
  getlist();
  std::vector<std::string> got = names();
  char odd[13];
  ASSERT_TRUE(pc::dos_name_of("odd\x1b[31m name.ans", odd));
  ASSERT_EQ(got, (std::vector<std::string>{"LONGNAME.ANS", "A.ANS", "NORECORD.ANS", odd, "Z.DBL"}));
  for (unsigned char ch : std::string(odd)) EXPECT_GE(ch, 0x20) << "control byte in an alias";
  const char* titles[] = {"first", "second", nullptr, "third", "fourth"};
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(entry_text(datalist, k), titles[k] ? title_line(titles[k]) : BLANK) << got[k];
  for (int k = 5; k < 10; ++k) EXPECT_EQ(entry_text(datalist, k), BLANK) << "closing entry " << k;
  EXPECT_EQ(entry_text(datalist, 10), HASHES);
  EXPECT_EQ(datpos, 10 * 34);
}

TEST_F(Catalogue, WhichListsEachKindWrites) {
  for (const char* name : {"a.ans", "b.ans", "c.ans"}) art(name, name);
  struct Case {
    int kind;
    long datalist_blanks_from;  // the closing blank entries in datalist
    unsigned char* written;     // the list that gets the 3 entries (or nullptr)
  } cases[] = {{0, 0, nullptr}, {1, 3, datalist}, {2, 3, comntlist}, {3, 3, datelist}};
  for (const Case& c : cases) {
    SCOPED_TRACE("testoption " + std::to_string(c.kind));
    for (unsigned char* list : {filelist, datalist, comntlist, datelist})
      std::memset(list, '#', size1);
    testoption = c.kind;
    getlist();
    EXPECT_EQ(names().size(), 3u);
    EXPECT_EQ(datpos, (c.datalist_blanks_from + 5) * 34);
    for (long k = c.datalist_blanks_from; k < c.datalist_blanks_from + 5; ++k)
      EXPECT_EQ(entry_text(datalist, k), BLANK) << "datalist entry " << k;
    EXPECT_EQ(entry_text(datalist, c.datalist_blanks_from + 5), HASHES);
    // datelist is cleared by every build; comntlist only ever gets the entries of its kind.
    for (long i = c.kind == 3 ? 3 * 34 : 0; i < size1; ++i)
      ASSERT_EQ(datelist[i], 0) << "datelist byte " << i;
    long comment_entries = c.kind == 2 ? 3 : 0;
    EXPECT_EQ(entry_text(comntlist, comment_entries), HASHES);
    if (c.written == nullptr) continue;
    for (long k = 0; k < 3; ++k) {
      EXPECT_NE(entry_text(c.written, k), HASHES) << "entry " << k;
      EXPECT_EQ(c.written[k * 34 + 33], ' ') << "entry " << k;  // every kind ends in a blank
    }
  }
}

TEST_F(Catalogue, EmptyDirectoryGivesEmptyCatalogue) {
  getlist();
  for (long i = 0; i < size1; ++i) ASSERT_EQ(filelist[i], 0) << "byte " << i;
  for (long k = 0; k < 5; ++k) EXPECT_EQ(entry_text(datalist, k), BLANK) << k;
  EXPECT_EQ(entry_text(datalist, 5), HASHES);
  EXPECT_EQ(datpos, 5 * 34);
}

TEST_F(Catalogue, ProgressMessageWhileBuildingThenABlankBox) {
  art("a.ans", "a");
  struct Case {
    int kind;
    const char* message;  // nullptr: none
  } cases[] = {{0, nullptr},
               {1, "Please Wait, processing SAUCE"},
               {2, "Reading SAUCE Extended record"},
               {3, "Reading SAUCE Extended record"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("testoption " + std::to_string(c.kind));
    pc::stop();
    start();
    headless->record_frames(true);
    // Something in the box and around it, to see what the build clears.
    for (int y = 5; y <= 12; ++y)
      for (int x = 41; x <= 79; ++x) {
        text_memory[cell_offset(x, y)] = 'x';
        text_memory[cell_offset(x, y) + 1] = 0x4E;
      }
    testoption = c.kind;
    getlist();
    // What the display showed during the build.
    ASSERT_FALSE(headless->log().empty());
    const std::vector<unsigned char>& shown = headless->log().front().text;
    std::string row7;
    for (int x = 44; x < 44 + 29; ++x) row7 += static_cast<char>(shown[cell_offset(x, 7)]);
    if (c.message) {
      EXPECT_EQ(row7, c.message);
      EXPECT_EQ(shown[6 * 160 + 43 * 2 + 1], 7);
    } else {
      EXPECT_EQ(row7, std::string(29, '\0'));
    }
    // Afterwards: columns 42-78 of rows 6-11 are blank cells, the rest untouched.
    for (int y = 5; y <= 12; ++y)
      for (int x = 41; x <= 79; ++x) {
        bool box = y >= 6 && y <= 11 && x >= 42 && x <= 78;
        const unsigned char* cell = text_memory + cell_offset(x, y);
        ASSERT_EQ(cell[0], box ? 0 : 'x') << x << "," << y;
        ASSERT_EQ(cell[1], box ? 0 : 0x4E) << x << "," << y;
      }
  }
}

TEST_F(Catalogue, LeavesThePanelStateAlone) {
  art("a.ans", "a");
  filenum = 3;
  barpos = 9;
  getlist();
  EXPECT_EQ(filenum, 3);
  EXPECT_EQ(barpos, 9);
  filenum = 0;
  barpos = 6;
}

// 5,000 files: the names stop at 4,000, and while metadata is read at the last file whose
// entry still leaves room for the closing blank entries; names and entries stay paired.
TEST_F(Catalogue, FiveThousandFiles) {
  for (int i = 0; i < 4990; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.ANS", i);
    art(name, name);
  }
  for (int i = 0; i < 10; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%d.DBL", i);
    art(name, "dbl");
  }
  struct Case {
    int kind;
    long listed;
    long blanks_from;
  } cases[] = {{0, MAX_NAMES, 0},
               {1, MAX_DESCRIBED, MAX_DESCRIBED},
               {2, MAX_DESCRIBED, MAX_DESCRIBED},
               {3, MAX_DESCRIBED, MAX_DESCRIBED}};
  for (const Case& c : cases) {
    SCOPED_TRACE("testoption " + std::to_string(c.kind));
    testoption = c.kind;
    getlist();
    std::vector<std::string> got = names();
    ASSERT_EQ(static_cast<long>(got.size()), c.listed);
    char last[32];
    std::snprintf(last, sizeof last, "F%04ld.ANS", c.listed - 1);
    EXPECT_EQ(got.back(), last);
    EXPECT_EQ(datpos, (c.blanks_from + 5) * 34);
    EXPECT_LE(datpos, size1);
    for (long k = c.blanks_from; k < c.blanks_from + 5; ++k)
      EXPECT_EQ(entry_text(datalist, k), BLANK) << "closing entry " << k;
    if (c.kind != 1) continue;
    for (long k : {0L, 1000L, c.listed - 1})
      EXPECT_EQ(entry_text(datalist, k), title_line(got[k])) << "entry " << k;
  }
}

}  // namespace
