#include "platform/dos/dosfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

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

// Thousands of names that share their first letters, as a collection of packs has them: every
// alias is the first free NAME~N of its stem, as a search that tries each number from 1 gives
// it, whichever stems came before with the same prefix. Valid 8.3 names that look like aliases
// keep their own names and push the aliases past them.
TEST(DosFiles, AliasesOfManySimilarNamesAreTheFirstFreeNumbers) {
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "pack%05d.zip", i % 1000 * 7 % 1000 + (i >= 1000 ? 50000 : 0));
    names.push_back(n);
  }
  for (const char* n : {"pack00~3.zip", "PACK0~12.ZIP", "pack~100.zip", "pa.zip", "packname.zip"})
    names.push_back(n);
  for (int i = 0; i < 40; ++i)
    names.push_back("pa" + std::string(static_cast<size_t>(i % 9), 'x') + ".zip");
  // Twelve names of one stem reach two-digit aliases (PAXXX~10), then a short stem that sorts
  // after them (lower case) starts its own from PAXXX~1.
  for (int i = 0; i < 12; ++i) names.push_back("PAXXXAAA" + std::to_string(10 + i) + ".zip");
  names.push_back("paxxx .zip");
  names.push_back("paxxx  .zip");
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  // The rule written out plainly: valid 8.3 names first (in byte order), then each other name,
  // in byte order, takes the smallest number whose alias is free.
  auto valid = [](const std::string& n) {
    size_t dot = n.find('.');
    for (char c : n)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '~') return false;
    return dot != std::string::npos && dot >= 1 && dot <= 8 && n.size() - dot - 1 <= 3 &&
           n.find('.', dot + 1) == std::string::npos;
  };
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  std::set<std::string> taken;
  std::vector<std::string> expected(sorted.size());
  std::vector<bool> own(sorted.size(), false);
  for (size_t i = 0; i < sorted.size(); ++i)
    if (valid(sorted[i]) && taken.insert(upper(sorted[i])).second) {
      expected[i] = upper(sorted[i]);
      own[i] = true;
    }
  // (A stem's numbers below the last it took stay taken: each stem goes on from there.)
  std::map<std::string, int> last;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (own[i]) continue;
    std::string stem;
    for (char c : upper(sorted[i].substr(0, sorted[i].rfind('.'))))
      if (c != ' ') stem += c;
    stem = stem.substr(0, 8);
    std::string ext = upper(sorted[i].substr(sorted[i].rfind('.') + 1));
    for (int n = last[stem + "." + ext] + 1;; ++n) {
      last[stem + "." + ext] = n;
      std::string tail(1, '~');
      tail += std::to_string(n);
      std::string name = stem.substr(0, 8 - tail.size()) + tail + "." + ext;
      if (taken.insert(name).second) {
        expected[i] = name;
        break;
      }
    }
  }
  std::vector<std::string> actual = pc::dos_names_of_files(names);
  ASSERT_EQ(actual.size(), expected.size());
  size_t wrong = 0;
  while (wrong < actual.size() && actual[wrong] == expected[wrong]) ++wrong;
  if (wrong < actual.size())
    ADD_FAILURE() << sorted[wrong] << " is " << actual[wrong] << ", not " << expected[wrong];
}

}  // namespace
