// The command line as a user meets it: values joined with '=' or following, switches that
// conflict, --help within 80 columns, --version in the GNU form, a terminal that cannot place
// the cursor. The programs run as processes: the test probe (tests/headless/probe), and the
// viewer and the loader under their installed names.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testkit/scratch_dir.h"

namespace {

// status stays -1 when the pipes fail or the child does not exit normally.
struct Result {
  int status = -1;
  std::string out, err;
};

// Reads until end of file or a read error and returns everything read.
std::string drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

// Runs `args` with the environment changed by `env` (an empty value unsets). Standard input is
// /dev/null, or the terminal `tty` for standard input and output.
Result run(const std::vector<std::string>& args,
           const std::vector<std::pair<std::string, std::string>>& env = {}, int tty = -1) {
  int out[2], err[2];
  // If a pipe cannot be made, returns a Result with status -1 and empty output.
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [k, v] : env)
      v.empty() ? unsetenv(k.c_str()) : setenv(k.c_str(), v.c_str(), 1);
    // Standard input is /dev/null without a terminal, so the child reads end of file instead of
    // waiting.
    int in = tty >= 0 ? tty : open("/dev/null", O_RDONLY);
    dup2(in, 0);
    // With a terminal, standard output goes to it, so out stays empty and only standard error is
    // captured.
    dup2(tty >= 0 ? tty : out[1], 1);
    dup2(err[1], 2);
    // The child closes the read ends it does not use.
    close(out[0]);
    close(err[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit leaves the child without running the test process's
    // exit handlers.
    _exit(127);
  }
  // The parent closes the write ends so drain sees end of file once the child exits.
  close(out[1]);
  close(err[1]);
  Result r;
  r.out = drain(out[0]);
  r.err = drain(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal reports -1.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Splits on whitespace, so no argument passed through run_line can hold a space.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

Result run_line(const std::string& program, const std::string& line) {
  std::vector<std::string> args = split(line);
  // The program path becomes argv[0], which execv also uses as the file to run.
  args.insert(args.begin(), program);
  return run(args);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The programs under the names they are installed with, as links in a scratch folder.
class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    // The help and version texts are checked against the installed names, so the programs are run
    // through links with those names.
    ASSERT_EQ(symlink(VIEWER, (dir.path() + "/oxil-viewer").c_str()), 0);
    ASSERT_EQ(symlink(LOADER, (dir.path() + "/oxil-loader").c_str()), 0);
  }
  std::string viewer() const { return dir.path() + "/oxil-viewer"; }
  std::string loader() const { return dir.path() + "/oxil-loader"; }
  testkit::ScratchDir dir;
};

TEST(CommandLine, AValueMayBeJoinedWithAnEqualsSign) {
  testkit::ScratchDir dir;
  Result apart = run_line(PCPROBE, "--headless --keys a,Esc --dump state,text");
  Result joined = run_line(PCPROBE, "--headless --keys=a,Esc --dump=state,text");
  EXPECT_EQ(apart.status, 3) << apart.err;
  EXPECT_EQ(joined.status, 3) << joined.err;
  // The output must contain the text "1E61" and match the spaced form exactly.
  EXPECT_NE(joined.out.find("1E61"), std::string::npos) << joined.out;
  EXPECT_EQ(joined.out, apart.out);
  // A value holding '=' keeps it; an empty joined value is a value.
  EXPECT_EQ(run_line(PCPROBE, "--headless --keys=Esc --dump-vga=a=b.ppm").status, 3);
  // The file named by the value, '=' included, is written in the scratch directory.
  EXPECT_EQ(access("a=b.ppm", F_OK), 0);
  // An empty joined value is accepted and the run ends with 124, not with the usage status 2.
  EXPECT_EQ(run_line(PCPROBE, "--headless --keys= --dump=state").status, 124);
}

TEST(CommandLine, SwitchesWithoutValuesRefuseOne) {
  for (const char* line :
       {"--headless=yes", "--window=1", "--square=no --window", "--help=all", "--version=2"}) {
    Result r = run_line(PCPROBE, line);
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_NE(r.err.find("takes no value"), std::string::npos) << line << ": " << r.err;
    EXPECT_EQ(r.out, "") << line;
  }
}

TEST(CommandLine, ConflictingSwitchesGiveOneLineAndStatus2) {
  struct Case {
    const char* line;
    const char* first;
    const char* second;
  } cases[] = {{"--window --headless", "--window", "--headless"},
               {"--headless --keys Esc --terminal", "--headless", "--terminal"},
               {"--terminal --window", "--terminal", "--window"},
               {"--square --headless --keys Esc", "--square", "--headless"},
               {"--terminal --square", "--square", "--terminal"}};
  for (const Case& c : cases) {
    Result r = run_line(PCPROBE, c.line);
    EXPECT_EQ(r.status, 2) << c.line;
    ASSERT_EQ(lines_of(r.err).size(), 1u) << c.line << ": " << r.err;
    EXPECT_NE(r.err.find(std::string(c.first) + " and " + c.second), std::string::npos)
        << c.line << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.line;
  }
  // The same switch twice is no conflict.
  EXPECT_EQ(run_line(PCPROBE, "--headless --headless --keys Esc").status, 3);
}

TEST_F(Installed, HelpFitsEightyColumnsAndNamesEveryOption) {
  for (const std::string& program : {viewer(), loader(), std::string(PCPROBE)}) {
    Result r = run({program, "--help"});
    EXPECT_EQ(r.status, 0) << program;
    EXPECT_EQ(r.err, "") << program;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GT(lines.size(), 20u) << program;
    // The last line is the art pack's folder, as long as the prefix makes it.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
      EXPECT_LE(lines[i].size(), 80u) << program << " line " << i + 1 << ": " << lines[i];
    for (const char* option : {"--terminal", "--window", "--square", "--headless", "--keys",
                               "--dump", "--dump-vga", "--help", "--version"})
      EXPECT_NE(r.out.find(option), std::string::npos) << program << " " << option;
  }
  Result v = run({viewer(), "--help"});
  // rfind with position 0 tests that the text starts with the usage line.
  EXPECT_EQ(v.out.rfind("Usage: oxil-viewer [OPTION]... [PATH]\n", 0), 0u) << v.out;
  for (const char* option : {"--display=replay|scroll|vga200|vga400", "--lines=25|50",
                             "--speed=no-delay|28800|19200|14400|9600", "--mask=PATTERN",
                             "--column=title|group|comment"})
    EXPECT_NE(v.out.find(option), std::string::npos) << option;
  // The start options are the viewer's: the loader has none of them.
  Result l = run({loader(), "--help"});
  EXPECT_EQ(l.out.find("--display"), std::string::npos);
  // The loader refuses the viewer's --display with status 2.
  EXPECT_EQ(run({loader(), "--headless", "--display=scroll"}).status, 2);
}

TEST_F(Installed, VersionIsInTheGnuForm) {
  for (const std::string& name : {std::string("oxil-viewer"), std::string("oxil-loader")}) {
    Result r = run({dir.path() + "/" + name, "--version"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    // The first line starts with the installed name and must end in a digit; four fixed lines
    // follow.
    EXPECT_EQ(lines[0].rfind(name + " (Oxil ANSi Viewer) ", 0), 0u) << lines[0];
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(lines[0].back()))) << lines[0];
    EXPECT_EQ(lines[1].rfind("Copyright (C) 20", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("License GPLv3+: GNU GPL version 3 or later", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "This is free software: you are free to change and redistribute it.");
    EXPECT_EQ(lines[4], "There is NO WARRANTY, to the extent permitted by law.");
  }
}

TEST(CommandLine, ATerminalThatCannotPlaceTheCursorIsRefusedInOneLine) {
  // O_NOCTTY keeps the test process from taking the new terminal as its controlling terminal.
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  for (const char* args : {"", "--terminal"}) {
    std::vector<std::string> argv = {PCPROBE};
    if (*args) argv.push_back(args);
    // The terminal is both standard input and output while standard error goes to a pipe, with
    // TERM set to "dumb".
    Result r = run(argv, {{"TERM", "dumb"}}, slave);
    EXPECT_EQ(r.status, 2) << args;
    ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("TERM=dumb"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--window"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    // Nothing reached the terminal.
    pollfd p{master, POLLIN, 0};
    // poll with a 50 ms timeout returning 0 means the child wrote nothing to the terminal.
    EXPECT_EQ(poll(&p, 1, 50), 0) << args;
  }
  // Headless runs do not care what the terminal is.
  Result headless = run({PCPROBE, "--headless", "--keys=Esc"}, {{"TERM", "dumb"}}, slave);
  // The same terminal and TERM still let a headless run finish with status 3.
  EXPECT_EQ(headless.status, 3) << headless.err;
  close(slave);
  close(master);
}

}  // namespace
