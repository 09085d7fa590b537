// The loader run in-process on the headless PC, with SDL's dummy audio driver. The music has
// its own thread and real time; a backend that knows when the picture shows waits for the
// music there before it types the key.
#include "loader/loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "loader/intro.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/pc/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/modkit/modkit.h"
#include "platform/pc/video.h"
#include "tests/modkit/tiny_mods.h"
#include "platform/dos/session.h"
#include "platform/machine/ports.h"

namespace {

// What the dummy driver's default output is called and plays through; a build without sound
// offers the silent output in its place.
const char* const DEFAULT_OUTPUT_LINE = WITH_SOUND
                                            ? "  a  Default output (dummy)"
                                            : "  a  Default output (silent: no sound device found)";
const char* const DEVICE_OUTPUT = WITH_SOUND ? "SDL audio (dummy)" : "silent";

namespace fs = std::filesystem;

struct ProgramEnded {
  int status;
};
[[noreturn]] void throw_exit(int status) { throw ProgramEnded{status}; }

// Polls `done` every 5 ms of real time and returns false once 5 s have passed. The callers here
// ignore the result, so a timeout only shows up as failed expectations afterwards.
bool wait_for(const std::function<bool()>& done) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Compares the first sizeof INTRO bytes of text memory with INTRO. Every byte, characters and
// attributes alike, must match, so a picture that is only partly drawn does not count.
bool picture_shows() { return std::memcmp(text_memory, INTRO, sizeof INTRO) == 0; }

// The headless PC, with one more trick: when the program asks for a key while the picture
// shows, `at_picture` runs first (it may wait for the music) and then `key` is typed.
class PictureBackend : public pc::HeadlessBackend {
 public:
  // `script` feeds the headless keyboard for the device menu. `key` is typed only once, at the
  // first key request made while the picture shows.
  PictureBackend(std::vector<pc::KeyScriptItem> script, uint16_t key,
                 std::function<void()> at_picture)
      : HeadlessBackend(std::move(script)), key_(key), at_picture_(std::move(at_picture)) {}
  // The first key request made while the picture shows records what the tests check and runs
  // `at_picture`. That hook can block for seconds while the music thread mixes, and the program
  // waits for it. Only then is the key pushed. After that, `typed_` sends every later request to
  // the ordinary script.
  void key_wanted(pc::Clock& clock) override {
    if (!typed_ && picture_shows()) {
      picture_seen = true;
      // Sampled before `at_picture` runs, so it records the cursor exactly as the loader left it
      // for the picture.
      cursor_hidden_at_picture = !cursor_visible();
      if (at_picture_) at_picture_();
      typed_ = true;
      keyboard_push(key_);
      return;
    }
    HeadlessBackend::key_wanted(clock);
  }
  bool picture_seen = false;
  bool cursor_hidden_at_picture = false;

 private:
  uint16_t key_;
  std::function<void()> at_picture_;
  bool typed_ = false;
};

// Row is counted from 1, and each row holds 80 cells of 2 bytes (character, attribute). Row 3
// therefore starts at byte 320, and only the character bytes are read. Trailing spaces are cut; an
// all-blank row gives npos + 1 = 0 and so an empty string.
std::string row_text(int row) {
  std::string s;
  for (int x = 0; x < 80; ++x) s += static_cast<char>(text_memory[(row - 1) * 160 + x * 2]);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Selects a CRTC register through the index port 0x3D4 and reads it back from the data port 0x3D5.
int crtc(int index) {
  outportb(0x3D4, static_cast<unsigned char>(index));
  return inportb(0x3D5);
}

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before anything opens audio, so SDL picks the dummy driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // From here on, a program exit throws ProgramEnded instead of ending the test process.
    pc::set_exit_handler(throw_exit);
    home_ = fs::current_path();
    // A directory per process id, so concurrent runs never share a loopsong.mod. The tests write
    // the tune by relative path into the current directory.
    dir_ = fs::temp_directory_path() / ("loader-test-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The music is stopped before the PC, and the old working directory is restored before the
    // temporary one is removed.
    modstop();
    pc::stop();
    pc::set_exit_handler(nullptr);
    fs::current_path(home_);
    fs::remove_all(dir_);
  }

  // Runs the loader with `menu_keys` for the device menu; returns its exit status. The PC
  // stays started so that the final screen can be examined.
  int run(const std::string& menu_keys, uint16_t picture_key = 0x3920,
          std::function<void()> at_picture = nullptr) {
    std::vector<pc::KeyScriptItem> script;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns int. A
    // bad script is reported, and the run still goes on.
    EXPECT_TRUE(pc::parse_key_script(menu_keys, script, error)) << error;
    auto backend = std::make_unique<PictureBackend>(script, picture_key, std::move(at_picture));
    // A raw pointer is kept because ownership passes to pc::start_with, yet the tests read the
    // backend's flags after run returns.
    picture_ = backend.get();
    pc::start_with(std::move(backend));
    try {
      // The loader is expected to end through the exit handler. If it simply returns, the status
      // is -1, which no test accepts.
      loader();
    } catch (const ProgramEnded& end) {
      return end.status;
    }
    return -1;
  }

  void expect_menu_on_screen(const std::string& why) {
    EXPECT_EQ(row_text(1), "Sound output devices:") << why;
    EXPECT_EQ(row_text(3), DEFAULT_OUTPUT_LINE) << why;
    EXPECT_EQ(row_text(4), "  b  No sound") << why;
  }

  void use_tune(const std::vector<uint8_t>& bytes) { tiny::write_file("loopsong.mod", bytes); }
  void use_our_tune() {
    fs::copy_file(fs::path(PROJECT_ROOT) / "examples/loopsong.mod", "loopsong.mod");
  }

  fs::path home_, dir_;
  PictureBackend* picture_ = nullptr;
};

// Choosing "no sound" must end the program with status 1 before any tune is loaded or the picture
// is drawn.
TEST_F(Loader, NoSoundEntryEndsAtOnceWithStatus1AndTheMenuLeft) {
  use_our_tune();
  EXPECT_EQ(run("b"), 1);
  expect_menu_on_screen("after choosing no sound");
  EXPECT_EQ(row_text(6), "Select an output device : b");
  EXPECT_FALSE(picture_->picture_seen);
  EXPECT_FALSE(modkit::playback().playing);
  EXPECT_TRUE(cursor_visible()) << "the cursor is left as it was";
}

TEST_F(Loader, UnplayableTuneGivesOneEmptyLineAndStatus0) {
  const std::vector<uint8_t> whole = tiny::bytes(tiny::song());
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"missing", [] {}},
      {"empty", [this] { use_tune({}); }},
      {"truncated",
       [&, this] {
         use_tune({whole.begin(), whole.begin() + 1500});
       }},
      {"not a MOD", [this] { use_tune(std::vector<uint8_t>(5000, 0x1A)); }},
      {"a directory", [] { fs::create_directory("loopsong.mod"); }},
  };
  // Each case builds its own loopsong.mod and starts a new PC in run. The PC is stopped and the
  // file or directory removed at the end, so the next case starts from an empty directory.
  for (const Case& c : cases) {
    c.make();
    EXPECT_EQ(run("a"), 0) << c.what;
    expect_menu_on_screen(c.what);
    EXPECT_EQ(row_text(6), "Select an output device : a") << c.what;
    EXPECT_EQ(row_text(7), "") << c.what;
    // cursor_row counts from 0 while row_text counts from 1. The prompt is on row_text 6 and the
    // empty line on row_text 7, which leaves the cursor at index 7, the first row after both.
    EXPECT_EQ(cursor_row(), 7) << c.what << ": the empty line ends below the prompt";
    EXPECT_FALSE(picture_->picture_seen) << c.what;
    EXPECT_FALSE(modkit::playback().playing) << c.what;
    pc::stop();
    fs::remove_all("loopsong.mod");
  }
}

TEST_F(Loader, TunePlaysBehindThePictureUntilAKeyThenTheCreditsStay) {
  use_our_tune();
  modkit::Playback heard;
  // The hook runs while the loader waits for the picture key. It lets 3000 frames (0.3 s at 10000
  // Hz) mix and copies the playback state before the key stops it.
  int status = run("a", 0x3920, [&heard] {
    wait_for([] { return modkit::playback().frames_mixed >= 3000; });
    heard = modkit::playback();
  });
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(picture_->picture_seen) << "INTRO fills the whole screen";
  EXPECT_TRUE(picture_->cursor_hidden_at_picture);
  EXPECT_TRUE(heard.playing);
  EXPECT_EQ(heard.output, DEVICE_OUTPUT);
  EXPECT_EQ(heard.rate, 10000);
  EXPECT_GE(heard.frames_mixed, 3000u);
  EXPECT_GT(heard.peak, 1000) << "the music is audible";

  EXPECT_FALSE(modkit::playback().playing) << "the key stopped the music";
  EXPECT_EQ(row_text(1), CREDIT1);
  EXPECT_EQ(row_text(2), CREDIT2);
  // Scans all 25 × 80 cells through cell_offset, which takes a 1-based column and row. Only cells
  // that are not spaces are checked, for their place and their attribute.
  for (int row = 1; row <= 25; ++row)
    for (int x = 1; x <= 80; ++x) {
      const unsigned char* cell = text_memory + cell_offset(x, row);
      if (cell[0] != ' ') {
        EXPECT_LE(row, 2) << "only the credit lines hold text";
        EXPECT_EQ(cell[1], 0x08) << "row " << row << " column " << x << " is not dark grey";
      }
    }
  // Index 2 counted from 0 is the row just after the two credit lines.
  EXPECT_EQ(cursor_row(), 2) << "below the credit lines";
  EXPECT_EQ(cursor_col(), 0);
  EXPECT_TRUE(cursor_visible());
  // CRTC registers 0x0A and 0x0B hold the first and last scan lines of the cursor shape.
  EXPECT_EQ(crtc(0x0A), 6) << "cursor start line";
  EXPECT_EQ(crtc(0x0B), 7) << "cursor end line";
}

TEST_F(Loader, AnyKeyEndsThePicture) {
  use_our_tune();
  // A new PC and a new backend are used for each key. A key of 0 means the name did not parse, and
  // the ASSERT stops the test there.
  for (const char* name : {"Enter", "Esc", "F1", "Alt+x", "q"}) {
    uint16_t key = parse_key_name(name);
    ASSERT_NE(key, 0) << name;
    EXPECT_EQ(run("a", key), 0) << name;
    EXPECT_TRUE(picture_->picture_seen) << name;
    EXPECT_EQ(row_text(1), CREDIT1) << name;
    EXPECT_FALSE(modkit::playback().playing) << name;
    pc::stop();
  }
}

TEST_F(Loader, TuneStartsAgainAfterItsEndWhileThePictureShows) {
  // 4 rows at speed 1 make 4 ticks of 20 ms each, so 3 loops take about 240 ms of real time.
  use_tune(tiny::bytes(tiny::song({0, 1, 2, 3}, 4, 1)));  // ends every 80 ms
  modkit::Playback after_loops;
  int status = run("a", 0x3920, [&after_loops] {
    wait_for([] { return modkit::playback().loops >= 3; });
    // The peak is cleared after the loops, so the next 2000 frames (0.2 s) alone must be loud for
    // the tune to count as still playing.
    modkit::reset_peak();
    uint64_t now = modkit::playback().frames_mixed;
    wait_for([now] { return modkit::playback().frames_mixed >= now + 2000; });
    after_loops = modkit::playback();
  });
  EXPECT_EQ(status, 0);
  EXPECT_GE(after_loops.loops, 3);
  EXPECT_GT(after_loops.peak, 1000) << "still playing after coming round";
}

}  // namespace
