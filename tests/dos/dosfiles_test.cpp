#include "platform/dos/dosfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/test_support.h"

namespace {

void touch(const std::string& name, const std::string& content = "x") {
  std::ofstream(name, std::ios::binary) << content;
}

std::vector<std::string> search(const char* mask) {
  std::vector<std::string> names;
  ffblk block;
  for (int r = findfirst(mask, &block, 0); r == 0; r = findnext(&block))
    names.emplace_back(block.ff_name);
  return names;
}

using V = std::vector<std::string>;

TEST(DosFiles, NamesAreUpperCase83InByteOrderWithUniqueAliases) {
  TempDir dir;
  for (const char* n :
       {"b.ans", "A.ANS", "a.ans", "My Long Name.ans", "zeta.txt", "NOEXT", "x.dbl"})
    touch(n);
  EXPECT_EQ(search("*.*"),
            (V{"A.ANS", "MYLONG~1.ANS", "NOEXT", "A~1.ANS", "B.ANS", "X.DBL", "ZETA.TXT"}));
  EXPECT_EQ(search("*.ans"), (V{"A.ANS", "MYLONG~1.ANS", "A~1.ANS", "B.ANS"}));
  EXPECT_EQ(search("*.ANS"), search("*.ans"));
  EXPECT_EQ(search("?.ans"), (V{"A.ANS", "B.ANS"}));
  EXPECT_EQ(search("*"), (V{"NOEXT"}));
  EXPECT_EQ(search("*.dbl"), (V{"X.DBL"}));
  EXPECT_EQ(search("a*.*"), (V{"A.ANS", "A~1.ANS"}));
  for (const char* none : {"", "*.xyz", "../*.*", "/etc/*", "C:*.*", "sub\\*.*"})
    EXPECT_TRUE(search(none).empty()) << "'" << none << "'";
}

TEST(DosFiles, OnlyOrdinaryVisibleFilesAreListed) {
  TempDir dir;
  touch("real.ans");
  touch(".hidden.ans");
  mkdir("dir.ans", 0755);
  mkfifo("fifo.ans", 0644);
  ASSERT_EQ(symlink("real.ans", "link.ans"), 0);
  ASSERT_EQ(symlink("loop.ans", "loop.ans"), 0);
  ASSERT_EQ(symlink("missing", "broken.ans"), 0);
  EXPECT_EQ(search("*.ans"), (V{"LINK.ANS", "REAL.ANS"}));
}

TEST(DosFiles, AliasesHoldOnlySafeCharacters) {
  TempDir dir;
  std::string odd[] = {"\x1b[31mred.ans", "tab\there.ans", "bad\xff\xfe.ans",
                       "semi;colon.ans",  "a..b..c.ans",   "name with spaces and more.ans"};
  for (const auto& n : odd) touch(n);
  auto names = search("*.ans");
  ASSERT_EQ(names.size(), std::size(odd));
  for (const auto& n : names) {
    for (unsigned char c : n) EXPECT_TRUE(c > 0x20 && c < 0x7F) << "alias '" << n << "'";
    EXPECT_LE(n.size(), 12u) << n;
    EXPECT_NE(n.find('~'), std::string::npos) << n;
  }
}

TEST(DosFiles, OpeningByDosNameReadsTheRealFile) {
  TempDir dir;
  touch("My Long Name.ans", "hello");
  touch("A.ANS", "upper");
  touch("a.ans", "lower");
  char buf[8] = {};
  for (const char* name : {"MYLONG~1.ANS", "mylong~1.ans"}) {
    FILE* f = dos_fopen(name, "rb");
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(std::fread(buf, 1, 5, f), 5u);
    EXPECT_STREQ(buf, "hello");
    std::fclose(f);
  }
  FILE* f = dos_fopen("A~1.ANS", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fread(buf, 1, 5, f), 5u);
  EXPECT_STREQ(buf, "lower");
  std::fclose(f);
  char dos[13];
  EXPECT_TRUE(pc::dos_name_of("a.ans", dos));
  EXPECT_STREQ(dos, "A~1.ANS");
}

TEST(DosFiles, AnythingElseFailsAsAMissingFile) {
  TempDir dir;
  touch("ok.ans");
  mkfifo("fifo.ans", 0644);
  mkdir("dir.ans", 0755);
  // An ordinary file outside the current directory, named by its absolute path.
  const std::string outside =
      testkit::temp_dir() + "/oxil-outside-" + std::to_string(getpid()) + ".ans";
  std::ofstream(outside) << "outside";
  for (const char* name : {"FIFO.ANS", "DIR.ANS", "NOPE.ANS", "../ok.ans", outside.c_str(), ""}) {
    errno = 0;
    EXPECT_EQ(dos_fopen(name, "rb"), nullptr) << name;
    EXPECT_EQ(errno, ENOENT) << name;
  }
  EXPECT_EQ(dos_fopen("OK.ANS", "wb"), nullptr);
  EXPECT_EQ(dos_fopen("OK.ANS", "r+"), nullptr);
  std::remove(outside.c_str());
}

TEST(DosFiles, AFileThatVanishesAfterTheSearchFailsToOpen) {
  TempDir dir;
  touch("gone.ans");
  EXPECT_EQ(search("*.ans"), (V{"GONE.ANS"}));
  std::remove("gone.ans");
  EXPECT_EQ(dos_fopen("GONE.ANS", "rb"), nullptr);
  // A FIFO put in its place is not opened either, and does not block.
  mkfifo("gone.ans", 0644);
  EXPECT_EQ(dos_fopen("GONE.ANS", "rb"), nullptr);
}

TEST(DosFiles, UnreadableFilesAreListedButDoNotOpen) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  touch("secret.ans");
  chmod("secret.ans", 0);
  EXPECT_EQ(search("*.ans"), (V{"SECRET.ANS"}));
  EXPECT_EQ(dos_fopen("SECRET.ANS", "rb"), nullptr);
}

TEST(DosFiles, TwoSearchesCanRunSideBySide) {
  TempDir dir;
  touch("a.ans");
  touch("b.ans");
  touch("c.dbl");
  ffblk one, two;
  ASSERT_EQ(findfirst("*.ans", &one, 0), 0);
  ASSERT_EQ(findfirst("*.dbl", &two, 0), 0);
  EXPECT_STREQ(two.ff_name, "C.DBL");
  ASSERT_EQ(findnext(&one), 0);
  EXPECT_STREQ(one.ff_name, "B.ANS");
  EXPECT_EQ(findnext(&one), -1);
  EXPECT_EQ(findnext(&two), -1);
}

}  // namespace
