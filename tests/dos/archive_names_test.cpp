// Archives as collections: names beyond ASCII (UTF-8 from modern archivers, CP437 bytes from
// DOS ones) list as the same files in a folder do, links resolve as a folder's do, a long
// animated member replays as from a folder, and the bounds count what is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "tests/hostile/programs.h"
#include "tests/hostile/tmux_pane.h"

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
  std::vector<Member> members =
      members_for({"caf\xc3\xa9.ans", "CAFE.ANS",
                   "\xc3\x91"
                   "and\xc3\xba piece.ans",
                   "zeta.ans", "\xce\xb1\xce\xb2\xce\xb3.ANS", "\xe6\x97\xa5.ans",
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

TEST_F(ArchiveNames, LhaNamesOfDosArchiversAreReadAsCodePage437) {
  // LHA names reach the program only as characters: CP437 ones list as the folder that 7-Zip
  // unpacks them to, in UTF-8 ("CAFé", "ÄÖ"), also after a name in ASCII.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"plain.ans", "plain.ans"},
      {"CAF\x82.ANS", "CAF\xc3\xa9.ANS"},
      {"\x8e\x99.ANS", "\xc3\x84\xc3\x96.ANS"},
      {"Z.ANS", "Z.ANS"}};
  std::vector<Member> members;
  int n = 0;
  for (const auto& [stored, unpacked] : names) {
    ++n;
    std::string art = art_file("piece " + std::to_string(n), "Piece " + std::to_string(n));
    members.push_back({stored, art});
    ASSERT_TRUE(write_file(folder / unpacked, art));
  }
  ASSERT_TRUE(write_file(scratch / "dos.lzh", archives::lha_archive(members)));
  expect_as_folder("CP437 lzh", scratch / "dos.lzh");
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

// ---- Links --------------------------------------------------------------------------------

TEST_F(ArchiveNames, LinksToOtherMembersResolveAsInAFolderAndLinksOutAreLeftOut) {
  const std::string a = art_file("the linked piece", "Linked");
  const std::string b = art_file("another piece", "Another");
  // Links that lead out of the archive, to nothing, round in a loop or to a folder.
  const std::vector<Member> left_out = {
      {"pack/OUT.ANS", "../../../../etc/passwd", Member::symlink},
      {"pack/ABS.ANS", "/etc/passwd", Member::symlink},
      {"pack/DANGLE.ANS", "nothing.ans", Member::symlink},
      {"pack/LOOP1.ANS", "LOOP2.ANS", Member::symlink},
      {"pack/LOOP2.ANS", "LOOP1.ANS", Member::symlink},
      {"pack/DIR.ANS", "sub", Member::symlink},
  };
  // Links to regular members: beside, from a folder below, through another link.
  std::vector<Member> members = {
      {"pack/A.ANS", a},
      {"pack/sub/B.ANS", b},
      {"pack/SYM.ANS", "A.ANS", Member::symlink},
      {"pack/sub/UP.ANS", "../A.ANS", Member::symlink},
      {"pack/CHAIN.ANS", "SYM.ANS", Member::symlink},
      {"pack/DOWN.ANS", "./sub/B.ANS", Member::symlink},
  };
  members.insert(members.end(), left_out.begin(), left_out.end());
  for (const auto& [name, bytes] :
       std::vector<std::pair<std::string, std::string>>{{"A.ANS", a},
                                                        {"B.ANS", b},
                                                        {"SYM.ANS", a},
                                                        {"UP.ANS", a},
                                                        {"CHAIN.ANS", a},
                                                        {"DOWN.ANS", b},
                                                        {"HARD.ANS", a},
                                                        {"HARD2.ANS", b}})
    ASSERT_TRUE(write_file(folder / name, bytes));
  std::vector<Member> tar_members = members;
  tar_members.push_back({"pack/HARD.ANS", "pack/A.ANS", Member::hardlink});
  tar_members.push_back({"pack/more/HARD2.ANS", "pack/sub/B.ANS", Member::hardlink});
  ASSERT_TRUE(archives::write_archive(scratch / "links.tar", Kind::tar, tar_members));
  ASSERT_TRUE(archives::write_archive(scratch / "links.tar.gz", Kind::tar_gz, tar_members));
  expect_as_folder("tar", scratch / "links.tar");
  expect_as_folder("tar.gz", scratch / "links.tar.gz");
  // ZIP has no hard links.
  std::filesystem::remove(folder / "HARD.ANS");
  std::filesystem::remove(folder / "HARD2.ANS");
  ASSERT_TRUE(archives::write_archive(scratch / "links.zip", Kind::zip, members));
  expect_as_folder("zip", scratch / "links.zip");
}

// ---- Long files and large collections ------------------------------------------------------

// An animation of `size` bytes: numbered frames written all over the screen in turn.
std::string animation(size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i) {
    char frame[64];
    std::snprintf(frame, sizeof frame, "\x1b[%d;%dH\x1b[1;3%dm frame %07d ", 1 + i % 20,
                  1 + (i * 7) % 60, 1 + i % 7, i);
    out += frame;
  }
  return out;
}

TEST_F(ArchiveNames, ALongAnimationReplaysTheSameFramesAsFromAFolder) {
  const std::string anim = animation(size_t{2} << 20);
  ASSERT_TRUE(write_file(folder / "ANIM.ANS", anim));
  ASSERT_TRUE(write_file(folder / "SHORT.ANS", art_file("short", "Short")));
  const Locale& c = locales[0];
  // The paced replay to its end, and the first screen of the scrolling view.
  const char* const runs[] = {"Enter", "F2,Enter,PgDn,PgDn"};
  std::vector<std::string> expected;
  for (const char* keys : runs) {
    Options o = headless(viewer_path, folder.path(), keys, "screen,state");
    o.argv.insert(o.argv.end(), {"--speed=28800"});
    Result r = run(o);
    ASSERT_EQ(r.status, 124) << r.how();
    expected.push_back(r.out);
  }
  // Tens of thousands of frames at 28,800 bps.
  ASSERT_NE(expected[0].find("frames "), std::string::npos);
  EXPECT_GT(std::stol(expected[0].substr(expected[0].find("frames ") + 7)), 70000);
  for (Kind kind : {Kind::zip, Kind::seven_zip, Kind::tar_gz}) {
    std::string file = scratch / (std::string("anim") + archives::suffix(kind));
    ASSERT_TRUE(archives::write_archive(
        file, kind, {{"p/ANIM.ANS", anim}, {"p/SHORT.ANS", art_file("short", "Short")}}));
    for (size_t i = 0; i < std::size(runs); ++i) {
      Options o = headless(viewer_path, scratch.path(), runs[i], "screen,state");
      o.argv.insert(o.argv.end(), {"--speed=28800", file});
      o.env.insert(o.env.end(), c.env.begin(), c.env.end());
      Result r = run(o);
      EXPECT_EQ(r.status, 124) << r.how();
      EXPECT_EQ(r.out, expected[i]) << archives::suffix(kind) << ", keys " << runs[i];
    }
  }
}

TEST_F(ArchiveNames, ACollectionWhoseMusicAndArchivesPassTheKeptBoundOpens) {
  // 45 tunes and nested archives of 1 MiB each that do not compress, and the art of the packs.
  std::vector<Member> members;
  std::mt19937 rng(7);
  for (int i = 0; i < 45; ++i) {
    std::string noise(size_t{1} << 20, '\0');
    for (char& c : noise) c = static_cast<char>(rng() & 0xFF);
    std::string name = "packs/p" + std::to_string(i % 5) + "/TUNE" + std::to_string(i) +
                       (i % 3 == 0 ? ".ZIP" : ".MOD");
    members.push_back({name, noise});
  }
  for (int i = 0; i < 5; ++i) {
    std::string name = "ART" + std::to_string(i) + ".ANS";
    std::string art = art_file("collected " + std::to_string(i), "Collected");
    members.push_back({"packs/p" + std::to_string(i) + "/" + name, art});
    ASSERT_TRUE(write_file(folder / name, art));
  }
  for (Kind kind : {Kind::zip, Kind::tar}) {
    std::string file = scratch / (std::string("collection") + archives::suffix(kind));
    ASSERT_TRUE(archives::write_archive(file, kind, members));
    ASSERT_GT(std::filesystem::file_size(file), size_t{45} << 20);
    // The list and the pictures are those of the art alone in a folder.
    for (const char* s : {"", "Down,Enter", "Down,Down,Down,Down,Enter", "F8,Right"})
      EXPECT_EQ(run_dumps(scratch.path(), s, {file}, locales[0]),
                run_dumps(folder.path(), s, {}, locales[0]))
          << archives::suffix(kind) << ", keys " << s;
    // Every tune is listed with its whole length under the mask *.*, and opens.
    Options o = headless(viewer_path, scratch.path(), keys("", "Down", 50, "Enter"), "screen");
    o.argv.insert(o.argv.end(), {"--mask=*.*", file});
    Result r = run(o);
    EXPECT_EQ(r.status, 124) << r.how();
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(ArchiveNames, AnArchiveOfTooManyMembersIsRefusedWithOneLine) {
  std::vector<Member> many(65537);
  for (size_t i = 0; i < many.size(); ++i) many[i].path.append("m/").append(std::to_string(i));
  ASSERT_TRUE(archives::write_archive(scratch / "many.zip", Kind::zip, many));
  Options o = headless(viewer_path, scratch.path(), "", "screen");
  o.argv.push_back(scratch / "many.zip");
  Result r = run(o);
  EXPECT_TRUE(r.exited && r.status == 2) << r.how();
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "viewer: " + scratch / "many.zip" +
                       ": the archive has more than 65536 members; unpack it to view it\n");
  // One fewer is read.
  many.pop_back();
  ASSERT_TRUE(archives::write_archive(scratch / "many.zip", Kind::zip, many));
  r = run(o);
  EXPECT_EQ(r.status, 124) << r.how();
}

// ---- Nothing but the archive ----------------------------------------------------------------

// The files a traced headless run opens, one per line, after `script` on `file`.
std::vector<std::string> opened_files(const std::string& dir, const std::string& file,
                                      const std::string& script, const Locale& locale) {
  std::string strace = shell_output("command -v strace");
  strace = strace.substr(0, strace.find('\n'));
  if (strace.empty()) return {"(no strace)"};
  ScratchDir logs("archive-opens");
  Options o = headless(viewer_path, dir, script, "state");
  o.argv.insert(o.argv.end(), {"--mask=*.*", file});
  o.argv.insert(o.argv.begin(), {strace, "-f", "-ff", "-qq", "-y", "-s", "512", "-e", "signal=none",
                                 "-e", "trace=%file,%desc", "-o", logs / "calls"});
  o.env.insert(o.env.end(), locale.env.begin(), locale.env.end());
  const char* asan = getenv("ASAN_OPTIONS");
  o.env.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"});
  Result r = run(o);
  EXPECT_EQ(r.status, 124) << r.how();
  std::vector<std::string> opened;
  const std::regex open_call(R"re(^(open|openat|openat2|creat)\(.* = \d+<([^>]*)>)re");
  for (const auto& f : std::filesystem::directory_iterator(logs.path())) {
    std::istringstream in(read_file(f.path()));
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, open_call)) opened.push_back(m[2].str());
  }
  return opened;
}

TEST_F(ArchiveNames, ReadingUnicodeNamesOpensNoCharacterSetModule) {
  if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  std::vector<Member> members =
      members_for({"caf\xc3\xa9.ans", "\xe6\x97\xa5\xe6\x9c\xac.ans", "plain.ans"});
  for (Kind kind : {Kind::seven_zip, Kind::zip}) {
    std::string file = scratch / (std::string("names") + archives::suffix(kind));
    {
      archives::Utf8Locale utf8;
      ASSERT_TRUE(archives::write_archive(file, kind, members));
    }
    // Shared libraries (but no character-set module), the program's own reader module, and
    // the C library's data for a UTF-8 locale, which names are read in.
    const std::regex allowed(
        R"(^/(usr/)?lib(64|32)?/[^/]*\.so[.0-9]*$|^/(usr/)?lib(64|32)?/[^/]+/[^/]*\.so[.0-9]*$)"
        R"(|^/etc/ld\.so\.cache$|^/.*/oxil/oxil-archive\.so$|^/usr/lib/locale/.*$)"
        R"(|^(/usr/share/locale|/etc)/locale\.alias$)"
        R"(|^/usr/lib/[^/]+/gconv/gconv-modules(\.cache)?$)");
    for (const Locale& locale : locales) {
      // The list, a picture opened from each, the metadata columns.
      std::vector<std::string> opened = opened_files(
          scratch.path(), file, "Enter,Space,Down,Enter,Space,Down,Enter,Space,F8,Right", locale);
      ASSERT_FALSE(opened.empty());
      int archive_opens = 0;
      for (const std::string& path : opened) {
        if (path == file) {
          ++archive_opens;
          continue;
        }
        if (sanitized_build && path.rfind("/proc/", 0) == 0) continue;
        EXPECT_TRUE(std::regex_match(path, allowed))
            << archives::suffix(kind) << ", " << locale.what << ": " << path;
        EXPECT_EQ(
            path.find("/gconv/") != std::string::npos && path.find(".so") != std::string::npos,
            false)
            << path;
      }
      // Opened to tell a folder from an archive, and to read it; kept open to read the pictures
      // from, never opened again.
      EXPECT_EQ(archive_opens, 2) << archives::suffix(kind) << ", " << locale.what << ": "
                                  << testing::PrintToString(opened);
    }
  }
}

}  // namespace
