/*
 * Tests the emulated PC's headless backend at four levels: the key-script and dump-list parsers,
 * the scripted keyboard seen through the DOS-style key calls, the text dumps made from a Frame,
 * and the probe program run as a child process through its command line. A script hands each key
 * out when the program asks for it, and its waits let frames pass. A program that asks for a key
 * after the script is used up ends with status 124. The Script fixture installs an exit handler
 * that throws, so such an end reaches the test as a ProgramExit carrying its status.
 */
#include "platform/backends/headless/headless_backend.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/dos/conio.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "tests/support/test_support.h"
#include "testkit/run_command.h"

namespace {

// The current test fails with the parser's message when the text is refused; the items are
// returned either way.
std::vector<pc::KeyScriptItem> script(const std::string& text) {
  std::vector<pc::KeyScriptItem> items;
  std::string error;
  EXPECT_TRUE(pc::parse_key_script(text, items, error)) << error;
  return items;
}

TEST(KeyScript, ParsesNamesWordsAndWaits) {
  // A key word holds the scan code in the high byte and the ASCII code in the low one: Enter is
  // 0x1C0D, and Shift+F1 has no ASCII, 0x5400. A wait item carries word 0 and its frame count.
  auto items = script("Enter,wait:40,0x3B00,Shift+F1,a,wait:0");
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].word, 0x1C0D);
  EXPECT_EQ(items[1].word, 0);
  EXPECT_EQ(items[1].wait_frames, 40);
  EXPECT_EQ(items[2].word, 0x3B00);
  EXPECT_EQ(items[3].word, 0x5400);
  EXPECT_EQ(items[4].word, 0x1E61);
  EXPECT_TRUE(script("").empty());
}

TEST(KeyScript, RejectsBadItemsNamingThem) {
  // Each of these is refused with a non-empty message: an unknown name, an empty item, a wait with
  // a missing, negative or non-numeric count, and a hex word that is empty, non-hex, wider than 16
  // bits or zero.
  for (const char* bad : {"Foo", "Enter,,F1", "wait:", "wait:-1", "wait:x", "0x", "0x10000", "0xZZ",
                          "0x0000", "Enter,"}) {
    std::vector<pc::KeyScriptItem> items;
    std::string error;
    EXPECT_FALSE(pc::parse_key_script(bad, items, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  unsigned kinds = 0;
  std::string error;
  // The named kinds are ORed into one mask; an unknown kind fails the whole list.
  EXPECT_TRUE(pc::parse_dump_list("state,screen", kinds, error));
  EXPECT_EQ(kinds, unsigned{pc::DUMP_STATE | pc::DUMP_SCREEN});
  EXPECT_FALSE(pc::parse_dump_list("screen,pixels", kinds, error));
}

class Script : public HeadlessPc {
 protected:
  void SetUp() override { pc::set_exit_handler(throw_on_exit); }
  // The handler is cleared before the base teardown runs, so teardown runs with no throwing
  // handler installed.
  void TearDown() override {
    pc::set_exit_handler(nullptr);
    HeadlessPc::TearDown();
  }
};

TEST_F(Script, KeysComeWhenAskedForAndWaitsLetFramesPass) {
  start(script("a,b,wait:10,c"));
  EXPECT_EQ(bioskey(0), 0x1E61);
  EXPECT_EQ(pc::frame_number(), 0);  // delivered at once, no time passes
  EXPECT_EQ(bioskey(0), 0x3062);
  int64_t taken_b = pc::frame_number();
  // c is typed 10 frames after b was taken, whether or not the program asks before.
  delay(1000);
  EXPECT_TRUE(kbhit());
  EXPECT_EQ(bioskey(0), 0x2E63);
  EXPECT_GE(pc::frame_number(), taken_b + 10);
}

TEST_F(Script, AKeyAfterAWaitArrivesAtItsFrame) {
  start(script("wait:5,Enter"));
  int polls = 0;
  while (!kbhit()) ++polls;
  EXPECT_EQ(pc::frame_number(), 5);
  EXPECT_GT(polls, 0);
  EXPECT_EQ(bioskey(0), 0x1C0D);
}

TEST_F(Script, AskingForAKeyAfterTheScriptEndsTheProgramWith124) {
  start(script("Esc,wait:3"));
  EXPECT_EQ(getch(), 27);
  // The remaining wait:3 is played out before the script is found empty, so the exit comes at
  // frame 3.
  try {
    getch();
    FAIL() << "the program should have ended";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 124);
    EXPECT_EQ(pc::frame_number(), 3);
  }
}

TEST(Dumps, FormatsOfScreenTextDacAndState) {
  unsigned char text[4000];
  // 80x25 cells, each a character byte followed by an attribute byte.
  for (int i = 0; i < 2000; ++i) {
    text[i * 2] = 0x20;
    text[i * 2 + 1] = 0x07;
  }
  text[0] = 0xDB;
  text[1] = 0x1E;
  text[2] = 0x01;
  text[3990] = 0x00;
  unsigned char palette[256][3] = {};
  palette[1][2] = 42;
  pc::Frame f;
  f.text = text;
  f.rows = 25;
  f.dac = palette;
  f.cursor_col = 0;
  f.cursor_row = 24;
  f.cursor_visible = false;
  f.number = 77;

  std::string screen = pc::dump_screen(f);
  // Each cell is printed as four hex digits followed by a space. With 80 cells of 5 characters,
  // the row's final space becomes the newline at offset 399.
  EXPECT_EQ(screen.substr(0, 15), "DB1E 0107 2007 ");
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25);
  EXPECT_EQ(screen.find('\n'), 80u * 5 - 1);

  std::string glyphs = pc::dump_text(f);
  // Each of these two glyphs takes three UTF-8 bytes. No control byte comes out raw; newlines are
  // the only bytes below 0x20.
  EXPECT_EQ(glyphs.substr(0, 6), "█☺");  // 0xDB and 0x01 as their glyphs
  EXPECT_EQ(std::count(glyphs.begin(), glyphs.end(), '\n'), 25);
  for (unsigned char c : glyphs) EXPECT_TRUE(c >= 0x20 || c == '\n');

  std::string dac = pc::dump_dac(f);
  // One DAC entry per line, as three decimal numbers.
  EXPECT_EQ(dac.substr(0, 14), "0 0 0\n0 0 42\n0");
  // The cursor is shown 1-based, so column 0, row 24 prints as "1 25".
  EXPECT_EQ(pc::dump_state(f), "mode 3\ncursor 1 25 hidden\nframes 77\n");
}

// The state names what differs from the card's defaults, and only that: iCE colours, the cells
// (8-dot, or another font), the monitor's shape.
TEST(Dumps, StateSaysIceCellsAndShapeOnlyWhenTheyAreSet) {
  // 8000 bytes are enough for the 80x50 case.
  unsigned char text[8000] = {};
  unsigned char palette[256][3] = {};
  const std::string head = "mode 3\ncursor 1 1 visible\nframes 0\n";
  // Each case changes a fresh Frame, and its tail is what must follow the fixed head. A height of
  // 16 and 50 rows add nothing.
  const struct {
    const char* name;
    std::function<void(pc::Frame&)> set;
    std::string tail;
  } cases[] = {
      {"defaults", [](pc::Frame&) {}, ""},
      {"the mode's font by its height", [](pc::Frame& f) { f.cell_height = 16; }, ""},
      {"blinking off", [](pc::Frame& f) { f.blink_enabled = false; }, "colours ice\n"},
      {"8-dot cells", [](pc::Frame& f) { f.cell_width = 8; }, "cells 8x16\n"},
      {"the EGA font", [](pc::Frame& f) { f.cell_height = 14; }, "cells 9x14\n"},
      {"80x50", [](pc::Frame& f) { f.rows = 50; }, ""},
      {"square dots", [](pc::Frame& f) { f.shape = SHAPE_SQUARE; }, "shape square\n"},
      {"all at once",
       [](pc::Frame& f) {
         f.blink_enabled = false;
         f.cell_width = 8;
         f.cell_height = 8;
         f.shape = SHAPE_4_3;
       },
       "colours ice\ncells 8x8\nshape 4:3\n"},
  };
  for (const auto& c : cases) {
    pc::Frame f;
    f.text = text;
    f.dac = palette;
    c.set(f);
    EXPECT_EQ(pc::dump_state(f), head + c.tail) << c.name;
  }
}

// Runs the probe program with the given arguments; returns its exit status and output.
std::pair<int, std::string> run_probe(const std::string& args,
                                      const std::string& program = PCPROBE) {
  // The path is quoted for the shell. Stderr is joined to stdout, and stdin comes from /dev/null
  // so there is no terminal.
  std::string command = "'" + program + "' " + args + " 2>&1 </dev/null";
  return testkit::run_command(command);
}

TEST(CommandLine, HeadlessRunsScriptsAndPrintsDumps) {
  auto [status, out] = run_probe("--headless --keys a,F1,Esc --dump text,state");
  // After the ready line and three key words, the cursor sits on row 5. Esc makes the probe exit
  // with 3.
  EXPECT_EQ(status, 3);
  EXPECT_NE(out.find("probe ready"), std::string::npos) << out;
  EXPECT_NE(out.find("1E61"), std::string::npos) << out;
  EXPECT_NE(out.find("3B00"), std::string::npos) << out;
  EXPECT_NE(out.find("mode 3\ncursor 1 5 visible\nframes 0\n"), std::string::npos) << out;
}

TEST(CommandLine, RunningOutOfScriptEndsWith124AfterTheWaits) {
  // Once a is read, only wait:40 is left, so the frame count reaches 40 before the program ends
  // with 124.
  auto [status, out] = run_probe("--headless --keys a,wait:40 --dump state,dac");
  EXPECT_EQ(status, 124);
  EXPECT_NE(out.find("frames 40\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n1 2 3\n"), std::string::npos) << out;  // the DAC entry the probe set
}

TEST(CommandLine, BadCommandLinesEndWithStatus2AndAMessage) {
  // --ice and --sauce are the viewer's: another program does not know them.
  for (const char* args :
       {"--bogus", "--headless --keys Foo", "--keys a", "--headless --dump pixels",
        "--headless --keys", "--headless --keys wait:x", "--headless --ice", "--sauce"}) {
    // A refused command line ends before the probe's own code runs, so "probe ready" never
    // appears.
    auto [status, out] = run_probe(args);
    EXPECT_EQ(status, 2) << args;
    EXPECT_FALSE(out.empty()) << args;
    EXPECT_EQ(out.find("probe ready"), std::string::npos) << args;
  }
  // --help lists the headless options but not the viewer's.
  auto [status, out] = run_probe("--help");
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("--headless"), std::string::npos);
  EXPECT_EQ(out.find("--ice"), std::string::npos);
}

TEST(CommandLine, MessagesNameTheProgramAsStartedUnlessTheNameHoldsControlCharacters) {
  TempDir dir;
  struct Case {
    const char* link;
    const char* shown;
  } cases[] = {{"oxil-probe", "oxil-probe"},
               {"probe\x1b]0;title\x07", "pcprobe"},
               {"tab\tname", "pcprobe"},
               {"del\x7fname", "pcprobe"}};
  for (const Case& c : cases) {
    // The link's name becomes the name the program was started as. Any name holding a control byte
    // is shown as pcprobe instead.
    ASSERT_EQ(symlink(PCPROBE, c.link), 0) << c.shown;
    const std::string path = dir.path() + "/" + c.link;
    auto [status, out] = run_probe("--bogus", path);
    EXPECT_EQ(status, 2) << c.shown;
    EXPECT_EQ(out.rfind(std::string(c.shown) + ": unknown argument '--bogus'\nTry '" + c.shown +
                            " --help'.",
                        0),
              0u)
        << out;
    EXPECT_EQ(run_probe("--version", path).second.rfind(std::string(c.shown) + " ", 0), 0u)
        << c.shown;
    // No ESC, BEL or DEL taken from a name reaches the output.
    EXPECT_EQ(out.find_first_of("\x1b\x07\x7f"), std::string::npos) << c.shown;
  }
}

TEST(CommandLine, NoTerminalAndNoDisplayIsAClearError) {
  auto [status, out] = run_probe("");  // stdin from /dev/null, stdout a pipe
  // The exit status is already taken before the skip check, but it is checked only when no display
  // is set.
  if (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) GTEST_SKIP() << "a display is there";
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("--headless"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no escape codes in the output";
}

TEST(CommandLine, WritesTheVgaPictureOnlyWhenAsked) {
  TempDir dir;
  auto [status, out] = run_probe("--headless --keys Esc --dump-vga pic.ppm");
  EXPECT_EQ(status, 3);
  // The header of a binary PPM holding the 320x200 VGA picture.
  FILE* f = std::fopen("pic.ppm", "rb");
  ASSERT_NE(f, nullptr);
  char head[16] = {};
  EXPECT_EQ(std::fread(head, 1, 15, f), 15u);
  EXPECT_EQ(std::string(head, 15), "P6\n320 200\n255\n");
  std::fclose(f);
}

}  // namespace
