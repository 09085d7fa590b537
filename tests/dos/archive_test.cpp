// The programs given a PATH: a folder to run in, or (the viewer) an archive whose files form the
// folder it shows. The bundled pack, put into archives by the test, must give the screens of
// the unpacked folder cell for cell; bad archives end with one line and status 2 before any
// screen, or list files that open or say "Cannot open"; a traced run opens nothing but the
// archive and shared libraries, and writes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <regex>

#include "archive_writer.h"
#include "tests/hostile/programs.h"
#include "tests/hostile/tmux_pane.h"

namespace {

using namespace hostile;
using archives::Kind;
using archives::Member;

const std::string art_dir = PROJECT_ROOT "/examples/art";

// Everything a headless run shows at its end: the text screen, the palette, the mode and
// cursor, and the exit status.
std::string run_dumps(const std::string& dir, const std::string& script,
                      const std::vector<std::string>& path) {
  Options o = headless(viewer_path, dir, script, "screen,dac,state");
  o.argv.insert(o.argv.end(), path.begin(), path.end());
  Result r = run(o);
  return "status " + std::to_string(r.status) + "\n" + r.out + r.err;
}

// Scripts that reach every screen: the risen menu, the paced replay in 25 and 50 lines, the
// scrolling view of the long scroller, both VGA overviews, the mask editor, the SAUCE
// columns, the long name's alias and the help.
const char* const scripts[] = {
    "",
    "Down,Down,Enter",
    "F4,Down,Down,Down,Enter,wait:200",
    "F2,Down,Down,Down,Down,Down,Down,Enter,PgDn,Down,Down",
    "F4,F4,Down,Enter",
    "F4,F4,F4,Down,Down,Enter",
    "F5,C,*,Enter",
    "F8,Right",
    "F8,Right,Right,PgDn,Down,Down,Down",
    "PgDn,PgDn,Down,Down,Down,Enter",
    "F1",
};

class ArchivePack : public ::testing::Test {
 protected:
  ScratchDir scratch{"archive-test"};
};

TEST_F(ArchivePack, TheBundledPackShowsTheSameScreensFromEveryArchiveAsFromItsFolder) {
  std::map<std::string, std::string> expected;
  for (const char* s : scripts) expected[s] = run_dumps(art_dir, s, {});
  ASSERT_NE(expected[""].find("status 124"), std::string::npos) << expected[""];
  ASSERT_EQ(parse_screen(expected[""].substr(expected[""].find('\n') + 1)).ok(), true);

  // The pack inside one top folder, and spread over a top folder and folders below it.
  const struct {
    const char* what;
    std::string (*place)(const std::string&);
  } layouts[] = {
      {"top folder", [](const std::string&) -> std::string { return "oxil-pack/"; }},
      {"subfolders",
       [](const std::string& name) -> std::string {
         char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
         return c < 'f' ? "" : c < 'o' ? "oxil/pieces/" : "oxil/more/deeper/";
       }},
  };
  for (Kind kind : {Kind::zip, Kind::tar_gz, Kind::seven_zip}) {
    for (const auto& layout : layouts) {
      std::string file = scratch / (std::string("pack") + archives::suffix(kind));
      ASSERT_TRUE(
          archives::write_archive(file, kind, archives::folder_members(art_dir, layout.place)));
      for (const char* s : scripts)
        EXPECT_EQ(run_dumps(scratch.path(), s, {file}), expected[s])
            << archives::suffix(kind) << ", " << layout.what << ", keys '" << s << "'";
    }
  }
}

TEST_F(ArchivePack, AFolderPathRunsAsIfStartedThere) {
  for (const char* s : {"", "Down,Down,Enter", "F4,F4,Enter"})
    EXPECT_EQ(run_dumps(scratch.path(), s, {art_dir}), run_dumps(art_dir, s, {})) << s;
  // The loader finds its tune in the folder given.
  Options here = headless(loader_path, art_dir, "", "text");
  Options there = headless(loader_path, scratch.path(), "", "text");
  there.argv.push_back(art_dir);
  Result a = run(here), b = run(there);
  EXPECT_EQ(b.status, a.status) << b.how();
  EXPECT_EQ(b.out, a.out);
  EXPECT_NE(a.out.find("No sound"), std::string::npos) << a.out;
  // --dump-vga names its file from where the program was started.
  Options o = headless(viewer_path, scratch.path(), "F4,F4,Enter", "");
  o.argv.insert(o.argv.end(), {"--dump-vga", "out.ppm", art_dir});
  Result r = run(o);
  EXPECT_EQ(r.status, 124) << r.how();
  EXPECT_TRUE(std::filesystem::exists(scratch / "out.ppm"));
  EXPECT_FALSE(std::filesystem::exists(art_dir + "/out.ppm"));
}

// The names of the list panel's rows, top to bottom, after `moves` Down keys from the top.
std::vector<std::string> listed(const std::string& dump) {
  Screen s = parse_screen(dump);
  std::vector<std::string> names;
  for (int row = 6; row <= 11 && s.ok(); ++row) names.push_back(name_on_row(s, row));
  return names;
}

// The text screen after selecting the n-th file (from 0) and pressing Enter.
std::string shown_text(const std::string& dir, const std::vector<std::string>& path, int n) {
  Options o = headless(viewer_path, dir, keys("", "Down", n, "Enter"), "text");
  o.argv.insert(o.argv.end(), path.begin(), path.end());
  Result r = run(o);
  return r.status == 124 ? r.out : "ended: " + r.how();
}

TEST_F(ArchivePack, ANameInTwoFoldersGetsAnAliasAndBothOpen) {
  std::string file = scratch / "clash.zip";
  ASSERT_TRUE(archives::write_archive(file, Kind::zip,
                                      {{"one/cat.ans", art_file("first cat", "First")},
                                       {"two/cat.ans", art_file("second cat", "Second")},
                                       {"two/deep/CAT.ANS", art_file("third cat", "Third")}}));
  Result r = run([&] {
    Options o = headless(viewer_path, scratch.path(), "", "screen");
    o.argv.push_back(file);
    return o;
  }());
  ASSERT_EQ(r.status, 124) << r.how();
  // Byte order of the names: "CAT.ANS" before "cat.ans"; the two "cat.ans" in path order.
  std::vector<std::string> names = listed(r.out);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"CAT.ANS", "CAT~1.ANS", "CAT~2.ANS"}));
  EXPECT_NE(shown_text(scratch.path(), {file}, 0).find("third cat"), std::string::npos);
  EXPECT_NE(shown_text(scratch.path(), {file}, 1).find("first cat"), std::string::npos);
  EXPECT_NE(shown_text(scratch.path(), {file}, 2).find("second cat"), std::string::npos);
}

TEST_F(ArchivePack, HostileNamesAreListedAsTheSameFilesInAFolderWouldBe) {
  // Control bytes, invalid UTF-8, a way out of the folder, an absolute path, a hidden file.
  const struct {
    std::string stored, unpacked;
  } names[] = {
      {"\x1b[31mred.ans", "\x1b[31mred.ans"},
      {"pack/tab\there.ans", "tab\there.ans"},
      {"bad\xff\xfe.ans", "bad\xff\xfe.ans"},
      {"../../escape.ans", "escape.ans"},
      {"/etc/abs.ans", "abs.ans"},
      {"dir/./dot.ans", "dot.ans"},
      {"pack/.hidden.ans", ".hidden.ans"},
      {"bell\a\b\r\n.ans", "bell\a\b\r\n.ans"},
  };
  std::vector<Member> members;
  ScratchDir folder("archive-names");
  int n = 0;
  for (const auto& name : names) {
    ++n;
    std::string art = art_file("piece " + std::to_string(n), "Piece " + std::to_string(n));
    members.push_back({name.stored, art});
    ASSERT_TRUE(write_file(folder / name.unpacked, art)) << name.unpacked;
  }
  for (Kind kind : {Kind::tar, Kind::zip}) {
    std::string file = scratch / (std::string("names") + archives::suffix(kind));
    ASSERT_TRUE(archives::write_archive(file, kind, members));
    for (const char* s : {"", "Down,Down,Down", "F8,Right", "Down,Down,Enter", "Down,Enter"})
      EXPECT_EQ(run_dumps(scratch.path(), s, {file}), run_dumps(folder.path(), s, {}))
          << archives::suffix(kind) << ", keys " << s;
  }
  // Nothing was written where the names point.
  EXPECT_FALSE(std::filesystem::exists(scratch / "../escape.ans"));
  EXPECT_FALSE(std::filesystem::exists("/etc/abs.ans"));
}

// ---- Bad archives --------------------------------------------------------------------------

// A ZIP whose central directory names the one stored member `copies` times: each name
// expands to the whole member, so a few kilobytes expand to gigabytes.
std::string overlapping_zip(const std::string& one_member_zip, int copies) {
  std::string z = read_file(one_member_zip);
  size_t eocd = z.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos) return "";
  auto u32 = [&z](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(z[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(z[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(z[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(z[at + 3])) << 24;
  };
  uint32_t cd_size = u32(eocd + 12), cd_offset = u32(eocd + 16);
  std::string record = z.substr(cd_offset, cd_size), cd;
  // The member's name is "B0000.ANS"; each copy gets its own number.
  size_t name_at = record.find("B0000.ANS");
  for (int i = 0; i < copies; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "B%04d.ANS", i);
    record.replace(name_at, 9, name);
    cd += record;
  }
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  std::string end = z.substr(eocd, 22);
  end[8] = end[10] = static_cast<char>(copies & 0xFF);
  end[9] = end[11] = static_cast<char>(copies >> 8);
  put32(end, 12, static_cast<uint32_t>(cd.size()));
  return z.substr(0, cd_offset) + cd + end;
}

struct Outcome {
  bool refused;         // one line on stderr, status 2, nothing on stdout
  std::string refusal;  // a part of that line
  // Otherwise the files listed, top down, each with a text its picture shows, or "" for a file
  // that cannot be opened (nothing of any piece shows), or "*" for any screen.
  std::vector<std::pair<std::string, std::string>> files;
};

class BadArchive : public ArchivePack {
 protected:
  // Checks the run of the viewer on `file` against what is expected of it.
  void check(const std::string& what, const std::string& file, const Outcome& expect) {
    SCOPED_TRACE(what);
    Options o = headless(viewer_path, scratch.path(), "", "screen");
    o.argv.push_back(file);
    Result r = run(o);
    if (expect.refused) {
      EXPECT_TRUE(r.exited && r.status == 2) << r.how();
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find(expect.refusal), std::string::npos) << r.err;
      for (unsigned char c : r.err) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << r.err;
      return;
    }
    ASSERT_EQ(r.status, 124) << r.how();
    std::vector<std::string> names = listed(r.out);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return n.empty() || n[0] == ' '; }),
                names.end());
    ASSERT_EQ(names.size(), expect.files.size()) << r.out;
    for (size_t n = 0; n < names.size(); ++n) {
      EXPECT_EQ(names[n], expect.files[n].first);
      std::string text = shown_text(scratch.path(), {file}, static_cast<int>(n));
      const std::string& shows = expect.files[n].second;
      EXPECT_EQ(text.find("ended:"), std::string::npos) << names[n] << ": " << text;
      if (shows.empty()) {
        EXPECT_EQ(text.find("piece"), std::string::npos) << names[n] << ": " << text;
      } else if (shows != "*") {
        EXPECT_NE(text.find(shows), std::string::npos) << names[n] << ": " << text;
      }
    }
  }
};

TEST_F(BadArchive, EachIsRefusedOrListsFilesThatOpenOrCannotBeOpened) {
  const std::string art = art_file("good piece", "Good");
  // A ZIP of a few kilobytes whose directory names one 10 MB member 1,000 times (10 GB): the
  // member is read once.
  std::string one = scratch / "one.zip";
  ASSERT_TRUE(archives::write_archive(one, Kind::zip, {{"B0000.ANS", std::string(10 << 20, 0)}}));
  std::string overlapping = overlapping_zip(one, 1000);
  ASSERT_LT(overlapping.size(), 200u * 1024);
  ASSERT_TRUE(write_file(scratch / "overlapping.zip", overlapping));
  check("overlapping zip", scratch / "overlapping.zip", {false, "", {{"B0000.ANS", "*"}}});

  // Bombs: 26 members of 10 MiB of zeros in a ZIP, one of 300 MiB in a tar.gz.
  std::vector<Member> zeros;
  for (char c = 'A'; c <= 'Z'; ++c)
    zeros.push_back({std::string(1, c) + ".ANS", std::string(10 << 20, 0)});
  ASSERT_TRUE(archives::write_archive(scratch / "bomb.zip", Kind::zip, zeros));
  check("zip bomb", scratch / "bomb.zip", {true, "expands to more than", {}});
  ASSERT_TRUE(
      archives::write_archive(scratch / "bomb.tar.gz", Kind::tar_gz,
                              {{"GOOD.ANS", art}, {"ZERO.ANS", std::string(300 << 20, 0)}}));
  check("tar.gz bomb", scratch / "bomb.tar.gz", {true, "expands to more than", {}});

  // A member of 40 MiB opens. Its bulk is attribute resets, which replay fast enough for the
  // sanitized build to go through them all (a file opened is read whole up to 64 MiB).
  std::string big(2000, 'x');
  while (big.size() < (size_t{40} << 20)) big.append("\x1b[0m");
  ASSERT_TRUE(archives::write_archive(scratch / "large.zip", Kind::zip,
                                      {{"BIG.ANS", big + art}, {"GOOD.ANS", art}}));
  check("large member", scratch / "large.zip",
        {false, "", {{"BIG.ANS", "xxxxxxxxxx"}, {"GOOD.ANS", "good piece"}}});

  // Cut short in the middle of its second member.
  std::string two = scratch / "two.zip";
  std::string noise;
  std::mt19937 rng(14);
  for (int i = 0; i < 60000; ++i) noise += static_cast<char>(rng() & 0xFF);
  ASSERT_TRUE(archives::write_archive(two, Kind::zip, {{"A.ANS", art}, {"B.ANS", art + noise}}));
  std::string whole = read_file(two);
  ASSERT_TRUE(write_file(scratch / "cut.zip", whole.substr(0, whole.size() / 2)));
  check("truncated zip", scratch / "cut.zip",
        {false, "", {{"A.ANS", "good piece"}, {"B.ANS", ""}}});
  ASSERT_TRUE(archives::write_archive(scratch / "two.tar.gz", Kind::tar_gz,
                                      {{"A.ANS", art}, {"B.ANS", art + noise}}));
  whole = read_file(scratch / "two.tar.gz");
  ASSERT_TRUE(write_file(scratch / "cut.tar.gz", whole.substr(0, whole.size() * 3 / 4)));
  check("truncated tar.gz", scratch / "cut.tar.gz", {true, "truncated", {}});
  ASSERT_TRUE(write_file(scratch / "stub.zip", whole.substr(0, 20)));
  check("a few bytes of an archive", scratch / "stub.zip", {true, "", {}});

  // Damaged compressed data at the start of the second member.
  std::string text;
  for (int i = 0; i < 500; ++i) text += "row " + std::to_string(i) + " of a long piece\r\n";
  ASSERT_TRUE(archives::write_archive(two, Kind::zip, {{"A.ANS", art}, {"B.ANS", text}}));
  whole = read_file(two);
  // The data start after the local header, its name and its extra fields.
  size_t header = whole.rfind(std::string("PK\x03\x04", 4), whole.find("B.ANS"));
  ASSERT_NE(header, std::string::npos);
  auto u16 = [&whole](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(whole[at])) |
           static_cast<size_t>(static_cast<unsigned char>(whole[at + 1])) << 8;
  };
  size_t b = header + 30 + u16(header + 26) + u16(header + 28) + 4;
  ASSERT_LT(b + 40, whole.size());
  for (size_t i = b; i < b + 40; ++i) whole[i] = static_cast<char>(whole[i] ^ 0x5A);
  ASSERT_TRUE(write_file(scratch / "corrupt.zip", whole));
  check("corrupt member", scratch / "corrupt.zip",
        {false, "", {{"A.ANS", "good piece"}, {"B.ANS", ""}}});

  // Encrypted members.
  ASSERT_TRUE(archives::write_archive(scratch / "secret.zip", Kind::zip,
                                      {{"A.ANS", art}, {"LOCKED.ANS", art}}, true));
  check("encrypted members", scratch / "secret.zip",
        {false, "", {{"A.ANS", ""}, {"LOCKED.ANS", ""}}});
}

TEST_F(BadArchive, APathThatIsNeitherFolderNorArchiveIsRefusedBeforeAnyScreen) {
  std::string random;
  for (int i = 0; i < 4096; ++i) random += static_cast<char>((i * 2654435761u) >> 24);
  ASSERT_TRUE(write_file(scratch / "random.zip", random));
  ASSERT_TRUE(write_file(scratch / "empty.zip", ""));
  ASSERT_TRUE(write_file(scratch / "text.ans", art_file("not an archive", "Text")));
  ASSERT_EQ(mkfifo((scratch / "fifo.zip").c_str(), 0644), 0);
  const struct {
    std::string path, says;
  } cases[] = {
      {scratch / "missing", "No such file"},           {scratch / "random.zip", "not a folder"},
      {scratch / "empty.zip", "not a folder"},         {scratch / "text.ans", "not a folder"},
      {scratch / "fifo.zip", "not a folder"},          {"/dev/null", "not a folder"},
      {scratch / "missing\x1b[2J", "missing\\x1B[2J"},
  };
  for (const auto& c : cases) check(c.path, c.path, {true, c.says, {}});
  // The loader reads only folders.
  ASSERT_TRUE(archives::write_archive(scratch / "pack.zip", Kind::zip, {{"A.ANS", "x"}}));
  Options o = headless(loader_path, scratch.path(), "", "text");
  o.argv.push_back(scratch / "pack.zip");
  Result r = run(o);
  EXPECT_TRUE(r.exited && r.status == 2) << r.how();
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("not a folder"), std::string::npos) << r.err;
  // Two paths are one too many.
  o = headless(viewer_path, scratch.path(), "", "text");
  o.argv.insert(o.argv.end(), {art_dir, art_dir});
  r = run(o);
  EXPECT_TRUE(r.exited && r.status == 2) << r.how();
}

// ---- Nothing but the archive ----------------------------------------------------------------

TEST_F(ArchivePack, AWholeRunOpensOnlyTheArchiveAndSharedLibrariesAndWritesNothing) {
  std::string strace = shell_output("command -v strace");
  strace = strace.substr(0, strace.find('\n'));
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  std::string file = scratch / "pack.zip";
  ASSERT_TRUE(archives::write_archive(
      file, Kind::zip,
      archives::folder_members(art_dir, [](const std::string&) { return std::string("p/"); })));
  ScratchDir logs("archive-strace");
  Options o = headless(viewer_path, scratch.path(),
                       "Down,Enter,Space,F2,Enter,Down,PgDn,Escape,F2,F4,Enter,Space,F4,Enter,"
                       "Space,F4,F3,F5,*,.,*,Enter,F8,Left,Right,F1,Space,Escape,Space",
                       "state");
  o.argv.push_back(file);
  // One log per thread, so that no call is split over two lines by another thread's.
  o.argv.insert(o.argv.begin(), {strace, "-f", "-ff", "-qq", "-y", "-s", "256", "-e", "signal=none",
                                 "-e", "trace=%file,%desc,%process", "-o", logs / "calls"});
  const char* asan = getenv("ASAN_OPTIONS");
  o.env.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"});
  Result r = run(o);
  ASSERT_TRUE(r.exited && r.status == 1) << r.how();
  std::string log;
  for (const auto& f : std::filesystem::directory_iterator(logs.path())) log += read_file(f.path());
  std::istringstream in(log);
  std::string line;
  const std::regex opened(
      R"re(^(\d+ )?(open|openat|openat2|creat)\(.*"([^"]*)".* = (\d+)<([^>]*)>)re");
  const std::regex writes(R"re(^(\d+ )?(write|writev|pwrite64|pwritev2?)\(\d+<([^>]*)>)re");
  // Shared libraries, the program's own archive reader module (in the build tree here), and
  // the data of the user's locale (setlocale at the start).
  const std::regex library(
      R"(^/(usr/)?lib(64|32)?/.*\.so[.0-9]*$|^/etc/ld\.so\.cache$|^/.*/oxil/oxil-archive\.so$)"
      R"(|^/usr/lib/locale/.*$|^(/usr/share/locale|/etc)/locale\.alias$|^/usr/lib/[^/]*/gconv/.*$)");
  int archive_opens = 0, calls = 0;
  std::smatch m;
  while (std::getline(in, line)) {
    ++calls;
    if (std::regex_search(line, m, opened)) {
      std::string target = m[5].str();
      // The sanitizers' run-time reads the process's own /proc files.
      bool sanitizer = sanitized_build && target.rfind("/proc/", 0) == 0;
      if (target == file) {
        ++archive_opens;
      } else if (!sanitizer) {
        EXPECT_TRUE(std::regex_match(target, library)) << line;
      }
    } else if (std::regex_search(line, m, writes)) {
      EXPECT_EQ(m[3].str().rfind("pipe:[", 0), 0u) << line;
    } else {
      for (const char* call : {"execve(", "unlink", "rename", "mkdir", "truncate", "chmod"})
        if (line.find(call) != std::string::npos &&
            line.find("execve(\"" + viewer_path) == std::string::npos)
          ADD_FAILURE() << line;
    }
  }
  EXPECT_GT(calls, 50);
  EXPECT_GE(archive_opens, 1);
}

}  // namespace
