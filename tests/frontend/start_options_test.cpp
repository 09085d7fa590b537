// The viewer's start options: each sets its option as its key in the menu would, before the
// menu rises, and the options panel rises showing it. In-process against the keys, and as the
// program runs them (golden headless dumps).
#include "viewer/frontend/start_options.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/session.h"
#include "platform/pc/video.h"
#include "tests/support/test_support.h"
#include "viewer/assets/screens.h"
#include "viewer/base/screen_primitives.h"
#include "viewer/base/viewer_state.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/frontend/menu.h"
#include "testkit/run_command.h"

namespace {

// An art file of 20 rows with a SAUCE record and, when `comment` is given, a one-line comment
// block.
void write_art(const std::string& name, const std::string& title, const std::string& group,
               const std::string& comment = "") {
  // Longer than the 796 bytes from the end that the comment is looked for in.
  std::string body = "\x1b[1;36m";
  for (int row = 0; row < 20; ++row) body += title + std::string(40, '.') + "\r\n";
  body += '\x1a';
  auto field = [](const std::string& s, size_t n) {
    return (s + std::string(n, ' ')).substr(0, n);
  };
  if (!comment.empty()) body += "COMNT" + field(comment, 64);
  std::string sauce =
      "SAUCE00" + field(title, 35) + field("Ann", 20) + field(group, 20) + "19941224";
  sauce.resize(104, '\0');
  sauce += static_cast<char>(comment.empty() ? 0 : 1);
  sauce.resize(128, '\0');
  std::ofstream(name, std::ios::binary) << body << sauce;
}

void art_folder() {
  write_art("ALPHA.ANS", "Alpha", "Oxil", "the first comment");
  write_art("BETA.ANS", "Beta", "Ice");
  write_art("GAMMA.ANS", "Gamma", "Acid", "a comment on gamma");
  write_art("DELTA.ICE", "Delta", "Blocktronics");
  write_art("ZETA.DBL", "Zeta", "Oxil");
}

using Options = std::vector<std::pair<std::string, std::string>>;

class StartOptions : public ::testing::Test {
 protected:
  TempDir dir;  // the art folder, made current before SetUp writes into it
  void SetUp() override {
    ASSERT_EQ(alloc_lists(), 0);
    pc::set_exit_handler(throw_on_exit);
    art_folder();
  }
  void TearDown() override {
    pc::stop();
    pc::set_exit_handler(nullptr);
    reset_start_options();
  }

  // Takes the options as the command line does; false when one is refused.
  bool take(const Options& options, std::string& error) {
    reset_viewer_state();
    reset_start_options();
    for (const auto& [name, value] : options) {
      const pc::ProgramOption* o = pc::find_program_option(VIEWER_START_OPTIONS, name);
      if (!o) {
        error = "no option " + name;
        return false;
      }
      if (!o->take(value, error)) return false;
    }
    return VIEWER_START_OPTIONS.check(error);
  }

  // Starts the viewer with the options, then types the keys; ends when it asks for more.
  void run(const Options& options, const std::string& keys) {
    std::string error;
    ASSERT_TRUE(take(options, error)) << error;
    std::vector<pc::KeyScriptItem> items;
    ASSERT_TRUE(pc::parse_key_script(keys, items, error)) << error;
    pc::stop();
    pc::start_with(std::make_unique<pc::HeadlessBackend>(items));
    try {
      startup();
      for (;;) menu();
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, 124);
    }
  }

  // What the viewer has set: its option globals and both pages of the panel over the list.
  std::string outcome() {
    char values[160];
    std::snprintf(values, sizeof values,
                  "scroll %d mode %d lines %u speed %d delay %d mask '%.10s' kind %d follow %d\n",
                  scrolloption, mode, LINES_FROM_TOP_OF_SCREEN, mode2, DELAY, mask, testoption,
                  option1);
    std::string out = values;
    for (int16_t page : {0, 1}) {
      show_options_page(page);
      out.append(reinterpret_cast<const char*>(text_memory), 4000);
    }
    return out;
  }
};

TEST_F(StartOptions, EachSetsWhatItsKeysSet) {
  struct Case {
    Options options;
    const char* keys;
  } cases[] = {
      {{{"display", "scroll"}}, "F2"},
      {{{"display", "replay"}, {"lines", "25"}}, ""},
      {{{"lines", "50"}}, "F4"},
      {{{"lines", "50"}, {"display", "scroll"}}, "F2,F4"},
      {{{"display", "vga200"}}, "F4,F4"},
      {{{"display", "VGA400"}}, "F4,F4,F4"},
      {{{"speed", "28800"}}, "F3"},
      {{{"speed", "14400 BPS"}}, "F3,F3,F3"},
      {{{"speed", "9600bps"}}, "F3,F3,F3,F3"},
      {{{"speed", "no-delay"}}, ""},
      {{{"mask", "*.ice"}}, "F5,*,.,i,c,e,Enter"},
      {{{"mask", "*.ans"}}, "F5,Enter"},
      {{{"mask", "?eta*.*"}}, "F5,?,e,t,a,*,.,*,Enter"},
      {{{"column", "group"}}, "F8"},
      {{{"column", "comment"}}, "F8,Right"},
      {{{"column", "title"}}, ""},
      {{{"column", "comment"}, {"mask", "*.*"}}, "F5,*,.,*,Enter,F8,Right"},
      {{{"display", "scroll"}, {"speed", "19200"}, {"lines", "50"}}, "F3,F3,F2,F4"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& [k, v] : c.options) name += "--" + k + "=" + v + " ";
    run({}, c.keys);
    std::string by_keys = outcome();
    run(c.options, "");
    std::string by_options = outcome();
    EXPECT_EQ(by_options.substr(0, by_options.find('\n')), by_keys.substr(0, by_keys.find('\n')))
        << name;
    EXPECT_TRUE(by_options == by_keys) << name << "differs from the keys " << c.keys;
  }
}

TEST_F(StartOptions, WithoutOptionsTheMenuRisesAsItAlwaysDid) {
  run({}, "");
  EXPECT_EQ(rising_menu_screen(), MENU);
  std::string error;
  ASSERT_TRUE(take({{"speed", "no-delay"}}, error));
  EXPECT_NE(rising_menu_screen(), MENU);
}

TEST_F(StartOptions, RisesShowingTheValues) {
  run({{"display", "scroll"}, {"speed", "9600"}, {"mask", "*.ice"}}, "");
  // Every frame of the rise already carried the values on the options row.
  std::string row4(reinterpret_cast<const char*>(text_memory) + 3 * 160, 160);
  const unsigned char* rising = rising_menu_screen();
  EXPECT_EQ(row4, std::string(reinterpret_cast<const char*>(rising) + 3 * 160, 160));
  std::string chars;
  for (int i = 0; i < 80; ++i) chars += row4[static_cast<size_t>(i) * 2];
  EXPECT_EQ(chars.substr(13, 3), "ON ");
  EXPECT_EQ(chars.substr(26, 9), " 9600 BPS");
  EXPECT_EQ(chars.substr(68, 12), "*.ICE       ");
}

TEST_F(StartOptions, RefusedValuesAndConflictsSayWhy) {
  struct Case {
    Options options;
    const char* says;
  } cases[] = {
      {{{"display", "huge"}}, "replay, scroll, vga200, vga400"},
      {{{"lines", "43"}}, "25, 50"},
      {{{"speed", "2400"}}, "no-delay, 28800"},
      {{{"mask", "*.toolong1"}}, "at most 9"},
      {{{"mask", "a\x1b[2J"}}, "printable"},
      {{{"column", "date"}}, "title, group, comment"},
      {{{"display", "vga200"}, {"lines", "50"}}, "--lines"},
      {{{"lines", "25"}, {"display", "vga400"}}, "--lines"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(take(c.options, error)) << c.options[0].second;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// --- As the program runs them ----------------------------------------------------------------

std::string run_viewer(const std::string& args) {
  std::string command = "'" VIEWER "' --headless " + args + " 2>&1 </dev/null";
  auto [status, out] = testkit::run_command(command);
  out.append("status ").append(std::to_string(status)).append("\n");
  return out;
}

void expect_golden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(PROJECT_ROOT) + "/tests/frontend/golden/" + name;
  std::ifstream in(path, std::ios::binary);
  const char* update = std::getenv("UPDATE_GOLDEN");
  if (!in || (update && std::string(update) == "1")) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() != actual) {
    std::ofstream(std::string(BUILD_ROOT) + "/" + name + ".actual", std::ios::binary) << actual;
    ADD_FAILURE() << name << " differs from the golden dump; the actual dump is in " << BUILD_ROOT
                  << "/" << name << ".actual (UPDATE_GOLDEN=1 rewrites the golden file)";
  }
}

TEST_F(StartOptions, GoldenMenusOfTheProgram) {
  // Page 0 with the display, speed and mask.
  expect_golden(
      "menu_scroll_50_9600_mask.txt",
      run_viewer("--display=scroll --lines 50 --speed=9600 --mask='*.*' --dump text,screen"));
  // Page 1 (F6 twice brings it and leaves smoothing as it was) with the comment column.
  expect_golden("menu_vga400_comment.txt",
                run_viewer("--display vga400 --column=comment --keys F6,F6 --dump text,screen"));
  // Nothing of it is kept: the next run starts from the defaults.
  std::string plain = run_viewer("--dump text");
  EXPECT_NE(plain.find("Scroll lock: OFF   Speed: NO DELAY    Display Mode: 25 Line"),
            std::string::npos)
      << plain;
}

}  // namespace
