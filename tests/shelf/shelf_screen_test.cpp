// The shelf on the headless PC, in-process: its screens (golden dumps), its keys, packs opened
// from it and the way back through the exit slide, and each pack starting as a run of its own.
#include "viewer/shelf/shelf_screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "collection.h"
#include "platform/dos/archive_volume.h"
#include "platform/dos/session.h"
#include "platform/pc/video.h"
#include "tests/support/test_support.h"
#include "viewer/assets/screens.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/frontend/menu.h"
#include "viewer/frontend/pack_run.h"
#include "viewer/frontend/start_options.h"

namespace {

using collection::art;
using collection::file;
using collection::folder;

std::string screen() { return std::string(reinterpret_cast<const char*>(text_memory), 4000); }

std::string row_text(const std::string& s, int row, int from, int to) {
  std::string out;
  for (int col = from; col <= to; ++col) out += s[static_cast<size_t>(cell_offset(col, row))];
  return out;
}

// Where two screens differ first; "" when they are equal.
std::string difference(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i])
      return "row " + std::to_string(i / 160 + 1) + " column " + std::to_string(i % 160 / 2 + 1);
  return a.size() == b.size() ? "" : "sizes differ";
}

void expect_golden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(PROJECT_ROOT) + "/tests/shelf/golden/" + name;
  if (std::getenv("UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  if (golden.str() != actual) {
    std::ofstream(std::string(BUILD_ROOT) + "/" + name + ".actual", std::ios::binary) << actual;
    ADD_FAILURE() << name << " differs from the golden dump; the actual dump is in " << BUILD_ROOT
                  << "/" << name << ".actual (UPDATE_GOLDEN=1 rewrites the golden file)";
  }
}

class ShelfRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(alloc_lists(), 0);
    pc::set_exit_handler(throw_on_exit);
    char* cwd = getcwd(nullptr, 0);
    root = cwd;
    std::free(cwd);
  }
  void TearDown() override {
    leave();
    pc::stop();
    pc::set_exit_handler(nullptr);
    reset_start_options();
    reset_viewer_state();
  }

  // Back in the test's folder with no archive mounted, whatever the last run left.
  void leave() {
    if (chdir(root.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << root;
    if (pc::archive_files()) pc::unmount_archive();
  }

  using Options = std::vector<std::pair<std::string, std::string>>;

  // A new program on a new headless PC: the start values, the start options `options` taken
  // as the command line takes them, the key script.
  void begin(const std::string& keys, const Options& options) {
    pc::stop();
    reset_start_options();
    reset_viewer_state();
    for (const auto& [name, value] : options) {
      std::string error;
      const pc::ProgramOption* o = pc::find_program_option(VIEWER_START_OPTIONS, name);
      EXPECT_TRUE(o && o->take(value, error)) << name << error;
    }
    std::string error;
    EXPECT_TRUE(VIEWER_START_OPTIONS.check(error)) << error;
    set_run_switches(false, false);
    std::vector<pc::KeyScriptItem> items;
    EXPECT_TRUE(pc::parse_key_script(keys, items, error)) << error;
    auto backend = std::make_unique<pc::HeadlessBackend>(items);
    backend->record_frames(true);
    headless = backend.get();
    pc::start_with(std::move(backend));
    before = screen();
  }

  // Runs the viewer in `where` as `viewer --headless [--shelf] --keys KEYS` would; returns its
  // exit status (124 when it asked for a key after the script) and keeps the frame number at
  // the end.
  int run(const std::string& where, const std::string& keys, bool shelf = false,
          const Options& options = {}) {
    leave();
    begin(keys, options);
    EXPECT_EQ(chdir(where.c_str()), 0) << where;
    int status = -1;
    try {
      run_viewer(shelf);
    } catch (const ProgramExit& e) {
      status = e.status;
    }
    frames = pc::frame_number();
    return status;
  }

  // A single run of the viewer on a pack, as `viewer PACK`: a folder, or an archive mounted.
  int run_single(const std::string& pack, const std::string& keys, const Options& options = {}) {
    leave();
    begin(keys, options);
    if (pack.ends_with(".zip")) {
      std::string error;
      EXPECT_TRUE(pc::mount_archive(pack.c_str(), error)) << error;
    } else {
      EXPECT_EQ(chdir(pack.c_str()), 0) << pack;
    }
    int status = -1;
    try {
      startup();
      for (;;) menu();
    } catch (const ProgramExit& e) {
      status = e.status;
    }
    frames = pc::frame_number();
    return status;
  }

  // The pack under the bar (the row painted in the bar's colour) and the pack in the top row.
  std::pair<std::string, std::string> bar_and_top() const {
    std::string s = screen(), bar;
    for (int row = SHELF_TOP; row < SHELF_TOP + SHELF_ROWS; ++row)
      if (s[static_cast<size_t>(cell_offset(3, row) + 1)] == 0x02) bar = row_text(s, row, 3, 32);
    auto trim = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
    return {trim(bar), trim(row_text(s, SHELF_TOP, 3, 32))};
  }

  TempDir dir;         // every run is in a fresh folder, given back at the end
  std::string root;    // that folder
  std::string before;  // the screen when the program started
  pc::HeadlessBackend* headless = nullptr;
  int64_t frames = 0;
};

std::string dumps() {
  pc::Frame f = pc::current_frame();
  return pc::dump_text(f) + pc::dump_screen(f);
}

TEST_F(ShelfRun, ScreensOfACollectionWithYearsDizLinesLongAndForeignNamesAndBadPacks) {
  collection::make_collection("col");
  const struct {
    const char* golden;
    const char* keys;
  } cases[] = {
      // The collection: two years, packs beside them, an empty and a damaged one.
      {"shelf_collection.txt", "wait:10"},
      // Before the packs are described: names and years only, the reading count below.
      {"shelf_names_first.txt", ""},
      // A year opened as a shelf: CP437 in FILE_ID.DIZ.
      {"shelf_year_1996.txt", "wait:10,Enter,wait:5"},
      // A long name cut short, the bar on it.
      {"shelf_year_1997.txt", "wait:10,Down,Enter,wait:5"},
      // The damaged pack does not open; the status row says so.
      {"shelf_damaged.txt", "wait:10,Down,Down,Enter"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run("col", c.keys, true), 124) << c.golden;
    expect_golden(c.golden, dumps());
  }
}

TEST_F(ShelfRun, KeysMoveTheBarJumpByTypedNamesAndGoBackUp) {
  folder("flat");
  std::vector<std::string> names = {"alpha", "beta", "bravo", "eagle"};
  for (int i = 0; i < 40; ++i) {
    char n[8];
    std::snprintf(n, sizeof n, "pack%02d", i);
    names.push_back(n);
  }
  for (const std::string& n : names) {
    folder("flat/" + n);
    file("flat/" + n + "/A.ANS", art(n));
  }
  const struct {
    const char* keys;
    const char* bar;
    const char* top;
  } cases[] = {
      {"", "alpha", "alpha"},
      {"Down", "beta", "alpha"},
      {"Down,Down,Up", "beta", "alpha"},
      {"Up", "alpha", "alpha"},
      {"PgDn", "pack12", "pack12"},
      {"PgDn,PgDn", "pack28", "pack23"},
      {"PgDn,PgDn,PgDn", "pack39", "pack23"},
      {"PgDn,PgDn,PgDn,PgDn", "pack39", "pack23"},
      {"End", "pack39", "pack23"},
      {"End,Down", "pack39", "pack23"},
      {"End,Home", "alpha", "alpha"},
      {"End,PgUp", "pack23", "pack07"},
      {"PgUp", "alpha", "alpha"},
      {"b", "beta", "alpha"},
      {"b,r", "bravo", "alpha"},
      {"b,x", "beta", "alpha"},
      {"e", "eagle", "alpha"},
      {"p,a,c,k,2,5", "pack25", "pack09"},
      {"P,A,C,K,3", "pack30", "pack14"},
      {"b,Down,r", "bravo", "alpha"},
      {"p,a,c,k,1,e", "eagle", "alpha"},  // no name goes on so: 'e' starts a new one
      {"Down,Down,Down,Down,Down,Down,Down,Down,Down,Down,Down,Down,Down,Down,Down,Down,Down",
       "pack13", "beta"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run("flat", c.keys, true), 124) << c.keys;
    auto [bar, top] = bar_and_top();
    EXPECT_EQ(bar, c.bar) << c.keys;
    EXPECT_EQ(top, c.top) << c.keys;
  }
  // Escape ends the program as the viewer's exit does, the screen from before back.
  EXPECT_EQ(run("flat", "Down,Esc", true), 1);
  EXPECT_EQ(difference(screen(), before), "");
  EXPECT_TRUE(cursor_visible());
}

// The names come first; the packs are described a few at a time while no key waits, those in
// view before the others, and a key typed meanwhile is taken at once.
TEST_F(ShelfRun, ThePacksInViewAreDescribedFirstBetweenKeys) {
  folder("flat");
  for (int i = 0; i < 60; ++i) {
    char n[8];
    std::snprintf(n, sizeof n, "p%02d", i);
    folder(std::string("flat/") + n);
    file(std::string("flat/") + n + "/A.ANS", art(n));
  }
  auto files_column = [](int row) { return row_text(screen(), row, 39, 43); };
  // At once: nothing described yet.
  EXPECT_EQ(run("flat", "End", true), 124);
  for (int row = SHELF_TOP; row < SHELF_TOP + SHELF_ROWS; ++row)
    EXPECT_EQ(files_column(row), "     ") << row;
  // Two frames later: the first packs in view (p43 ...) are described, and only they.
  EXPECT_EQ(run("flat", "End,wait:2", true), 124);
  EXPECT_EQ(files_column(SHELF_TOP), "    1");
  EXPECT_NE(row_text(screen(), 25, 2, 30).find("reading"), std::string::npos);
  EXPECT_EQ(run("flat", "End,wait:2,Home", true), 124);
  EXPECT_EQ(files_column(SHELF_TOP), "     ");
  // A key typed while they are read is handled in the frame it arrives.
  EXPECT_EQ(run("flat", "wait:3,Down", true), 124);
  int64_t with_key = frames;
  EXPECT_EQ(bar_and_top().first, "p01");
  EXPECT_EQ(run("flat", "wait:3", true), 124);
  EXPECT_EQ(with_key, frames);
}

TEST_F(ShelfRun, BackspaceGoesBackToTheSelectionItCameFrom) {
  collection::make_collection("col");
  const struct {
    const char* keys;
    const char* bar;
    const char* title;
  } cases[] = {
      {"wait:10,Down,Enter", "blocktronics-thirty-seven-lon\xAF", "col/1997"},
      {"wait:10,Down,Enter,Backspace", "1997", "col"},
      {"wait:10,Backspace", "1996", "col"},
      {"wait:10,End,Up,Up,Up,Up,Enter,Down,Backspace", "1997", "col"},
      {"wait:10,Enter,Down,Backspace,Enter", "acid-0596.zip", "col/1996"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run("col", c.keys, true), 124) << c.keys;
    EXPECT_EQ(bar_and_top().first, c.bar) << c.keys;
    std::string title = row_text(screen(), 2, 41, 60);
    EXPECT_EQ(title.erase(title.find_last_not_of(' ') + 1), c.title) << c.keys;
  }
}

// What is compared: the frame number when a single run of the pack ends (the exit's slide
// done, pc_exit) against the frames that pass in the shelf's run from the moment Enter is taken
// to the moment the shelf asks for its next key; the shelf's own frames before Enter are
// measured by the same run without Enter and taken off.
TEST_F(ShelfRun, APackRunsAsASingleRunAndItsExitSlidesBackToTheShelf) {
  collection::make_collection("col");
  const struct {
    const char* name;
    const char* to_pack;  // shelf keys up to the bar on the pack
    const char* pack;
    const char* in_pack;  // ends with the key that ends the exit: a jump on the shelf if kept
  } cases[] = {
      {"folder", "wait:10,End,Up", "col/mimic-1995", "Down,Enter,wait:100,x,F2,Esc,1"},
      {"zip", "wait:10,Enter,wait:5", "col/1996/acid-0596.zip", "Down,F1,wait:200,x,Esc,wait:30,i"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run("col", c.to_pack, true), 124) << c.name;
    std::string shelf = screen();
    int64_t shelf_frames = frames;
    ASSERT_EQ(run_single(c.pack, c.in_pack), 1) << c.name;
    int64_t single_frames = frames;
    std::string keys = std::string(c.to_pack) + ",Enter," + c.in_pack;
    ASSERT_EQ(run("col", keys, true), 124) << c.name;
    EXPECT_EQ(frames - shelf_frames, single_frames) << c.name;
    // The same shelf, the same bar: the key that ended the exit was not taken as a jump.
    EXPECT_EQ(difference(screen(), shelf), "") << c.name;
    EXPECT_FALSE(cursor_visible()) << c.name;
    // Half way down the slide, the shelf's top rows are uncovered above the program screen.
    bool uncovered = false;
    for (const auto& f : headless->log())
      uncovered = uncovered || (std::memcmp(f.text.data(), shelf.data(), 12 * 160) == 0 &&
                                std::memcmp(f.text.data() + 12 * 160, MENU, 160) == 0);
    EXPECT_TRUE(uncovered) << c.name;
  }
}

// Each pack starts as a run of its own would: what the first pack changed of the options is
// gone, the start options given hold again, the menu, the list and the colours are those of a
// single run.
TEST_F(ShelfRun, EveryPackStartsFromTheProgramsStartValues) {
  folder("two");
  folder("two/alpha");
  file("two/alpha/ALPHA1.ANS", art("alpha one"));
  file("two/alpha/ALPHA2.ANS", art("alpha two"));
  folder("two/beta");
  file("two/beta/B1.ANS", art("beta one"));
  file("two/beta/B2.DBL", art("beta two"));
  // Options changed in the first pack: scrolling, speed, mode, metadata column and kind, the
  // options page, the bar; then a view in the VGA overview (its shade colours).
  const char* changes =
      "Enter,F2,F3,F3,F4,F6,F7,F8,Right,Down,Enter,wait:5,Esc,F4,F4,Up,Enter,wait:5,x,Esc,x";
  const struct {
    const char* name;
    Options options;
  } cases[] = {
      {"no start options", {}},
      {"start options", {{"speed", "9600"}, {"display", "scroll"}, {"column", "comment"}}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run_single("two/beta", "", c.options), 124) << c.name;
    std::string single = screen();
    int64_t single_frames = frames;
    struct Globals {
      int16_t mode, scrolloption, mode2, DELAY, smoothoption, Window, entry;
      int testoption, option1, filenum, barpos;
      std::string mask, palette;
    };
    auto globals = [] {
      return Globals{mode,
                     scrolloption,
                     mode2,
                     DELAY,
                     smoothoption,
                     Window,
                     entry,
                     testoption,
                     option1,
                     filenum,
                     barpos,
                     mask,
                     std::string(reinterpret_cast<const char*>(Palette), 768)};
    };
    Globals g = globals();
    std::string dac(reinterpret_cast<const char*>(pc::current_frame().dac), 768);

    ASSERT_EQ(run("two", "Down", true, c.options), 124) << c.name;
    int64_t shelf_frames = frames;
    ASSERT_EQ(run("two", std::string(changes) + ",Down", true, c.options), 124) << c.name;
    int64_t after_first = frames;
    ASSERT_EQ(run("two", std::string(changes) + ",Down,Enter", true, c.options), 124) << c.name;
    EXPECT_EQ(difference(screen(), single), "") << c.name;
    EXPECT_EQ(frames - after_first, single_frames) << c.name;
    // The first pack ran (the menu rose, the views showed, the exit slid away).
    EXPECT_GT(after_first, shelf_frames + 100) << c.name;
    Globals h = globals();
    EXPECT_EQ(h.mode, g.mode) << c.name;
    EXPECT_EQ(h.scrolloption, g.scrolloption) << c.name;
    EXPECT_EQ(h.mode2, g.mode2) << c.name;
    EXPECT_EQ(h.DELAY, g.DELAY) << c.name;
    EXPECT_EQ(h.smoothoption, g.smoothoption) << c.name;
    EXPECT_EQ(h.Window, g.Window) << c.name;
    EXPECT_EQ(h.entry, g.entry) << c.name;
    EXPECT_EQ(h.testoption, g.testoption) << c.name;
    EXPECT_EQ(h.option1, g.option1) << c.name;
    EXPECT_EQ(h.filenum, g.filenum) << c.name;
    EXPECT_EQ(h.barpos, g.barpos) << c.name;
    EXPECT_EQ(h.mask, g.mask) << c.name;
    EXPECT_EQ(h.palette, g.palette) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pc::current_frame().dac), 768), dac)
        << c.name;
  }
}

}  // namespace
