// The web page's volume, built natively: the entries the page unzipped, in a folder as the page
// leaves them (their paths in `paths`, their bytes in files named by number), become the volume
// by the archive rules the desktop's reader keeps too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos/archive_volume.h"
#include "testkit/scratch_dir.h"

namespace {

// Stages `entries` (path, bytes) in the folder "pack" of the scratch directory.
void stage(const testkit::ScratchDir& dir,
           const std::vector<std::pair<std::string, std::string>>& entries) {
  ASSERT_EQ(mkdir("pack", 0700), 0);
  std::string paths;
  for (size_t i = 0; i < entries.size(); ++i) {
    paths.append(entries[i].first).push_back('\0');
    std::string name = "pack/";
    name.append(std::to_string(i));
    ASSERT_TRUE(dir.write(name, entries[i].second));
  }
  ASSERT_TRUE(dir.write("pack/paths", paths));
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const pc::ArchiveFile& f : *pc::archive_files()) out.push_back(f.name);
  return out;
}

TEST(PageVolume, EntriesBecomeFilesByTheArchiveRules) {
  testkit::ScratchDir dir;
  const std::string big = std::string(pc::ARCHIVE_HEAD_BYTES, 'h') + std::string(5000, 'm') +
                          std::string(pc::ARCHIVE_TAIL_BYTES, 't');
  stage(dir, {{"pack/A.ANS", "one"},
              {"pack/sub/", ""},
              {"../B.ANS", "two"},
              {"other/A.ANS", "three"},
              {"BIG.ANS", big}});
  std::string error;
  ASSERT_TRUE(pc::mount_archive("pack", error)) << error;
  EXPECT_EQ(names(), (std::vector<std::string>{"A.ANS", "B.ANS", "A.ANS", "BIG.ANS"}));
  const pc::ArchiveFile& kept = (*pc::archive_files())[3];
  EXPECT_EQ(kept.bytes,
            std::string(pc::ARCHIVE_HEAD_BYTES, 'h') + std::string(pc::ARCHIVE_TAIL_BYTES, 't'));
  // Nothing is kept twice: the staged entries are gone once they are the volume.
  for (const char* staged : {"pack/0", "pack/4", "pack/paths"})
    EXPECT_NE(access(staged, F_OK), 0) << staged;
}

TEST(PageVolume, TheBoundsAndBadFoldersAreRefusedWithAReason) {
  testkit::ScratchDir dir;
  std::string error;
  EXPECT_FALSE(pc::mount_archive("missing", error));
  EXPECT_EQ(error, "missing: not a folder of unpacked entries");

  std::vector<std::pair<std::string, std::string>> many;
  const size_t count = pc::ARCHIVE_KEPT_LIMIT / pc::ARCHIVE_HEAD_BYTES + 1;
  for (size_t i = 0; i < count; ++i) {
    std::string name = "Z";
    name.append(std::to_string(i)).append(".ANS");
    many.push_back({name, std::string(pc::ARCHIVE_HEAD_BYTES, 'z')});
  }
  stage(dir, many);
  EXPECT_FALSE(pc::mount_archive("pack", error));
  EXPECT_EQ(error, "the files of the archive hold more than 40 MiB; unpack it to view it");
}

TEST(PageVolume, ASummaryNamesTheEntriesAndReadsTheShallowestDizWithoutTakingThem) {
  testkit::ScratchDir dir;
  EXPECT_FALSE(pc::archive_pack_name("pack"));
  stage(dir, {{"pack/sub/file_id.diz", "deep"},
              {"pack/A.ANS", "one"},
              {"pack/sub/", ""},
              {"pack/File_Id.Diz", "top"},
              {"B\xc3\xa9.ANS", "two"}});
  EXPECT_TRUE(pc::archive_pack_name("pack"));
  EXPECT_FALSE(pc::archive_pack_name("pack/A.ANS"));
  EXPECT_FALSE(pc::archive_pack_name("missing"));
  pc::ArchiveSummary summary;
  std::string error;
  ASSERT_TRUE(pc::summarise_archive("pack", summary, error)) << error;
  EXPECT_EQ(summary.names,
            (std::vector<std::string>{"file_id.diz", "A.ANS", "File_Id.Diz", "B\xc3\xa9.ANS"}));
  EXPECT_EQ(summary.diz, "top");
  // The entries stay for the mount that may follow.
  ASSERT_TRUE(pc::mount_archive("pack", error)) << error;
  EXPECT_EQ(names(),
            (std::vector<std::string>{"file_id.diz", "A.ANS", "File_Id.Diz", "B\xc3\xa9.ANS"}));
  EXPECT_FALSE(pc::summarise_archive("missing", summary, error));
  EXPECT_EQ(error, "missing: not a folder of unpacked entries");
  pc::unmount_archive();
  EXPECT_EQ(pc::archive_files(), nullptr);
}

}  // namespace
