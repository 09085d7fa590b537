// The display choice with scrolling off, and the sweeping key prompt with its key checks.
#include "viewer/picture/display_choice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/conio.h"
#include "platform/pc/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/pc/video.h"
#include "support.h"
#include "viewer/assets/screens.h"
#include "viewer/base/display_options.h"
#include "viewer/frontend/options_panel.h"
#include "viewer/picture/scroll_view.h"

using namespace picture_test;

namespace {

using Row = std::vector<unsigned char>;  // the 22 prompt cells

Row prompt_cells(const unsigned char* text, int row) {
  const unsigned char* from = text + (row - 1) * 160 + 26 * 2;
  return Row(from, from + 44);
}
Row frame_cells(int n) { return Row(ANIM[n - 1], ANIM[n - 1] + 44); }

// Runs of equal entries collapsed to one: the order of what was seen, whatever the frames hold.
std::vector<Row> collapsed(const std::vector<Row>& rows) {
  std::vector<Row> out;
  for (const Row& r : rows)
    if (out.empty() || out.back() != r) out.push_back(r);
  return out;
}

const uint16_t KEY_X = char_key_word('x');

class DisplayChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_viewer_state(); }
  ScratchDir dir;
};

TEST_F(DisplayChoiceTest, KeyPressedDuringTheReplayEndsItWithoutAPrompt) {
  HeadlessPc pc({pause_frames(3), press(KEY_X)});
  DELAY = 20;
  dir.write("TEN.ANS", "0123456789");
  Row blank = prompt_cells(text_memory, 25);
  EXPECT_EQ(openansi("TEN.ANS"), 0);
  EXPECT_EQ(pc::now(), 10 * 20 * 1000000LL) << "the replay runs to its end, then no prompt";
  EXPECT_EQ(prompt_cells(text_memory, 25), blank);
  EXPECT_EQ(screen_text(1, 10, 1), "0123456789");
  EXPECT_EQ(keyboard_peek(), KEY_X) << "the key stays for the caller";
}

TEST_F(DisplayChoiceTest, KeyAlreadyWaitingAfterTheReplayShowsNoPrompt) {
  HeadlessPc pc({pause_frames(1000)});
  keyboard_push(KEY_X);
  dir.write("TEN.ANS", "0123456789");
  Row blank = prompt_cells(text_memory, 25);
  EXPECT_EQ(openansi("TEN.ANS"), 0);
  EXPECT_EQ(pc::now(), 0);
  EXPECT_EQ(prompt_cells(text_memory, 25), blank);
  EXPECT_EQ(keyboard_peek(), KEY_X);
}

// A key typed while frames 1 to 3 are on their way: frame 3 is still drawn, then the prompt
// returns at once, right at the retrace that showed it.
TEST_F(DisplayChoiceTest, KeyDuringFramesOneToThreeStopsAfterFrameThree) {
  HeadlessPc pc({pause_frames(3), press(KEY_X)}, true);
  dir.write("A.ANS", "A");
  Row blank = prompt_cells(text_memory, 25);
  EXPECT_EQ(openansi("A.ANS"), 0);
  EXPECT_EQ(prompt_cells(text_memory, 25), frame_cells(3));
  EXPECT_EQ(keyboard_peek(), KEY_X);
  EXPECT_GE(pc::now(), 3 * 25 * 1000000LL) << "three pauses of 25 ms";
  EXPECT_EQ(pc::now(), pc::frame_start(pc::frame_number())) << "drawn at a retrace";
  std::vector<Row> seen;
  for (const pc::LoggedFrame& f : pc.backend().log())
    if (prompt_cells(f.text.data(), 25) != blank) seen.push_back(prompt_cells(f.text.data(), 25));
  seen.push_back(prompt_cells(text_memory, 25));
  EXPECT_EQ(collapsed(seen), collapsed({frame_cells(1), frame_cells(2), frame_cells(3)}));
}

// With no key the prompt sweeps through all 30 frames, looking for a key after frames 3, 7,
// 12, 17, 22 and 26; the caller looks after frame 30 and starts a new sweep at frame 1.
// The key here is typed at the second sweep's first check.
TEST_F(DisplayChoiceTest, SweepChecksForKeysAndStartsAgainAtFrameOne) {
  HeadlessPc pc({pause_frames(1000000)}, true);
  std::vector<Row> at_check;
  pc.backend().on_key_wanted = [&] {
    at_check.push_back(prompt_cells(text_memory, 25));
    if (at_check.size() == 9) keyboard_push(KEY_X);
  };
  dir.write("A.ANS", "A");
  Row blank = prompt_cells(text_memory, 25);
  EXPECT_EQ(openansi("A.ANS"), 0);
  std::vector<Row> expected_checks = {blank,           frame_cells(3),  frame_cells(7),
                                      frame_cells(12), frame_cells(17), frame_cells(22),
                                      frame_cells(26), frame_cells(30), frame_cells(3)};
  EXPECT_EQ(at_check, expected_checks);
  EXPECT_EQ(keyboard_peek(), KEY_X);

  std::vector<Row> seen, expected;
  for (const pc::LoggedFrame& f : pc.backend().log())
    if (prompt_cells(f.text.data(), 25) != blank) seen.push_back(prompt_cells(f.text.data(), 25));
  seen.push_back(prompt_cells(text_memory, 25));
  for (int n = 1; n <= 30; ++n) expected.push_back(frame_cells(n));
  for (int n = 1; n <= 3; ++n) expected.push_back(frame_cells(n));
  EXPECT_EQ(collapsed(seen), collapsed(expected));
}

TEST_F(DisplayChoiceTest, PromptPlaysOnTheRowBelowThePicture) {
  struct Case {
    int mode, window, prompt_row;
  } cases[] = {{1, 24, 25}, {2, 49, 50}};
  for (const Case& c : cases) {
    HeadlessPc pc({pause_frames(1000000)});
    if (c.mode == 2) textmode(C4350);
    mode = static_cast<int16_t>(c.mode);
    LINES_FROM_TOP_OF_SCREEN = static_cast<uint16_t>(c.window);
    dir.write("A.ANS", "A");
    // The first key check (before any frame) finds nothing; the next one, after frame 3, a key.
    int checks = 0;
    pc.backend().on_key_wanted = [&] {
      if (++checks == 2) keyboard_push(KEY_X);
    };
    EXPECT_EQ(openansi("A.ANS"), 0) << "mode " << c.mode;
    EXPECT_EQ(prompt_cells(text_memory, c.prompt_row), frame_cells(3)) << "mode " << c.mode;
    // Beside the prompt: the blank of the mode set, or in 50 rows the replay's blank rows.
    unsigned char blank = c.mode == 2 ? 0 : ' ';
    EXPECT_EQ(screen_char(26, c.prompt_row), blank) << "mode " << c.mode;
    EXPECT_EQ(screen_char(49, c.prompt_row), blank) << "mode " << c.mode;
    EXPECT_NE(prompt_cells(text_memory, c.prompt_row - 1), frame_cells(3)) << "mode " << c.mode;
  }
}

TEST_F(DisplayChoiceTest, EmptyNameResults) {
  struct Case {
    int mode;
    int16_t result;
  } cases[] = {{1, 3}, {2, 3}, {3, 0}, {4, 0}};
  for (const Case& c : cases) {
    HeadlessPc pc({press(KEY_X)});
    textmode(C4350);
    mode = static_cast<int16_t>(c.mode);
    EXPECT_EQ(openansi(""), c.result) << "mode " << c.mode;
    EXPECT_EQ(video_mode(), MODE_TEXT80X50) << "mode " << c.mode << ": no mode switch";
    EXPECT_FALSE(pc.backend().script_used_up()) << "mode " << c.mode << ": no key taken";
  }
}

TEST_F(DisplayChoiceTest, MissingFileReturnsZeroWithoutAPromptOrAKey) {
  for (int m : {1, 2}) {
    HeadlessPc pc({press(KEY_X)});
    if (m == 2) textmode(C4350);
    mode = static_cast<int16_t>(m);
    LINES_FROM_TOP_OF_SCREEN = m == 2 ? 49 : 24;
    gotoxy(1, 3);
    EXPECT_EQ(openansi("NOPE.ANS"), 0) << "mode " << m;
    EXPECT_EQ(screen_text(1, 29, 3), "Cannot open NOPE.ANS for read") << "mode " << m;
    EXPECT_NE(prompt_cells(text_memory, m == 2 ? 50 : 25), frame_cells(1)) << "mode " << m;
    EXPECT_EQ(pc::now(), 0) << "mode " << m;
    EXPECT_FALSE(pc.backend().script_used_up()) << "mode " << m;
  }
}

// The VGA path: the overview, then 80x25 text again through the console library; a file that
// cannot be opened draws nothing in VGA, but the text mode is still set.
TEST_F(DisplayChoiceTest, VgaModesShowTheOverviewThenTextMode) {
  dir.write("A.ANS", "\xdb\xdb");
  for (const char* name : {"A.ANS", "NOPE.ANS"}) {
    HeadlessPc pc({press(key_word(Key::Up))});
    int vga_frames = 0;
    pc.backend().on_key_wanted = [&] { vga_frames += video_mode() == MODE_VGA13; };
    textmode(C4350);
    mode = 3;
    EXPECT_EQ(openansi(name), 0) << name;
    EXPECT_EQ(video_mode(), MODE_TEXT80) << name;
    EXPECT_EQ(screen_text(1, 80, 1), std::string(80, ' ')) << name;
    bool opened = std::string(name) == "A.ANS";
    EXPECT_EQ(vga_frames, opened ? 1 : 0) << name;
    EXPECT_EQ(pc.backend().script_used_up(), opened) << name;
    if (opened) {
      EXPECT_EQ(getch(), 0x48) << "the scan code of the key stays";
    }
  }
}

}  // namespace
