// The shelf from the command line: when the viewer opens on it by itself, --shelf, --help, and
// the runs where nothing changes (art in PATH, nothing at all).
#include <string>
#include <utility>

#include "collection.h"
#include "testkit/run_command.h"
#include "tests/support/test_support.h"

namespace {

using collection::art;
using collection::file;
using collection::folder;

// Runs the built viewer headless in the current folder; its exit status and standard output.
std::pair<int, std::string> viewer(const std::string& args) {
  std::string command = "'" BUILD_ROOT "/viewer/viewer' " + args + " 2>&1 </dev/null";
  return testkit::run_command(command);
}

bool on_shelf(const std::string& out) { return out.find("Shelf of packs") != std::string::npos; }
bool on_menu(const std::string& out) { return out.find("F1=  Help") != std::string::npos; }

TEST(ShelfCommandLine, TheShelfOpensWhereThereArePacksAndNoArtOrWhenAskedFor) {
  TempDir dir;
  collection::make_collection("col");
  folder("nothing");
  folder("docs");
  folder("docs/more");
  file("docs/README.TXT", "text");
  const struct {
    const char* args;
    bool shelf;
  } cases[] = {
      {"col", true},                      // packs and no art: the shelf
      {"col/1996", true},                 // a year of the collection
      {"col/mimic-1995", false},          // a pack: its menu, as always
      {"col/1996/acid-0596.zip", false},  // an archive: its menu
      {"nothing", false},                 // no packs, no art: the empty menu, as always
      {"docs", false},                    // folders without art are no packs
      {"--shelf nothing", true},          // asked for: the shelf, empty
      {"--shelf col/mimic-1995", true},
  };
  for (const auto& c : cases) {
    auto [status, out] = viewer(std::string("--headless --keys wait:5 --dump text ") + c.args);
    EXPECT_EQ(status, 124) << c.args << out;
    EXPECT_EQ(on_shelf(out), c.shelf) << c.args << out;
    EXPECT_EQ(on_menu(out), !c.shelf) << c.args << out;
  }
  // Without PATH, the current folder decides.
  ASSERT_EQ(chdir("col"), 0);
  auto [status, out] = viewer("--headless --keys wait:5 --dump text");
  EXPECT_EQ(status, 124);
  EXPECT_TRUE(on_shelf(out)) << out;
  ASSERT_EQ(chdir(".."), 0);
  // A shelf is a folder: an archive with --shelf is refused before any screen.
  auto [refused, why] = viewer("--headless --shelf col/1996/acid-0596.zip");
  EXPECT_EQ(refused, 2);
  EXPECT_NE(why.find("--shelf needs a folder"), std::string::npos) << why;
  // --shelf takes no value.
  auto [bad, message] = viewer("--headless --shelf=yes col");
  EXPECT_EQ(bad, 2);
  EXPECT_NE(message.find("--shelf"), std::string::npos) << message;
}

TEST(ShelfCommandLine, EscapeOnTheShelfEndsWithTheViewersStatus) {
  TempDir dir;
  collection::make_collection("col");
  auto [status, out] = viewer("--headless --keys Down,Esc --dump state col");
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("cursor 1 25 visible"), std::string::npos) << out;
}

TEST(ShelfCommandLine, HelpNamesTheShelfAndItsKeys) {
  auto [status, help] = viewer("--help");
  EXPECT_EQ(status, 0);
  for (const char* word : {"--shelf", "FILE_ID.DIZ", "Backspace", "PgUp", "Home", "Escape"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

}  // namespace
