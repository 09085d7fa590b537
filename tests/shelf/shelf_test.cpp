// The shelf's packs: which entries are packs, their years, art counts, FILE_ID.DIZ lines, and
// when a folder opens as a shelf.
#include "viewer/shelf/shelf.h"

#include <cstring>

#include "collection.h"
#include "platform/dos/dosfiles.h"
#include "tests/support/test_support.h"
#include "viewer/catalogue/catalogue.h"

namespace {

using collection::art;
using collection::file;
using collection::folder;
using collection::zip;

// Checks the shelf functions against small collections built on disk. path_year finds a pack's
// year in its own name, or failing that in its folders. diz_first_line picks a FILE_ID.DIZ line,
// and count_art and folder_art count names the way getlist lists a folder under the current mask.
// read_shelf lists the packs, describe_some and describe_pack fill them in, and opens_as_shelf
// decides whether a folder is a shelf. mask and the name lists are globals shared with the viewer,
// so each test resets viewer state before and after use.
TEST(ShelfYear, FromTheNameOrTheFoldersNeverFromALongerNumber) {
  const struct {
    const char* path;
    int year;
  } cases[] = {
      {"1996", 1996},
      {"acid-1996.zip", 1996},
      {"1996-acid", 1996},
      {"acid_1996.tar.gz", 1996},
      {"col/1996/acid.zip", 1996},
      {"2099/pack-1980.zip", 1980},  // the pack's own name first
      {"1980", 1980},
      {"2099", 2099},
      {"1979", 0},
      {"2100", 0},
      {"ice9605", 0},
      {"pack19961", 0},
      {"12345", 0},
      {"blah", 0},
      {"", 0},
      {"a1996b", 0},
      {"col/acid", 0},
  };
  // A year counts only as four digits from 1980 to 2099 with no letter or digit touching them. So
  // "pack19961", "a1996b" and "12345" give 0, and "ice9605" gives 0 because 9605 is out of range.
  // The pack's own name is read before its folders, so "2099/pack-1980.zip" gives 1980.
  for (const auto& c : cases) EXPECT_EQ(path_year(c.path), c.year) << c.path;
}

TEST(ShelfDiz, FirstLineWithTextTrimmedAndBounded) {
  const struct {
    std::string diz;
    std::string line;
  } cases[] = {
      {"\r\n  hello  \r\nnext", "hello"},
      {"\n\n\t\n  second\n", "second"},
      {"one\ttwo", "one two"},
      {"\x1a"
       "after the end",
       ""},
      {"\n  \n\x1a"
       "after",
       ""},
      {"\xB0\xB1\xB2 art \xDB", "\xB0\xB1\xB2 art \xDB"},
      {"", ""},
      {std::string(100, 'x'), std::string(DIZ_LINE, 'x')},
      {"last line without end", "last line without end"},
  };
  // Leading CR, LF and blank lines are skipped, a tab becomes a space and the line is trimmed. A
  // 0x1A byte ends the text even after blank lines, high bytes pass through unchanged, and 100 'x'
  // are cut to DIZ_LINE.
  for (const auto& c : cases) EXPECT_EQ(diz_first_line(c.diz), c.line) << c.diz;
}

// The files of an archive are counted by the rule of the catalogue: the same count as a build
// of the catalogue finds in a folder holding the same files, for every mask.
TEST(ShelfArtCount, ArchiveNamesCountAsTheCatalogueListsAFolder) {
  // The name lists must be allocated before getlist can fill them.
  ASSERT_EQ(alloc_lists(), 0);
  TempDir dir;
  const std::vector<std::string> names = {
      "a.ans",           "B.ANS",           "c.dbl",     ".hidden.ans",      "notes.txt",
      "a long name.ans", "a long nam2.ans", "x.ANS.txt", "\xC3\x84rger.ans", "scene.dbl.ans"};
  // The names mix case, a leading dot, a double extension, UTF-8 and two long names with the same
  // start, so the rule is tested on names that need converting.
  for (const std::string& n : names) file(n, art(n));
  for (const char* m : {"*.ans", "*.dbl", "*.*", "a*.*", "*.ANS", "?.ans"}) {
    reset_viewer_state();
    // The mask is zeroed before copying so a shorter mask leaves no tail of the previous one and
    // stays terminated.
    std::memset(mask, 0, sizeof mask);
    std::memcpy(mask, m, std::strlen(m));
    testoption = 0;
    // Fills the name records from the current directory, which is the scratch folder, under the
    // mask just set.
    getlist();
    long listed = 0;
    while (listed < MAX_NAMES && name_record(listed)[0] != 0) ++listed;
    // The records are counted up to the first empty name or MAX_NAMES. The count of the same names
    // converted to DOS form must match that number.
    EXPECT_EQ(count_art(pc::dos_names_of_files(names)), listed) << m;
    EXPECT_EQ(folder_art("."), listed) << m;
  }
  // Resets viewer state so the last mask does not reach later tests.
  reset_viewer_state();
}

class ShelfCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(alloc_lists(), 0);
    reset_viewer_state();
    // Builds the test collection under "col" inside the scratch directory; this needs the lists
    // allocated and the state reset first.
    collection::make_collection("col");
  }
  void TearDown() override { reset_viewer_state(); }
  // Members are built before SetUp runs and destroyed after TearDown, so the collection is made
  // inside the scratch directory and the state is reset before the old working directory returns.
  TempDir dir;
};

TEST_F(ShelfCollection, PacksAreFoldersAndArchivesByNameInByteOrder) {
  Shelf shelf;
  std::string error;
  ASSERT_TRUE(read_shelf("col", "col", shelf, error)) << error;
  std::vector<std::string> names;
  for (const ShelfPack& p : shelf.packs) names.push_back(p.name);
  // Byte order puts "\xC3\x84rger..." last, because its first byte is above every ASCII letter.
  EXPECT_EQ(names, (std::vector<std::string>{"1996", "1997", "damaged.zip", "empty.zip",
                                             "mimic-1995", "\xC3\x84rger-pack-1998.zip"}));
  // Reading a shelf only lists the packs; counts, years and DIZ lines wait for describing.
  EXPECT_EQ(shelf.described, 0u);
  for (const ShelfPack& p : shelf.packs) EXPECT_FALSE(p.described) << p.name;
  // A missing folder gives false and an error message.
  EXPECT_FALSE(read_shelf("no such folder", "x", shelf, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(ShelfCollection, DescribingFillsCountsDizYearsAndFindsShelvesAndDamage) {
  Shelf shelf;
  std::string error;
  ASSERT_TRUE(read_shelf("col", "col", shelf, error));
  // First those from index 4 on, then round to the start.
  std::vector<size_t> first = describe_some(shelf, 4, 3);
  // With six packs, describing three from index 4 takes 4 and 5, then wraps to 0.
  EXPECT_EQ(first, (std::vector<size_t>{4, 5, 0}));
  describe_some(shelf, 0, 100);
  // The second call also passes the packs described by the first, yet described ends equal to the
  // pack count, not above it.
  EXPECT_EQ(shelf.described, shelf.packs.size());
  const struct {
    const char* name;
    int year;
    bool damaged, is_shelf;
    long art, packs;
    std::string diz;
  } expected[] = {
      {"1996", 1996, false, true, 0, 2, ""},
      {"1997", 1997, false, true, 0, 1, ""},
      {"damaged.zip", 0, true, false, 0, 0, ""},
      {"empty.zip", 0, false, false, 0, 0, ""},
      {"mimic-1995", 1995, false, false, 1, 0, ""},
      {"\xC3\x84rger-pack-1998.zip", 1998, false, false, 1, 0,
       "\x1b[31mred \x07 bell \xDB\xDB and a line far longer than the column"},
  };
  // Year folders are shelves holding packs, with no art of their own. A damaged zip is flagged,
  // and the DIZ comes back with its escape and bell bytes and at full length.
  ASSERT_EQ(shelf.packs.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const ShelfPack& p = shelf.packs[i];
    const auto& e = expected[i];
    EXPECT_EQ(p.name, e.name);
    EXPECT_EQ(p.year, e.year) << e.name;
    EXPECT_EQ(p.damaged, e.damaged) << e.name;
    EXPECT_EQ(p.shelf, e.is_shelf) << e.name;
    EXPECT_EQ(p.art, e.art) << e.name;
    EXPECT_EQ(p.packs, e.packs) << e.name;
    EXPECT_EQ(p.diz, e.diz) << e.name;
  }
  // A year's folder: the packs of 1996 take the year of the folder they are in.
  Shelf year;
  ASSERT_TRUE(read_shelf("col/1996", "col/1996", year, error));
  describe_some(year, 0, 100);
  ASSERT_EQ(year.packs.size(), 2u);
  EXPECT_EQ(year.packs[0].name, "acid-0596.zip");
  EXPECT_EQ(year.packs[0].art, 2);
  // The name "acid-0596.zip" holds no year, so the year comes from the folder "1996".
  EXPECT_EQ(year.packs[0].year, 1996);
  EXPECT_EQ(year.packs[0].diz, "\xB0\xB1\xB2 ACiD Productions \xB2\xB1\xB0");
  EXPECT_FALSE(year.packs[0].folder);
  EXPECT_EQ(year.packs[1].name, "ice9605");
  EXPECT_EQ(year.packs[1].art, 2);  // the .DBL file too, as the catalogue lists it
  EXPECT_EQ(year.packs[1].year, 1996);
  EXPECT_EQ(year.packs[1].diz, "iCE pack for May");
  EXPECT_TRUE(year.packs[1].folder);
  // Counting follows the mask of the viewer (--mask, F5).
  std::memcpy(mask, "*.dbl", 6);
  describe_pack(year.packs[1]);
  EXPECT_EQ(year.packs[1].art, 1);
}

TEST_F(ShelfCollection, AFolderOpensAsAShelfOnlyWithoutArtAndWithPacksThatHaveSome) {
  folder("cases");
  // Creates a folder under "cases", lets the case fill it, and returns its path.
  auto make = [](const std::string& name, void (*fill)(const std::string&)) {
    std::string path = "cases/" + name;
    folder(path);
    fill(path);
    return path;
  };
  const struct {
    const char* name;
    void (*fill)(const std::string&);
    bool shelf;
  } cases[] = {
      {"empty", [](const std::string&) {}, false},
      {"art and a pack",
       [](const std::string& p) {
         file(p + "/A.ANS", art("a"));
         zip(p + "/pack.zip", {{"B.ANS", art("b")}});
       },
       false},
      {"an archive with art",
       [](const std::string& p) {
         zip(p + "/pack.zip", {{"B.ANS", art("b")}});
       },
       true},
      {"an archive without art",
       [](const std::string& p) {
         zip(p + "/pack.zip", {{"B.TXT", "b"}});
       },
       false},
      {"a folder with art",
       [](const std::string& p) {
         folder(p + "/pack");
         file(p + "/pack/B.ANS", art("b"));
       },
       true},
      {"a year of folders with art",
       [](const std::string& p) {
         folder(p + "/1996");
         folder(p + "/1996/pack");
         file(p + "/1996/pack/B.ANS", art("b"));
       },
       true},
      {"folders without art",
       [](const std::string& p) {
         folder(p + "/docs");
         file(p + "/docs/README.TXT", "x");
         folder(p + "/docs/more");
       },
       false},
      {"art deeper than a year",
       [](const std::string& p) {
         folder(p + "/a");
         folder(p + "/a/b");
         folder(p + "/a/b/c");
         file(p + "/a/b/c/B.ANS", art("b"));
       },
       false},
      {"a damaged archive only",
       [](const std::string& p) { file(p + "/pack.zip", "PK\x03\x04 damaged"); }, false},
  };
  // A folder opens as a shelf only when it has no art itself and holds a pack with art. That pack
  // can be an archive, a folder or a folder within a year folder. Art three levels down and a
  // damaged archive do not count.
  for (const auto& c : cases) EXPECT_EQ(opens_as_shelf(make(c.name, c.fill)), c.shelf) << c.name;
  EXPECT_TRUE(opens_as_shelf("col"));
  // mimic-1995 holds art of its own, so it is a pack, not a shelf.
  EXPECT_FALSE(opens_as_shelf("col/mimic-1995"));
}

}  // namespace
