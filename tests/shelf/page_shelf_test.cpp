// The shelf in the web page's layout, built natively with the page's volume: each pack the
// page unpacked is a folder of its entries (`paths` and numbered files) under the shelf.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/archive_volume.h"
#include "platform/dos/session.h"
#include "platform/pc/video.h"
#include "tests/support/test_support.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/frontend/pack_run.h"
#include "viewer/frontend/start_options.h"
#include "viewer/shelf/shelf.h"

namespace {

// Stages `entries` (path, bytes) as the page leaves an unpacked pack in `folder`.
void stage(const TempDir& dir, const std::string& folder,
           const std::vector<std::pair<std::string, std::string>>& entries) {
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::string paths;
  for (size_t i = 0; i < entries.size(); ++i) {
    paths.append(entries[i].first).push_back('\0');
    ASSERT_TRUE(dir.write(folder + "/" + std::to_string(i), entries[i].second));
  }
  ASSERT_TRUE(dir.write(folder + "/paths", paths));
}

std::string row_text(int row, int from, int to) {
  std::string s;
  for (int col = from; col <= to; ++col) s += static_cast<char>(text_cell(col, row)[0]);
  return s;
}

class PageShelf : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(alloc_lists(), 0);
    reset_viewer_state();
    ASSERT_EQ(mkdir("shelf", 0700), 0);
    stage(dir, "shelf/alpha.zip",
          {{"alpha/A.ANS", "\x1b[1;31malpha\r\n\x1a"},
           {"alpha/FILE_ID.DIZ", "Alpha, unpacked by the page\r\n"}});
    stage(dir, "shelf/beta.zip", {{"B1.ANS", "b1\x1a"}, {"B2.ANS", "b2\x1a"}, {"B.TXT", "-"}});
  }
  void TearDown() override {
    pc::unmount_archive();
    pc::stop();
    pc::set_exit_handler(nullptr);
    reset_viewer_state();
  }
  TempDir dir;
};

TEST_F(PageShelf, PacksAreTheFoldersOfUnpackedEntries) {
  Shelf shelf;
  std::string error;
  ASSERT_TRUE(read_shelf("shelf", "shelf", shelf, error)) << error;
  describe_some(shelf, 0, 10);
  ASSERT_EQ(shelf.packs.size(), 2u);
  EXPECT_EQ(shelf.packs[0].name, "alpha.zip");
  EXPECT_FALSE(shelf.packs[0].folder);
  EXPECT_EQ(shelf.packs[0].art, 1);
  EXPECT_EQ(shelf.packs[0].diz, "Alpha, unpacked by the page");
  EXPECT_EQ(shelf.packs[1].art, 2);
  EXPECT_FALSE(shelf.packs[1].damaged);
  EXPECT_TRUE(opens_as_shelf("shelf"));
}

TEST_F(PageShelf, APackOpensAndItsExitComesBackToTheShelf) {
  pc::set_exit_handler(throw_on_exit);
  auto run = [](const std::string& keys) {
    pc::stop();
    reset_start_options();
    reset_viewer_state();
    set_run_switches(false, false);
    std::vector<pc::KeyScriptItem> items;
    std::string error;
    EXPECT_TRUE(pc::parse_key_script(keys, items, error)) << error;
    pc::start_with(std::make_unique<pc::HeadlessBackend>(items));
    EXPECT_EQ(chdir("shelf"), 0);
    int status = -1;
    try {
      run_viewer(true);
    } catch (const ProgramExit& e) {
      status = e.status;
    }
    EXPECT_EQ(chdir(".."), 0);
    return status;
  };
  // The second pack's menu lists its art files.
  EXPECT_EQ(run("wait:5,Down,Enter"), 124);
  EXPECT_EQ(row_text(6, 3, 8), "B1.ANS");
  EXPECT_EQ(row_text(7, 3, 8), "B2.ANS");
  EXPECT_EQ(text_cell(3, 8)[0], 0);
  // Its exit slides back to the shelf, the bar on it.
  pc::unmount_archive();
  EXPECT_EQ(run("wait:5,Down,Enter,Esc,x"), 124);
  EXPECT_EQ(row_text(2, 41, 45), "shelf");
  EXPECT_EQ(row_text(7, 3, 10), "beta.zip");
  EXPECT_EQ(text_cell(3, 7)[1], 0x02);
  // And it opens again: the page's entries stay where the page put them.
  pc::unmount_archive();
  EXPECT_EQ(run("wait:5,Down,Enter,Esc,x,Enter"), 124);
  EXPECT_EQ(row_text(6, 3, 8), "B1.ANS");
  EXPECT_EQ(row_text(7, 3, 8), "B2.ANS");
}

}  // namespace
