// Archives as collections: names beyond ASCII (UTF-8 from modern archivers, CP437 bytes from
// DOS ones) list as the same files in a folder do, links resolve as a folder's do, a long
// animated member replays as from a folder, and the bounds count what is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "tests/hostile/programs.h"

namespace {

using namespace hostile;
using archives::Kind;
using archives::Member;

// The locales a run is made in: the C locale (nothing set) and a UTF-8 one.
struct Locale {
  const char* what;
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
};
const Locale locales[] = {
    {"C locale", {{"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}, {"LANG", std::nullopt}}},
    {"UTF-8 locale", {{"LC_ALL", "C.UTF-8"}, {"LC_CTYPE", std::nullopt}, {"LANG", std::nullopt}}},
};

// Everything a headless run shows at its end, and its standard error.
std::string run_dumps(const std::string& dir, const std::string& script,
                      const std::vector<std::string>& path, const Locale& locale,
                      const std::string& dumps = "screen,state") {
  Options o = headless(viewer_path, dir, script, dumps);
  o.argv.insert(o.argv.end(), path.begin(), path.end());
  o.env.insert(o.env.end(), locale.env.begin(), locale.env.end());
  Result r = run(o);
  return "status " + std::to_string(r.status) + "\n" + r.out + "stderr: " + r.err;
}

// Scripts that show the list's names and aliases, the metadata of each file, and a picture.
const char* const scripts[] = {"", "Down,Down,Down,Down,Down,Down", "F8,Right", "Down,Enter",
                               "Down,Down,Down,Enter"};

class ArchiveNames : public ::testing::Test {
 protected:
  ScratchDir scratch{"archive-names"};
  ScratchDir folder{"archive-folder"};

  // The members as files of the folder (by the last part of their paths) and their art.
  std::vector<Member> members_for(const std::vector<std::string>& names) {
    std::vector<Member> members;
    int n = 0;
    for (const std::string& name : names) {
      ++n;
      std::string art = art_file("piece " + std::to_string(n), "Piece " + std::to_string(n));
      members.push_back({"pack/" + name, art});
      EXPECT_TRUE(write_file(folder / name, art)) << name;
    }
    return members;
  }

  // Checks that every script shows the same from `file` as from the folder, in each locale.
  void expect_as_folder(const std::string& what, const std::string& file) {
    for (const Locale& locale : locales)
      for (const char* s : scripts)
        EXPECT_EQ(run_dumps(scratch.path(), s, {file}, locale),
                  run_dumps(folder.path(), s, {}, locale))
            << what << ", " << locale.what << ", keys '" << s << "'";
  }
};

TEST_F(ArchiveNames, UnicodeNamesListAsTheSameFilesInAFolder) {
  // Accented Latin, Greek, Japanese and an emoji, around ASCII names that sort between them.
  std::vector<Member> members = members_for({"caf\xc3\xa9.ans", "CAFE.ANS",
                                             "\xc3\x91" "and\xc3\xba piece.ans", "zeta.ans",
                                             "\xce\xb1\xce\xb2\xce\xb3.ANS", "\xe6\x97\xa5.ans",
                                             "\xf0\x9f\x8e\xa8 art.ans", "b.ans"});
  for (Kind kind : {Kind::zip, Kind::seven_zip, Kind::pax}) {
    std::string file = scratch / (std::string("utf8") + archives::suffix(kind));
    {
      archives::Utf8Locale utf8;
      ASSERT_TRUE(utf8.ok());
      ASSERT_TRUE(archives::write_archive(file, kind, members));
    }
    if (kind == Kind::zip) {
      // The fixture is what 7-Zip and Python write: the names flagged as UTF-8 (bit 11).
      std::string z = read_file(file);
      ASSERT_EQ(z.compare(0, 4, "PK\x03\x04"), 0);
      ASSERT_TRUE(static_cast<unsigned char>(z[7]) & 0x08) << "no UTF-8 flag";
    }
    expect_as_folder(archives::suffix(kind), file);
  }
  // LHA: the names as stored, valid UTF-8.
  ASSERT_TRUE(write_file(scratch / "utf8.lzh", archives::lha_archive(members)));
  expect_as_folder(".lzh", scratch / "utf8.lzh");
}

TEST_F(ArchiveNames, DosNamesInCodePage437ListAsTheSameBytesInAFolder) {
  // An old DOS ZIP stores its names as CP437 bytes with no flag: "CAFé", "ÄÖ", "½".
  std::vector<Member> members =
      members_for({"CAF\x82.ANS", "\x8e\x99.ANS", "plain.ans", "HALF\xab.ANS", "Z.ANS"});
  std::string file = scratch / "dos.zip";
  ASSERT_TRUE(archives::write_archive(file, Kind::zip, members));
  std::string z = read_file(file);
  ASSERT_FALSE(static_cast<unsigned char>(z[7]) & 0x08) << "flagged as UTF-8";
  expect_as_folder("CP437 zip", file);
  ASSERT_TRUE(archives::write_archive(scratch / "dos.tar", Kind::tar, members));
  expect_as_folder("CP437 tar", scratch / "dos.tar");
}

TEST_F(ArchiveNames, ANameThatCannotBeReadIsListedUnderAnAliasWithANote) {
  // A ZIP entry flagged as UTF-8 whose name is not: written unflagged, then flagged by hand.
  std::vector<Member> members = {{"A.ANS", art_file("first", "First")},
                                 {"bad\xff.ans", art_file("second", "Second")},
                                 {"C.ANS", art_file("third", "Third")}};
  std::string file = scratch / "flagged.zip";
  ASSERT_TRUE(archives::write_archive(file, Kind::zip, members));
  std::string z = read_file(file);
  for (const char* sig : {"PK\x03\x04", "PK\x01\x02"}) {
    size_t flag_at = std::string(sig) == "PK\x03\x04" ? 6 : 8;
    for (size_t at = z.find(sig); at != std::string::npos; at = z.find(sig, at + 4))
      z[at + flag_at + 1] = static_cast<char>(z[at + flag_at + 1] | 0x08);
  }
  ASSERT_TRUE(write_file(file, z));
  for (const Locale& locale : locales) {
    SCOPED_TRACE(locale.what);
    Options o = headless(viewer_path, scratch.path(), "", "screen");
    o.argv.insert(o.argv.end(), {"--mask=*.*", file});
    o.env.insert(o.env.end(), locale.env.begin(), locale.env.end());
    Result r = run(o);
    ASSERT_EQ(r.status, 124) << r.how();
    Screen s = parse_screen(r.out);
    ASSERT_TRUE(s.ok());
    std::vector<std::string> names;
    for (int row = 6; row <= 8; ++row) names.push_back(name_on_row(s, row));
    // The made-up name sorts before the letters; every file is listed.
    EXPECT_EQ(names, (std::vector<std::string>{"_~1", "A.ANS", "C.ANS"}));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("flagged.zip: 1 name could not be read"), std::string::npos) << r.err;
  }
}

}  // namespace
