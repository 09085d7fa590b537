// Scripted runs of the whole viewer on the headless PC, in-process: start-up, every menu key,
// the views, help and exit.
#include <cstring>
#include <fstream>
#include <string>

#include "platform/dos/conio.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "tests/support/test_support.h"
#include "viewer/base/viewer_state.h"
#include "viewer/assets/screens.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/catalogue/list_panel.h"
#include "viewer/base/display_options.h"
#include "viewer/frontend/help_exit.h"
#include "viewer/frontend/menu.h"
#include "viewer/frontend/options_panel.h"
#include "viewer/base/screen_primitives.h"
#include "viewer/picture/vga_overview.h"
#include "platform/dos/session.h"

namespace {

// A small art file: `rows` lines of text, then 0x1A and a SAUCE record.
void write_art(const std::string& name, const std::string& title, const std::string& author,
               int rows = 3) {
  std::string body;
  for (int r = 0; r < rows; ++r)
    body += "\x1b[1;3" + std::to_string(1 + r % 7) + "m" + title + " row " + std::to_string(r + 1) +
            "\r\n";
  body += '\x1a';
  std::string sauce = "SAUCE00";
  auto field = [&sauce](const std::string& s, size_t n) {
    sauce += (s + std::string(n, ' ')).substr(0, n);
  };
  field(title, 35);
  field(author, 20);
  field("Oxil", 20);
  field("19941224", 8);
  sauce.resize(128, '\0');
  std::ofstream(name, std::ios::binary) << body << sauce;
}

std::string row_text(const unsigned char* screen, int row, int from, int to) {
  std::string s;
  for (int col = from; col <= to; ++col) s += static_cast<char>(screen[cell_offset(col, row)]);
  return s;
}

// Where two screens differ first, for a short failure message; "" when they are equal.
std::string difference(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i])
      return "row " + std::to_string(i / 160 + 1) + " column " + std::to_string(i % 160 / 2 + 1) +
             (i % 2 ? " attribute" : " character");
  return a.size() == b.size() ? "" : "sizes differ";
}

class ViewerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(alloc_lists(), 0);
    pc::set_exit_handler(throw_on_exit);
  }
  void TearDown() override {
    pc::stop();
    pc::set_exit_handler(nullptr);
  }

  // Runs the viewer from start-up with the key script; returns its exit status (124 when it
  // asked for a key after the script).
  int run(const std::string& keys, bool record_frames = false) {
    pc::stop();
    reset_viewer_state();
    iceoption = ice_option;
    sauceoption = sauce_option;
    std::vector<pc::KeyScriptItem> items;
    std::string error;
    EXPECT_TRUE(pc::parse_key_script(keys, items, error)) << error;
    auto backend = std::make_unique<pc::HeadlessBackend>(items);
    headless = backend.get();
    headless->record_frames(record_frames);
    pc::start_with(std::move(backend));
    try {
      startup();
      for (;;) menu();
    } catch (const ProgramExit& e) {
      return e.status;
    }
  }

  std::string screen() const {
    return std::string(reinterpret_cast<const char*>(text_memory), 4000);
  }

  void three_files() {
    write_art("ALPHA.ANS", "Alpha", "Ann");
    write_art("BETA.ANS", "Beta", "Bob", 40);
    write_art("GAMMA.ANS", "Gamma", "Gus");
  }

  TempDir dir;
  pc::HeadlessBackend* headless = nullptr;
  int16_t ice_option = 0, sauce_option = 0;  // --ice, --sauce
};

TEST_F(ViewerRun, StartShowsTheRisingMenuTheListAndTheBar) {
  three_files();
  EXPECT_EQ(run("", true), 124);
  // Row by row the menu screen rose from the bottom edge, one step a frame.
  const auto& log = headless->log();
  ASSERT_GE(log.size(), 25u);
  for (int k = 2; k <= 25; ++k) {
    const auto& f = log[static_cast<size_t>(k)];
    ASSERT_EQ(f.number, k);
    EXPECT_EQ(0, std::memcmp(f.text.data() + (27 - k - 1) * 160, MENU, 160)) << "frame " << k;
  }
  EXPECT_EQ(row_text(text_memory, 6, 3, 11), "ALPHA.ANS");
  EXPECT_EQ(row_text(text_memory, 7, 3, 10), "BETA.ANS");
  EXPECT_EQ(row_text(text_memory, 8, 3, 11), "GAMMA.ANS");
  EXPECT_EQ(text_memory[8 * 160 + 2 * 2], 0);  // row 9 is empty
  EXPECT_EQ(row_text(text_memory, 6, 43, 76), "Alpha               by Ann        ");
  for (int col = 3; col <= 15; ++col) EXPECT_EQ(text_cell(col, 6)[1], 2) << col;
  EXPECT_EQ(text_memory[5 * 160 + 15 * 2 + 1], 7);
  EXPECT_FALSE(cursor_visible());
  EXPECT_EQ(0, std::memcmp(Palette, text_default_dac(), 768));
  EXPECT_EQ(0, std::memcmp(Backup, Palette, 768));
}

TEST_F(ViewerRun, KeysNotInTheTableDoNothing) {
  three_files();
  run("");
  std::string start = screen();
  run("a,Home,End,Tab,F9,F10,F11,Shift+F1,Ctrl+F2,Alt+F3,Shift+Tab,Space,Backspace,0x5400");
  EXPECT_EQ(difference(screen(), start), "");
}

TEST_F(ViewerRun, EnterReplaysThePictureThenRestoresTheMenuExactly) {
  three_files();
  run("Down");
  std::string before = screen();
  EXPECT_EQ(run("Down,Enter,wait:200,Esc", true), 124);
  EXPECT_EQ(difference(screen(), before), "");  // Escape only ended the view
  EXPECT_EQ(filenum, 0);
  EXPECT_EQ(barpos, 7);
  EXPECT_FALSE(cursor_visible());
  // While the view was up: the picture at the top, the key prompt on row 25.
  bool picture = false, prompt = false;
  for (const auto& f : headless->log()) {
    if (row_text(f.text.data(), 1, 1, 10) == "Beta row 1") picture = true;
    if (picture && std::memcmp(f.text.data() + 24 * 160 + 26 * 2, ANIM[29], 44) == 0) prompt = true;
  }
  EXPECT_TRUE(picture);
  EXPECT_TRUE(prompt);
}

TEST_F(ViewerRun, ScrollingViewIn50RowsThenBackTo25) {
  three_files();
  run("F2,F4,Down");
  std::string before = screen();
  EXPECT_EQ(run("F2,F4,Down,Enter,Down,wait:5,Esc", true), 124);
  EXPECT_EQ(difference(screen(), before), "");
  EXPECT_EQ(video_mode(), 3);
  bool status_row_50 = false;
  for (const auto& f : headless->log())
    if (f.rows == 50 && row_text(f.text.data(), 50, 2, 17) == "Oxil ANSi VIEWER")
      status_row_50 = true;
  EXPECT_TRUE(status_row_50);
}

TEST_F(ViewerRun, EnterOnAnEmptyRowShowsNothingAndWaitsForNoKey) {
  run("");
  std::string before = screen();
  int64_t frames = pc::frame_number();
  EXPECT_EQ(run("Enter"), 124);
  EXPECT_EQ(difference(screen(), before), "");
  EXPECT_EQ(pc::frame_number(), frames);
}

TEST_F(ViewerRun, ACatalogueEntryThatVanishedGivesABlankViewThenTheMenu) {
  three_files();
  run("");
  std::string before = screen();
  // The file goes away after the catalogue was built; the view then has nothing to show.
  std::vector<pc::KeyScriptItem> items;
  std::string error;
  pc::parse_key_script("Enter,Space", items, error);
  pc::stop();
  reset_viewer_state();
  auto backend = std::make_unique<pc::HeadlessBackend>(items);
  backend->record_frames(true);
  headless = backend.get();
  pc::start_with(std::move(backend));
  int status = 0;
  try {
    startup();
    std::remove("ALPHA.ANS");
    for (;;) menu();
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  // The message is cleared by the switch back to 80x25 at once; the view still waits for a key
  // on the blank screen, then the menu comes back.
  EXPECT_EQ(status, 124);
  EXPECT_EQ(difference(screen(), before), "");
  EXPECT_FALSE(keyboard_has_key());
  bool blank_wait = false;
  for (const auto& f : headless->log())
    if (row_text(f.text.data(), 1, 1, 80) == std::string(80, ' ')) blank_wait = true;
  EXPECT_TRUE(blank_wait);
}

TEST_F(ViewerRun, SpeedCyclesThroughFiveSettings) {
  const struct {
    const char* keys;
    const char* text;
    int delay_ms;
  } cases[] = {{"F3", "28800 BPS", 1},
               {"F3,F3", "19200 BPS", 2},
               {"F3,F3,F3", "14400 BPS", 2},
               {"F3,F3,F3,F3", " 9600 BPS", 3},
               {"F3,F3,F3,F3,F3", "NO DELAY ", 0}};
  for (const auto& c : cases) {
    run(c.keys);
    EXPECT_EQ(row_text(text_memory, 4, 27, 35), c.text) << c.keys;
    EXPECT_EQ(text_memory[3 * 160 + 26 * 2 + 1], 15) << c.keys;
    EXPECT_EQ(DELAY, c.delay_ms) << c.keys;
  }
}

TEST_F(ViewerRun, MaskEditorCases) {
  three_files();
  write_art("SCENE.DBL", "Scene", "Sue");
  const struct {
    const char* keys;
    std::string field;  // columns 69-80 of row 4
    const char* mask;
    const char* first_name;  // row 6 after the rebuild
  } cases[] = {
      {"F5,Enter", "DEFAULT     ", "*.ans", "ALPHA.ANS"},
      {"F5,*,.,d,b,l,Enter", "*.DBL       ", "*.DBL", "SCENE.DBL"},
      {"F5,x,*,.,a,n,s,Enter", "DEFAULT     ", "x*.ans", ""},
      {"F5,g,*,Enter", "G*          ", "G*", ""},
      {"F5,g,*,.,*,Enter", "G*.*        ", "G*.*", "GAMMA.ANS"},
      {"F5,Backspace,Enter", std::string("\0           ", 12), "", ""},
      {"F5,b,x,Backspace,*,.,a,n,s,Enter", "DEFAULT     ", "b*.ans", "BETA.ANS"},
      {"F5,F1,Up,*,.,A,N,S,Enter", "*.ANS       ", "*.ANS", "ALPHA.ANS"},
      // The tenth character ends the edit unstored; the rest are menu keys again.
      {"F5,a,b,c,d,e,f,g,h,i,j,k", "ABCDEFGHI   ", "ABCDEFGHI", ""},
  };
  for (const auto& c : cases) {
    run(c.keys);
    EXPECT_EQ(row_text(text_memory, 4, 69, 80), c.field) << c.keys;
    EXPECT_STREQ(mask, c.mask) << c.keys;
    std::string first =
        row_text(text_memory, 6, 3, 2 + static_cast<int>(std::strlen(c.first_name)));
    EXPECT_EQ(first, c.first_name) << c.keys;
    EXPECT_EQ(filenum, 0) << c.keys;
  }
}

TEST_F(ViewerRun, MaskChangeKeepsTheBarRowEvenWhenItIsEmpty) {
  for (const char* n :
       {"A1.ANS", "A2.ANS", "A3.ANS", "A4.ANS", "A5.ANS", "A6.ANS", "A7.ANS", "B1.ANS", "B2.ANS"})
    write_art(n, n, "x");
  EXPECT_EQ(run("Down,Down,Down,Down,Down,F5,b,*,.,*,Enter"), 124);
  EXPECT_EQ(barpos, 11);
  EXPECT_EQ(text_memory[10 * 160 + 2 * 2], 0);  // the bar stands on an empty row
  run("Down,Down,Down,Down,Down,F5,b,*,.,*,Enter,Up");
  EXPECT_EQ(barpos, 9);  // row 10 is empty too: Up goes one row further, once
  run("Down,Down,Down,Down,Down,F5,b,*,.,*,Enter,Up,Up");
  EXPECT_EQ(barpos, 7);
}

TEST_F(ViewerRun, SecondPageOptionsAndMetadataKinds) {
  three_files();
  run("F6");
  EXPECT_EQ(Window, 1);
  EXPECT_EQ(row_text(text_memory, 4, 13, 20), "DISABLED");
  EXPECT_EQ(smoothoption, 0);

  run("F7");
  EXPECT_EQ(row_text(text_memory, 4, 39, 46), "DISABLED");
  EXPECT_EQ(testoption, 0);
  EXPECT_EQ(row_text(text_memory, 6, 42, 78), std::string(37, '\0'));  // the box is blank

  run("F8");
  EXPECT_EQ(row_text(text_memory, 4, 73, 80), "ENABLED ");
  EXPECT_EQ(testoption, 3);
  EXPECT_EQ(row_text(text_memory, 6, 43, 76), "Oxil                12-24-1994    ");

  run("F8,Left");
  EXPECT_EQ(testoption, 1);
  EXPECT_EQ(row_text(text_memory, 6, 43, 54), "Alpha       ");
  run("Right,Left");
  EXPECT_EQ(testoption, 1);
  run("F7,Right,Left");
  EXPECT_EQ(testoption, 0);

  // F3 brings page 0 back with its values; F6 then shows page 1 as it was left.
  run("F6,F3,F6");
  EXPECT_EQ(row_text(text_memory, 4, 13, 20), "ENABLED ");
}

TEST_F(ViewerRun, HelpSlidesInAndOutAndLeavesTheMenuAsItWas) {
  three_files();
  run("");
  std::string before = screen();
  int64_t start_frames = pc::frame_number();
  EXPECT_EQ(run("F1,Space", true), 124);
  EXPECT_EQ(difference(screen(), before), "");
  // 80 + 80 + 13 + 13 steps, each at its own retrace.
  EXPECT_EQ(pc::frame_number() - start_frames, 186);
  bool help_shown = false;
  for (const auto& f : headless->log())
    if (std::memcmp(f.text.data() + 12 * 160, VIEWHELP, 2080) == 0) help_shown = true;
  EXPECT_TRUE(help_shown);
}

TEST_F(ViewerRun, EscapeFadesSlidesAwayAndEndsWithStatusOne) {
  three_files();
  EXPECT_EQ(run("Esc,Space", true), 1);
  // The screen from before the start (blank), the cursor at column 1 of row 25, shown.
  unsigned char blank[4000];
  for (int i = 0; i < 2000; ++i) blank[i * 2] = 0x20, blank[i * 2 + 1] = 0x07;
  EXPECT_EQ(0, std::memcmp(text_memory, blank, 4000));
  EXPECT_EQ(cursor_col(), 0);
  EXPECT_EQ(cursor_row(), 24);
  EXPECT_TRUE(cursor_visible());
  const unsigned char expected[6][3] = {{0, 0, 0},   {0, 0, 42}, {0, 42, 0},
                                        {0, 42, 42}, {42, 0, 0}, {42, 0, 42}};
  for (int e = 0; e < 6; ++e)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(dac[e][c], expected[e][c]) << "entry " << e;
  EXPECT_EQ(0, std::memcmp(dac[6], text_default_dac()[6], 250 * 3));
  // The key that ended the exit panel is left for the command line.
  EXPECT_EQ(keyboard_peek(), 0x3920);

  // Just before the slide the exit panel was shown in its faded-in colours.
  const pc::LoggedFrame* panel = nullptr;
  for (const auto& f : headless->log())
    if (std::memcmp(f.text.data() + 12 * 160, EXIT, 2080) == 0) panel = &f;
  ASSERT_NE(panel, nullptr);
  const unsigned char faded[6][3] = {{0, 0, 0},    {21, 21, 21}, {0, 42, 0},
                                     {63, 21, 21}, {42, 0, 0},   {63, 63, 63}};
  for (int e = 0; e < 6; ++e)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(panel->dac[e][c], faded[e][c]) << "entry " << e;
}

// --ice and --sauce change the card only while a picture shows: the menu, the options, help
// and exit are drawn as always, and every frame comes when it always did.
TEST_F(ViewerRun, IceColoursOnlyWhileAPictureShows) {
  // Blank cells on bright blue (the blink code), and a record that sets the iCE flag.
  std::string iced = "\x1b[5;44m" + std::string(80, ' ') + "\x1b[0m\r\nFlagged\x1a";
  std::string record = "SAUCE00";
  record.resize(94, ' ');
  record += std::string("\x01\x01\x50\x00\x02\x00", 6);
  record.resize(105, '\0');
  record += '\x01';  // TFlags: iCE
  record.resize(128, '\0');
  std::ofstream("FLAGGED.ANS", std::ios::binary) << iced << record;
  std::ofstream("PLAIN.ANS", std::ios::binary) << iced.substr(0, iced.size() - 8) << "Plain";

  const struct {
    const char* name;
    int16_t ice, sauce;
    const char* keys;  // FLAGGED.ANS is the first file, PLAIN.ANS the second
    bool ice_shown;
    unsigned char attribute;  // of the first cell: the blink code is bit 7 when drawn as drawn
  } cases[] = {
      {"no switch, replay", 0, 0, "Enter,wait:10,x", false, 0x1F},
      {"--ice, replay", 1, 0, "Enter,wait:10,x", true, 0x9F},
      {"--ice, scrolling view", 1, 0, "F2,Enter,wait:10,Esc", true, 0x9F},
      {"--sauce, a record with the flag", 0, 1, "Enter,wait:10,x", true, 0x9F},
      {"--sauce, no record", 0, 1, "Down,Enter,wait:10,x", false, 0x1F},
      {"--sauce --ice, no record", 1, 1, "Down,Enter,wait:10,x", true, 0x9F},
  };
  std::vector<int64_t> frames_without;
  for (const auto& c : cases) {
    ice_option = c.ice;
    sauce_option = c.sauce;
    EXPECT_EQ(run(c.keys, true), 124) << c.name;
    int iced_frames = 0;
    for (const auto& f : headless->log()) {
      const bool picture = (f.text[1] & 0x7F) == 0x1F;  // the first row's blanks
      if (!f.blink_enabled) ++iced_frames;
      EXPECT_TRUE(f.blink_enabled || picture) << c.name << ": frame " << f.number;
      if (picture) {
        EXPECT_EQ(f.blink_enabled, !c.ice_shown) << c.name << ": frame " << f.number;
        EXPECT_EQ(f.text[1], c.attribute) << c.name;
      }
    }
    EXPECT_EQ(iced_frames > 0, c.ice_shown) << c.name;
    EXPECT_TRUE(blink_enabled()) << c.name << ": back in the menu";
    if (std::string(c.keys) == "Enter,wait:10,x") {
      std::vector<int64_t> numbers;
      for (const auto& f : headless->log()) numbers.push_back(f.number);
      if (frames_without.empty()) frames_without = numbers;
      EXPECT_EQ(numbers, frames_without) << c.name << ": the same frames";
    }
  }
}

}  // namespace
