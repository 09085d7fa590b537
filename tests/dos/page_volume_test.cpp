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

std::string read_all(FILE* f) {
  std::string out;
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.append(block, n);
  return out;
}

TEST(PageVolume, EntriesBecomeFilesByTheArchiveRules) {
  testkit::ScratchDir dir;
  // Longer than any head kept before, with a distinct middle: read whole when opened.
  std::string big = std::string(size_t{1} << 20, 'h');
  for (int i = 0; i < 200000; ++i) big.append(std::to_string(i));
  big.append(std::string(pc::ARCHIVE_TAIL_BYTES, 't'));
  stage(dir, {{"pack/A.ANS", "one"},
              {"pack/sub/", ""},
              {"../B.ANS", "two"},
              {"other/A.ANS", "three"},
              {"BIG.ANS", big}});
  std::string error;
  ASSERT_TRUE(pc::mount_archive("pack", error)) << error;
  EXPECT_EQ(names(), (std::vector<std::string>{"A.ANS", "B.ANS", "A.ANS", "BIG.ANS"}));
  // The mount keeps the tails only.
  const pc::ArchiveFile& kept = (*pc::archive_files())[3];
  EXPECT_EQ(kept.size, big.size());
  EXPECT_EQ(kept.bytes, big.substr(big.size() - pc::ARCHIVE_TAIL_WINDOW));
  // Every file opens with all its bytes, read from its entry, which stays for that.
  const char* const expected[] = {"one", "two", "three"};
  for (size_t i = 0; i < 4; ++i) {
    FILE* f = pc::open_archive_file(i);
    ASSERT_NE(f, nullptr) << i;
    EXPECT_EQ(read_all(f), i < 3 ? std::string(expected[i]) : big) << i;
    std::fclose(f);
  }
  // The end of a file is read from its tail alone, also once the entry is gone.
  ASSERT_EQ(unlink("pack/4"), 0);
  FILE* f = pc::open_archive_file(3);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, -100, SEEK_END), 0);
  EXPECT_EQ(read_all(f), std::string(100, 't'));
  ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
  // The cached copy of the file read last serves it still.
  EXPECT_EQ(read_all(f), big);
  std::fclose(f);
  // Mounted again without the entry: the file is listed and cannot be opened.
  ASSERT_TRUE(pc::mount_archive("pack", error)) << error;
  EXPECT_EQ(pc::open_archive_file(3), nullptr);
  pc::unmount_archive();
}

TEST(PageVolume, AFileLongerThanAnOpenReadsShowsItsHeadAndItsTail) {
  testkit::ScratchDir dir;
  std::string huge(pc::ARCHIVE_OPEN_BYTES + 300000, '\0');
  for (size_t i = 0; i < huge.size(); ++i) huge[i] = static_cast<char>('a' + (i / 4099) % 26);
  stage(dir, {{"HUGE.ANS", huge}});
  std::string error;
  ASSERT_TRUE(pc::mount_archive("pack", error)) << error;
  const pc::ArchiveFile& kept = (*pc::archive_files())[0];
  ASSERT_EQ(kept.size, pc::ARCHIVE_OPEN_BYTES);
  FILE* f = pc::open_archive_file(0);
  ASSERT_NE(f, nullptr);
  std::string shown = read_all(f);
  std::fclose(f);
  ASSERT_EQ(shown.size(), pc::ARCHIVE_OPEN_BYTES);
  const size_t tail = kept.bytes.size();
  EXPECT_TRUE(shown.compare(0, shown.size() - tail, huge, 0, shown.size() - tail) == 0);
  EXPECT_EQ(shown.substr(shown.size() - tail), huge.substr(huge.size() - tail));
  pc::unmount_archive();
}

TEST(PageVolume, TheBoundsAndBadFoldersAreRefusedWithAReason) {
  testkit::ScratchDir dir;
  std::string error;
  EXPECT_FALSE(pc::mount_archive("missing", error));
  EXPECT_EQ(error, "missing: not a folder of unpacked entries");

  // What is kept: paths of 1 MiB each, past 40 MiB in all.
  std::vector<std::pair<std::string, std::string>> many;
  const std::string folder(size_t{1} << 20, 'f');
  const size_t count = pc::ARCHIVE_KEPT_LIMIT / (size_t{1} << 20) + 1;
  for (size_t i = 0; i < count; ++i) {
    std::string name = folder;
    name.append("/Z").append(std::to_string(i)).append(".ANS");
    many.push_back({name, "z"});
  }
  stage(dir, many);
  EXPECT_FALSE(pc::mount_archive("pack", error));
  EXPECT_EQ(error, "the files of the archive hold more than 40 MiB; unpack it to view it");
}

TEST(PageVolume, ManyLargeEntriesAreKeptByTheirTailsAndTooManyAreRefused) {
  testkit::ScratchDir dir;
  // 50 entries of 1 MiB: 50 MiB in all, kept as tails of 1 KiB.
  std::vector<std::pair<std::string, std::string>> large;
  for (int i = 0; i < 50; ++i) {
    std::string name = "M";
    name.append(std::to_string(i)).append(".MOD");
    large.push_back({name, std::string(size_t{1} << 20, static_cast<char>('a' + i % 26))});
  }
  stage(dir, large);
  std::string error;
  ASSERT_TRUE(pc::mount_archive("pack", error)) << error;
  EXPECT_EQ(pc::archive_files()->size(), 50u);
  pc::unmount_archive();

  // One member more than the bound.
  testkit::ScratchDir other;
  std::string paths;
  for (size_t i = 0; i <= pc::ARCHIVE_MEMBER_LIMIT; ++i) paths.append("d/").push_back('\0');
  ASSERT_EQ(mkdir("pack", 0700), 0);
  ASSERT_TRUE(other.write("pack/paths", paths));
  EXPECT_FALSE(pc::mount_archive("pack", error));
  EXPECT_EQ(error, "the archive has more than 65536 members; unpack it to view it");
  pc::ArchiveSummary summary;
  EXPECT_FALSE(pc::summarise_archive("pack", summary, error));
  EXPECT_EQ(error, "the archive has more than 65536 members; unpack it to view it");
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
