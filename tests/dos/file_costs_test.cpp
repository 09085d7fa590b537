// What listing a folder costs the viewer in system calls: for each file listed with its
// metadata, at most four (open, fstat, a read of its tail, close), counted with strace.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "tests/hostile/programs.h"
#include "tests/hostile/tmux_pane.h"

namespace {

using namespace hostile;

TEST(FileCosts, EachListedFileCostsAtMostFourSystemCalls) {
  std::string strace = shell_output("command -v strace");
  strace = strace.substr(0, strace.find('\n'));
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  ScratchDir art("file-costs"), logs("file-costs-log");
  constexpr int FILES = 200;
  for (int i = 0; i < FILES; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.ANS", i);
    ASSERT_TRUE(write_file(art / name, art_file("piece", "Piece " + std::to_string(i), 20)));
  }
  // Each mode of the SAUCE column reads every file once more: title, comment, group and date.
  for (const char* script : {"", "F8"}) {
    SCOPED_TRACE(script);
    Options o = headless(viewer_path, art.path(), script, "text");
    o.argv.insert(o.argv.begin(),
                  {strace, "-f", "-ff", "-qq", "-y", "-e", "signal=none", "-o", logs / "calls"});
    const char* asan = getenv("ASAN_OPTIONS");
    o.env.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"});
    Result r = run(o);
    ASSERT_EQ(r.status, 124) << r.how();
    // Every call that names one of the files or works on its descriptor (strace -y shows
    // `3</path/F0001.ANS>`), by file.
    std::map<std::string, std::vector<std::string>> calls;
    // One log per thread, so that no call is split over two lines by another thread's.
    std::string log;
    for (const auto& f : std::filesystem::directory_iterator(logs.path())) {
      log += read_file(f.path());
      std::filesystem::remove(f.path());
    }
    std::istringstream in(log);
    std::string line;
    const std::regex file(R"(F\d{4}\.ANS)");
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, file)) calls[m.str()].push_back(line);
    ASSERT_EQ(calls.size(), static_cast<size_t>(FILES));
    int reads = std::string(script) == "F8" ? 4 : 1;  // the list is built once per SAUCE mode
    for (const auto& [name, lines] : calls) {
      EXPECT_LE(lines.size(), 4u * reads) << name << ":\n" << lines.front();
      std::string all;
      for (const auto& l : lines) all += l + "\n";
      for (const char* call : {"fcntl", "lseek", "ioctl"})
        EXPECT_EQ(all.find(call), std::string::npos) << name << ":\n" << all;
      EXPECT_NE(all.find("pread64("), std::string::npos) << all;
    }
  }
}

}  // namespace
