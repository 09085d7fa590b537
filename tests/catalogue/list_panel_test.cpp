// The list panel on the headless PC: what each row shows, the bar and its colour, and where the
// navigation keys leave the view and the bar.
#include "viewer/catalogue/list_panel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "art_files.h"
#include "platform/pc/video.h"
#include "tests/support/test_support.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/catalogue/metadata.h"
#include "viewer/base/display_options.h"
#include "viewer/frontend/options_panel.h"
#include "viewer/base/screen_primitives.h"

namespace {

const unsigned char* cell(int x, int y) { return text_memory + cell_offset(x, y); }

// `count` characters of row y from column x (zero bytes kept).
std::string chars(int x, int y, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>(cell(x + i, y)[0]);
  return s;
}
std::vector<int> attrs(int x, int y, int count) {
  std::vector<int> a;
  for (int i = 0; i < count; ++i) a.push_back(cell(x + i, y)[1]);
  return a;
}

// Catalogue names and entries written straight into the lists: "E<k>.ANS" unless given, and
// entries that name their kind and index.
void fill_catalogue(int count, const std::vector<std::string>& names = {}) {
  std::memset(filelist, 0, size1);
  for (unsigned char* list : {datalist, comntlist, datelist}) std::memset(list, 0, size1);
  for (int k = 0; k < count; ++k) {
    // Appended piece by piece: GCC 12 takes "E" + std::to_string(k) for an overlapping copy
    // at -O3 (a false -Wrestrict).
    std::string name = "E";
    name += std::to_string(k);
    name += ".ANS";
    if (k < static_cast<int>(names.size())) name = names[k];
    std::memcpy(filelist + k * NAME_RECORD, name.data(), name.size());
  }
  const char* kinds[] = {"title", "comment", "date"};
  unsigned char* lists[] = {datalist, comntlist, datelist};
  for (int kind = 0; kind < 3; ++kind)
    for (long k = 0; k < std::min<long>(count, MAX_DESCRIBED); ++k) {
      std::string e = field(std::string(kinds[kind]) + " " + std::to_string(k), 34);
      std::memcpy(lists[kind] + k * 34, e.data(), 34);
    }
  for (long k = count; k < count + 5 && k < MAX_ENTRIES; ++k)
    std::memcpy(datalist + k * 34, crap5, 34);
}

std::string name_of(long k) {
  const unsigned char* r = name_record(k);
  return r ? std::string(reinterpret_cast<const char*>(r), 15) : std::string(15, '\0');
}
std::string entry_of(const unsigned char* list, long k) {
  const unsigned char* e = metadata_entry(list, k);
  return e ? std::string(reinterpret_cast<const char*>(e), 34) : std::string(34, '\0');
}

class ListPanel : public HeadlessPc {
 protected:
  void SetUp() override {
    HeadlessPc::SetUp();
    ASSERT_EQ(alloc_lists(), 0);
    reset_viewer_state();
  }
  void TearDown() override {
    reset_viewer_state();
    HeadlessPc::TearDown();
  }
  // The panel as main first draws it.
  static void draw_panel() {
    setlist(filenum);
    setdatalist(filenum);
    drawbar();
  }
  // Every row shows its catalogue entry, the bar is on barpos in `bar_attr` and nowhere else.
  static void expect_panel(const unsigned char* data, int bar_attr = 2) {
    for (int row = 6; row <= 11; ++row) {
      long k = filenum + row - 6;
      EXPECT_EQ(chars(3, row, 15), name_of(k)) << "row " << row;
      if (data) {
        EXPECT_EQ(chars(43, row, 34), entry_of(data, k)) << "row " << row;
      }
      std::vector<int> want(15, 7);
      if (row == barpos) std::fill(want.begin(), want.begin() + 13, bar_attr);
      EXPECT_EQ(attrs(3, row, 15), want) << "row " << row;
    }
  }
};

TEST_F(ListPanel, RowsShowNamesAndTheEntriesOfTheCurrentKind) {
  fill_catalogue(9);
  // Junk everywhere, so that every drawn cell shows.
  for (int i = 0; i < 4000; i += 2) {
    text_memory[i] = 'x';
    text_memory[i + 1] = 0x4E;
  }
  setlist(2);
  for (int row = 6; row <= 11; ++row) {
    EXPECT_EQ(chars(3, row, 15), name_of(2 + row - 6)) << row;
    EXPECT_EQ(attrs(3, row, 15), std::vector<int>(15, 7)) << row;
    EXPECT_EQ(chars(2, row, 1), "x");
    EXPECT_EQ(chars(18, row, 1), "x");
  }
  // Entries 6 and 7 run into the empty record after the last name.
  setlist(5);
  EXPECT_EQ(chars(3, 9, 15), record_of("E8.ANS"));
  EXPECT_EQ(chars(3, 10, 15), std::string(15, '\0'));
  struct Case {
    int kind;
    const unsigned char* list;
  } kinds[] = {{1, datalist}, {2, comntlist}, {3, datelist}};
  for (const Case& c : kinds) {
    testoption = c.kind;
    setdatalist(3);
    for (int row = 6; row <= 11; ++row) {
      EXPECT_EQ(chars(43, row, 34), entry_of(c.list, 3 + row - 6)) << "kind " << c.kind;
      EXPECT_EQ(attrs(43, row, 34), std::vector<int>(34, 7)) << "kind " << c.kind;
      EXPECT_EQ(chars(42, row, 1) + chars(77, row, 1), "xx") << "kind " << c.kind;
    }
  }
  // Metadata off: the characters stay, the colour becomes 7.
  std::string before = chars(43, 8, 34);
  for (int i = 0; i < 34; ++i) text_memory[7 * 160 + (42 + i) * 2 + 1] = 0x4E;
  testoption = 0;
  setdatalist(0);
  EXPECT_EQ(chars(43, 8, 34), before);
  EXPECT_EQ(attrs(43, 8, 34), std::vector<int>(34, 7));
}

enum Key { UP, DOWN, PGUP, PGDN };

TEST_F(ListPanel, Navigation) {
  struct Case {
    const char* name;
    int entries, filenum, barpos;
    std::vector<Key> keys;
    int want_filenum, want_barpos;
  } cases[] = {
      {"page down at the end of 8", 8, 0, 11, {PGDN}, 5, 8},
      {"second page down changes nothing", 8, 0, 11, {PGDN, PGDN}, 5, 8},
      {"page up after the walk", 8, 0, 11, {PGDN, PGDN, PGUP}, 0, 8},
      {"page down keeps one entry of the old view", 20, 0, 7, {PGDN}, 5, 7},
      {"page up stops at the top", 20, 3, 9, {PGUP}, 0, 9},
      {"down on the bottom row scrolls", 10, 0, 11, {DOWN}, 1, 11},
      {"down on the bottom row at the end", 6, 0, 11, {DOWN}, 0, 11},
      {"down to the last entry, then no further", 10, 0, 11, {DOWN, DOWN, DOWN, DOWN, DOWN}, 4, 11},
      {"up on the top row scrolls", 10, 3, 6, {UP}, 2, 6},
      {"up on the top row at the top", 10, 0, 6, {UP}, 0, 6},
      {"down inside the panel", 10, 0, 6, {DOWN, DOWN}, 0, 8},
      {"up inside the panel", 10, 0, 9, {UP}, 0, 8},
      {"down above an empty row stays", 3, 0, 8, {DOWN}, 0, 8},
      {"empty catalogue, down", 0, 0, 6, {DOWN}, 0, 6},
      {"empty catalogue, up", 0, 0, 6, {UP}, 0, 6},
      {"empty catalogue, page down", 0, 0, 6, {PGDN}, 0, 6},
      {"empty catalogue, page up", 0, 0, 6, {PGUP}, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill_catalogue(c.entries);
    filenum = c.filenum;
    barpos = c.barpos;
    draw_panel();
    for (Key k : c.keys) {
      switch (k) {
        case UP: moveup(); break;
        case DOWN: movedown(); break;
        case PGUP: pgup(); break;
        case PGDN: pgdn(); break;
      }
    }
    EXPECT_EQ(filenum, c.want_filenum);
    EXPECT_EQ(barpos, c.want_barpos);
    expect_panel(datalist);
  }
}

TEST_F(ListPanel, ScrollingRedrawsMetadataOnlyWithOption1) {
  using Op = void (*)();
  struct Case {
    const char* name;
    Op op;
    int filenum, barpos, want_filenum;
  } cases[] = {{"down", movedown, 0, 11, 1},
               {"up", moveup, 4, 6, 3},
               {"page down", pgdn, 0, 6, 5},
               {"page up", pgup, 7, 6, 2}};
  for (const Case& c : cases) {
    for (int opt : {1, 0}) {
      SCOPED_TRACE(std::string(c.name) + ", option1 " + std::to_string(opt));
      fill_catalogue(20);
      filenum = c.filenum;
      barpos = c.barpos;
      draw_panel();
      std::string old_data = chars(43, 6, 34);
      option1 = opt;
      c.op();
      EXPECT_EQ(filenum, c.want_filenum);
      EXPECT_EQ(chars(3, 6, 15), name_of(c.want_filenum));
      EXPECT_EQ(chars(43, 6, 34), opt ? entry_of(datalist, c.want_filenum) : old_data);
    }
  }
}

TEST_F(ListPanel, BarMovesRedrawOnlyTheNames) {
  fill_catalogue(10);
  draw_panel();
  for (int i = 0; i < 34; ++i) text_memory[5 * 160 + (42 + i) * 2] = '*';
  movedown();
  movedown();
  moveup();
  EXPECT_EQ(chars(43, 6, 34), std::string(34, '*'));
  expect_panel(nullptr);
}

TEST_F(ListPanel, PageDownSeesOneLetterNamesAsEmpty) {
  fill_catalogue(12, {"A0.ANS", "A1.ANS", "A2.ANS", "A3.ANS", "A4.ANS", "Z"});
  draw_panel();
  pgdn();
  EXPECT_EQ(filenum, 0);
  expect_panel(datalist);
}

TEST_F(ListPanel, BarOnEmptyRowsAfterARebuild) {
  TempDir dir;
  for (const char* name :
       {"F0.ANS", "F1.ANS", "F2.ANS", "F3.ANS", "F4.ANS", "F5.ANS", "G0.ANS", "G1.ANS"})
    write_file(name, art_body(200));
  getlist();
  filenum = 2;
  barpos = 11;
  draw_panel();
  // The mask now finds 2 files: the catalogue is rebuilt and the view starts at the top.
  std::strcpy(mask, "G*.*");
  getlist();
  std::strcpy(mask, "*.ans");
  filenum = 0;
  draw_panel();
  EXPECT_EQ(barpos, 11);
  EXPECT_EQ(chars(3, 11, 1), std::string(1, '\0'));
  EXPECT_EQ(attrs(3, 11, 13), std::vector<int>(13, 2));
  std::vector<int> rows;
  for (int i = 0; i < 3; ++i) {
    moveup();
    rows.push_back(barpos);
  }
  // 2 files: rows 8 to 11 are empty; each Up skips at most one empty row.
  EXPECT_EQ(rows, (std::vector<int>{9, 7, 6}));
  EXPECT_EQ(name_of(1), record_of("G1.ANS"));
  expect_panel(datalist);
}

TEST_F(ListPanel, DblNamesSwitchToTheVgaMode) {
  fill_catalogue(3, {"A.ANS", "SCENE.DBL", "Z.ANS"});
  draw_panel();
  EXPECT_EQ(mode, 1);
  scrolloption = 1;
  movedown();
  EXPECT_EQ(barpos, 7);
  EXPECT_EQ(attrs(3, 7, 13), std::vector<int>(13, 3));
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(scrolloption, 0);
  EXPECT_EQ(chars(53, 4, 7), "320x200");
  EXPECT_EQ(attrs(53, 4, 7), std::vector<int>(7, 15));
  movedown();
  EXPECT_EQ(attrs(3, 8, 13), std::vector<int>(13, 2));
  EXPECT_EQ(attrs(3, 7, 15), std::vector<int>(15, 7));
  EXPECT_EQ(mode, 3);
  // Every painting of the bar on a ".DBL" name selects mode 3 again.
  mode = 4;
  moveup();
  EXPECT_EQ(mode, 3);
  // testdbl looks at the 13 characters in the bar buffer, case-sensitively.
  struct Case {
    const char* name;
    int want;
  } names[] = {{"SCENE.DBL", 3}, {"SCENE.dbl", 2}, {"X.DBLANS", 3}, {"SCENE.DB", 2}, {"", 2}};
  for (const Case& c : names) {
    std::memset(buffer, 0, sizeof buffer);
    for (size_t i = 0; c.name[i]; ++i) buffer[2 * i] = static_cast<unsigned char>(c.name[i]);
    mode = 1;
    EXPECT_EQ(testdbl(), c.want) << c.name;
    EXPECT_EQ(mode, c.want == 3 ? 3 : 1) << c.name;
  }
}

// The largest catalogue the lists hold: 4,000 names and metadata for 1,759 of them. The view
// walks to the end without reading or drawing past a list.
TEST_F(ListPanel, WalkToTheEndOfAFullCatalogue) {
  fill_catalogue(MAX_NAMES);
  barpos = 11;
  draw_panel();
  int pages = 0;
  for (int last = -1; filenum != last; ++pages) {
    last = filenum;
    pgdn();
  }
  EXPECT_EQ(filenum, MAX_NAMES - 5);
  EXPECT_EQ(barpos, 10);
  movedown();
  movedown();
  EXPECT_EQ(barpos, 10);
  EXPECT_EQ(filenum, MAX_NAMES - 5);
  expect_panel(datalist);
  for (int kind : {2, 3}) {
    testoption = kind;
    setdatalist(filenum);
    for (int row = 6; row <= 11; ++row) EXPECT_EQ(chars(43, row, 34), std::string(34, '\0'));
  }
  // Scrolling one entry at a time stops at the last name too.
  filenum = MAX_NAMES - 8;
  barpos = 11;
  testoption = 1;
  draw_panel();
  for (int i = 0; i < 5; ++i) movedown();
  EXPECT_EQ(filenum, MAX_NAMES - 6);
  EXPECT_EQ(chars(3, 11, 15), name_of(MAX_NAMES - 1));
  expect_panel(datalist);
}

}  // namespace
