// What a shelf of packs reads of an archive without mounting it (its members' names and its
// FILE_ID.DIZ), which names are taken for archives, and a volume mounted, replaced and dropped
// in one run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_writer.h"
#include "platform/dos/archive_volume.h"
#include "platform/dos/dosfiles.h"
#include "tests/support/test_support.h"

namespace {

using archives::Kind;
using archives::Member;
using V = std::vector<std::string>;

// Collects, in the order findfirst and findnext give them, the names matching a mask with
// attribute 0; the loop ends on the first nonzero return, so no match gives an empty list.
V search(const char* mask) {
  V names;
  ffblk block;
  for (int r = findfirst(mask, &block, 0); r == 0; r = findnext(&block))
    names.emplace_back(block.ff_name);
  return names;
}

// Reads a whole file through dos_fopen in 4096-byte blocks, so it sees whatever the mounted volume
// or the folder serves for that name.
std::string read_dos(const char* name) {
  FILE* f = dos_fopen(name, "rb");
  if (!f) return "<none>";
  std::string out;
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.append(block, n);
  std::fclose(f);
  return out;
}

// Each case runs against all four kinds. Names come in member order as their last path component,
// and the diz match ignores case. Of several diz files, the shallowest is kept and, at equal
// depth, the first: "other/File_Id.Diz" is as deep as "pack/FILE_ID.DIZ" but comes later, so
// top_diz stays, with its trailing \x1a.
TEST(ArchiveSummary, NamesEveryRegularMemberAndKeepsTheShallowestDiz) {
  TempDir dir;
  const std::string deep_diz = "deep description\r\n";
  const std::string top_diz = "Top description\r\n\x1a";
  const std::string long_diz(pc::ARCHIVE_DIZ_BYTES + 5000, 'd');
  const struct {
    const char* what;
    std::vector<Member> members;
    V names;
    std::string diz;
  } cases[] = {
      {"deeper first, then shallower, in another case",
       {{"pack/sub/file_id.diz", deep_diz},
        {"pack/A.ANS", "a"},
        {"pack/FILE_ID.DIZ", top_diz},
        {"pack/more/b\xc3\xa9.ans", "b"},
        {"other/File_Id.Diz", "same depth, later"}},
       {"file_id.diz", "A.ANS", "FILE_ID.DIZ", "b\xc3\xa9.ans", "File_Id.Diz"},
       top_diz},
      {"\"./\" is the top",
       {{"./x/FILE_ID.DIZ", deep_diz}, {"./file_id.diz", top_diz}},
       {"FILE_ID.DIZ", "file_id.diz"},
       top_diz},
      {"no diz, a name like one",
       {{"FILE_ID.DIZX", "x"}, {"XFILE_ID.DIZ", "y"}},
       {"FILE_ID.DIZX", "XFILE_ID.DIZ"},
       ""},
      {"a long diz is cut",
       {{"FILE_ID.DIZ", long_diz}, {"Z.ANS", "z"}},
       {"FILE_ID.DIZ", "Z.ANS"},
       long_diz.substr(0, pc::ARCHIVE_DIZ_BYTES)},
      {"an empty archive", {}, {}, ""},
  };
  for (Kind kind : {Kind::zip, Kind::seven_zip, Kind::tar, Kind::tar_gz}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(archives::suffix(kind)) + ": " + c.what);
      if (c.members.empty() && kind != Kind::zip) continue;  // only ZIP writes an empty archive
      std::string file = std::string("pack") + archives::suffix(kind);
      {
        // The UTF-8 locale lives only for the write, so member names such as "b\xc3\xa9.ans" are
        // stored under it and the summary runs under the earlier locale.
        archives::Utf8Locale utf8;
        ASSERT_TRUE(utf8.ok());
        ASSERT_TRUE(archives::write_archive(file, kind, c.members));
      }
      pc::ArchiveSummary summary;
      // Seeding a stale name checks that summarising replaces the list rather than appending to
      // it.
      summary.names = {"stale"};
      std::string error;
      ASSERT_TRUE(pc::summarise_archive(file.c_str(), summary, error)) << error;
      EXPECT_EQ(summary.names, c.names);
      EXPECT_EQ(summary.diz, c.diz);
      // Summarising mounts nothing.
      EXPECT_EQ(pc::archive_files(), nullptr);
    }
  }
}

// 26 members of 10 MiB are 260 MiB expanded. A mount refuses that, but the ZIP summary only reads
// the directory and still lists all 27 names.
TEST(ArchiveSummary, SkipsWhatAMountWouldRefuseToExpandButKeepsTheOtherBounds) {
  TempDir dir;
  // 26 members of 10 MiB of zeros: a mount refuses the archive, a summary never expands them.
  std::vector<Member> zeros;
  for (char c = 'A'; c <= 'Z'; ++c)
    zeros.push_back({std::string(1, c) + ".ANS", std::string(10 << 20, 0)});
  zeros.push_back({"FILE_ID.DIZ", "the diz"});
  ASSERT_TRUE(archives::write_archive("bomb.zip", Kind::zip, zeros));
  std::string error;
  EXPECT_FALSE(pc::mount_archive("bomb.zip", error));
  EXPECT_NE(error.find("expands to more than"), std::string::npos) << error;
  pc::ArchiveSummary summary;
  ASSERT_TRUE(pc::summarise_archive("bomb.zip", summary, error)) << error;
  EXPECT_EQ(summary.names.size(), 27u);
  EXPECT_EQ(summary.diz, "the diz");

  // A compressed tar stream has to be expanded to be skipped: bounded as in a mount.
  ASSERT_TRUE(archives::write_archive("bomb.tar.gz", Kind::tar_gz,
                                      {{"ZERO.ANS", std::string(300 << 20, 0)}}));
  // A failing summary also clears the names left by the ZIP summary just above.
  EXPECT_FALSE(pc::summarise_archive("bomb.tar.gz", summary, error));
  EXPECT_NE(error.find("expands to more than"), std::string::npos) << error;
  EXPECT_TRUE(summary.names.empty());

  // Too many members.
  std::vector<Member> many(pc::ARCHIVE_MEMBER_LIMIT + 1);
  // Members m0 to m65536 have empty contents, so only their count crosses the limit. The error
  // text shows the limit as 65536.
  for (size_t i = 0; i < many.size(); ++i) many[i].path.append("m").append(std::to_string(i));
  ASSERT_TRUE(archives::write_archive("many.zip", Kind::zip, many));
  EXPECT_FALSE(pc::summarise_archive("many.zip", summary, error));
  EXPECT_EQ(error, "many.zip: the archive has more than 65536 members; unpack it to view it");
  // Dropping one member leaves exactly the limit, which is accepted, so the bound is "more than",
  // not "at least".
  many.pop_back();
  ASSERT_TRUE(archives::write_archive("many.zip", Kind::zip, many));
  ASSERT_TRUE(pc::summarise_archive("many.zip", summary, error)) << error;
  EXPECT_EQ(summary.names.size(), pc::ARCHIVE_MEMBER_LIMIT);

  // Not archives at all.
  ASSERT_TRUE(dir.write("text.zip", "plain text, not an archive"));
  const struct {
    const char* path;
    const char* says;
  } bad[] = {{"missing.zip", "missing.zip: No such file"},
             {"text.zip", "text.zip: not a folder or an archive"},
             {".", ".: not a folder or an archive"},
             {"missing\x1b[2J.zip", "missing\\x1B[2J.zip: No such file"}};
  for (const auto& b : bad) {
    summary.names = {"stale"};
    EXPECT_FALSE(pc::summarise_archive(b.path, summary, error)) << b.path;
    // rfind at position 0 checks that the error begins with the expected text; anything after it
    // is not compared.
    EXPECT_EQ(error.rfind(b.says, 0), 0u) << error;
    EXPECT_TRUE(summary.names.empty());
  }
}

// Only the final component's suffix counts, in any case. "dir.zip.d/p.zip" is taken, while ".zip",
// a trailing slash and "a.zip/b" are not.
TEST(ArchiveSummary, ArchiveNamesAreKnownByTheirSuffixInAnyCase) {
  for (const char* yes :
       {"pack.zip", "PACK.ZIP", "a/b/pack.7z", "x.RaR", "old.lha", "old.LZH", "p.tar", "p.tgz",
        "p.tar.gz", "P.TAR.BZ2", "p.tar.xz", "p.cab", "cd.iso", "p.tar.zst", "dir.zip.d/p.zip"})
    EXPECT_TRUE(pc::archive_pack_name(yes)) << yes;
  for (const char* no : {"", "zip", ".zip", "pack", "pack.ans", "pack.zip/", "pack.zip.txt",
                         "pack.gz.ans", "a.zip/b", "pack.zi", "readme.diz"})
    EXPECT_FALSE(pc::archive_pack_name(no)) << no;
  EXPECT_FALSE(pc::archive_pack_name(nullptr));
}

// one.zip keeps its files under "p/", but they are listed by bare name, so "*.ANS" finds them at
// the top of the volume.
TEST(ArchiveVolume, AMountReplacesTheVolumeAndAnUnmountGivesTheFolderBack) {
  TempDir dir;
  ASSERT_TRUE(dir.write("HERE.ANS", "in the folder"));
  ASSERT_TRUE(archives::write_archive("one.zip", Kind::zip,
                                      {{"p/ONE.ANS", "first archive"}, {"p/BOTH.ANS", "one"}}));
  ASSERT_TRUE(archives::write_archive("two.7z", Kind::seven_zip,
                                      {{"TWO.ANS", "second archive"}, {"BOTH.ANS", "two"}}));
  // Unmounting with nothing mounted leaves the folder visible as before.
  pc::unmount_archive();  // no-op with nothing mounted
  EXPECT_EQ(search("*.ANS"), (V{"HERE.ANS"}));
  std::string error;
  ASSERT_TRUE(pc::mount_archive("one.zip", error)) << error;
  EXPECT_EQ(search("*.ANS"), (V{"BOTH.ANS", "ONE.ANS"}));
  EXPECT_EQ(read_dos("BOTH.ANS"), "one");
  // The second archive in place of the first: a name found in the first is not opened from
  // the listing made of it.
  ASSERT_TRUE(pc::mount_archive("two.7z", error)) << error;
  // ONE.ANS was listed from one.zip, but once two.7z replaces it the name no longer opens.
  EXPECT_EQ(read_dos("ONE.ANS"), "<none>");
  EXPECT_EQ(read_dos("BOTH.ANS"), "two");
  EXPECT_EQ(search("*.ANS"), (V{"BOTH.ANS", "TWO.ANS"}));
  // A failed mount leaves the volume as it was.
  EXPECT_FALSE(pc::mount_archive("missing.zip", error));
  EXPECT_EQ(search("*.ANS"), (V{"BOTH.ANS", "TWO.ANS"}));
  // Dropped: the folder again, also for a name found in the archive.
  pc::unmount_archive();
  EXPECT_EQ(pc::archive_files(), nullptr);
  EXPECT_EQ(read_dos("TWO.ANS"), "<none>");
  EXPECT_EQ(read_dos("HERE.ANS"), "in the folder");
  EXPECT_EQ(search("*.ANS"), (V{"HERE.ANS"}));
  // A second unmount in a row changes nothing.
  pc::unmount_archive();
  EXPECT_EQ(search("*.ANS"), (V{"HERE.ANS"}));
  // And mounted again after it.
  ASSERT_TRUE(pc::mount_archive("one.zip", error)) << error;
  EXPECT_EQ(read_dos("ONE.ANS"), "first archive");
  pc::unmount_archive();
}

}  // namespace
