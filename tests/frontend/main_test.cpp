// The viewer's command line (main.cpp): --ice and --sauce reach the program, and --help says
// what they change.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "tests/support/test_support.h"
#include "testkit/run_command.h"

namespace {

// Runs the built viewer in the current directory; its exit status and standard output.
std::pair<int, std::string> viewer(const std::string& args) {
  std::string command = "'" BUILD_ROOT "/viewer/viewer' " + args + " 2>&1 </dev/null";
  return testkit::run_command(command);
}

TEST(ViewerCommandLine, IceAndSauceReachThePictureAndTheStateSaysSo) {
  TempDir dir;
  // A blank on blue with the blink code, then a SAUCE record with the iCE flag.
  std::string record = "SAUCE00";
  record.resize(94, ' ');
  record += std::string("\x01\x01\x50\x00\x01\x00", 6);
  record.resize(105, '\0');
  record += '\x01';
  record.resize(128, '\0');
  std::ofstream("ICE.ANS", std::ios::binary) << "\x1b[5;44m \x1b[0m\x1a" << record;
  const struct {
    const char* switches;
    const char* first_cell;  // screen dump of cell (1, 1)
    bool ice;
  } cases[] = {{"", "201F", false},
               {"--ice", "209F", true},
               {"--sauce", "209F", true},
               {"--ice --sauce", "209F", true}};
  for (const auto& c : cases) {
    // The script ends while the picture shows: the dumps are of the picture.
    auto [status, out] =
        viewer(std::string("--headless ") + c.switches + " --keys Enter --dump screen,state");
    EXPECT_EQ(status, 124) << c.switches << out;
    EXPECT_EQ(out.substr(0, 4), c.first_cell) << c.switches;
    EXPECT_EQ(out.find("colours ice\n") != std::string::npos, c.ice) << c.switches;
    // And back in the menu, blinking is on again.
    auto [status2, menu] =
        viewer(std::string("--headless ") + c.switches + " --keys Enter,x --dump state");
    EXPECT_EQ(status2, 124) << c.switches;
    EXPECT_EQ(menu.find("colours ice"), std::string::npos) << c.switches;
  }
  auto [status, help] = viewer("--help");
  EXPECT_EQ(status, 0);
  EXPECT_NE(help.find("--ice"), std::string::npos);
  EXPECT_NE(help.find("--sauce"), std::string::npos);
}

}  // namespace
