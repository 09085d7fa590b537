// The MOD-player kit's five operations on the headless PC, with SDL's dummy audio driver (or
// no sound system at all) and real time for the music thread.
#include "platform/modkit/modkit.h"

#if WITH_SOUND
#include <SDL.h>
#endif
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/headless/headless_backend.h"
#include "platform/machine/machine.h"
#include "platform/modkit/output.h"
#include "platform/pc/video.h"
#include "tiny_mods.h"
#include "platform/dos/session.h"

namespace {

// What the dummy driver's default output is called and plays through; a build without sound
// offers the silent output in its place.
const char* const DEFAULT_OUTPUT_LINE = WITH_SOUND
                                            ? "  a  Default output (dummy)"
                                            : "  a  Default output (silent: no sound device found)";
const char* const DEVICE_OUTPUT = WITH_SOUND ? "SDL audio (dummy)" : "silent";

namespace fs = std::filesystem;

// Waits (in real time: the music has its own thread) until `done` holds, for at most 5 s.
bool wait_for(const std::function<bool()>& done) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string row_text(int row) {
  std::string s;
  for (int x = 0; x < 80; ++x) s += static_cast<char>(text_memory[(row - 1) * 160 + x * 2]);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

class Kit : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before modinit, so SDL only ever sees the dummy driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    home_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("modkit-test-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Full volume and the dummy driver are restored because individual tests set all four scales
    // to 0 and the audio driver to one that does not exist.
    modstop();
    modvolume(255, 255, 255, 255);
    pc::stop();
    fs::current_path(home_);
    fs::remove_all(dir_);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // A failed ASSERT here only returns from start_pc, so the test goes on without a started PC.
  void start_pc(const std::string& keys) {
    std::vector<pc::KeyScriptItem> script;
    std::string error;
    ASSERT_TRUE(pc::parse_key_script(keys, script, error)) << error;
    pc::start_with(std::make_unique<pc::HeadlessBackend>(script));
  }
  // Writes a tune and starts it on `device`; returns the status.
  uint16_t play(const std::vector<uint8_t>& tune, uint16_t device = 0) {
    tiny::write_file("loopsong.mod", tune);
    // 99 is not one of the MOD_ statuses, so an unchanged value shows that modplay never wrote it.
    uint16_t status = 99;
    // Device, rate 10000, an argument of 0, looping at the end, then the file name.
    modplay(status, device, 10000, 0, MOD_END_LOOP, "loopsong.mod");
    return status;
  }

  fs::path home_, dir_;
};

TEST_F(Kit, MenuListsTheDevicesNoSoundAndThePrompt) {
  start_pc("a");
  modinit();
  // modselect's menu depends on this count: one device letter plus the "No sound" letter.
  ASSERT_EQ(modkit::device_count(), 1) << "the dummy driver has only its default output";
  uint16_t device = 99;
  modselect(device);
  EXPECT_EQ(device, 0);
  EXPECT_EQ(row_text(1), "Sound output devices:");
  EXPECT_EQ(row_text(2), "");
  EXPECT_EQ(row_text(3), DEFAULT_OUTPUT_LINE);
  EXPECT_EQ(row_text(4), "  b  No sound");
  EXPECT_EQ(row_text(5), "");
  EXPECT_EQ(row_text(6), "Select an output device : a");
  // cursor_row counts from 0: the prompt is on row_text 6 (index 5), and the ended line leaves the
  // cursor at index 6.
  EXPECT_EQ(cursor_row(), 6) << "the line is ended after the echoed letter";
  EXPECT_EQ(cursor_col(), 0);
}

TEST_F(Kit, MenuWaitsForOneOfItsLetters) {
  struct Case {
    const char* keys;
    uint16_t device;
    char echoed;
  };
  // Letters are accepted in either case and echoed in lower case. Every other key, including keys
  // other than letters, is passed over until a menu letter comes.
  const Case cases[] = {
      {"a", 0, 'a'},
      {"A", 0, 'a'},
      {"b", MOD_NO_SOUND, 'b'},
      {"B", MOD_NO_SOUND, 'b'},
      {"c,z,1,Space,F1,Esc,Enter,b", MOD_NO_SOUND, 'b'},
  };
  // A new PC for each case, stopped again so the next case can start its own.
  for (const Case& c : cases) {
    start_pc(c.keys);
    modinit();
    uint16_t device = 99;
    modselect(device);
    EXPECT_EQ(device, c.device) << c.keys;
    EXPECT_EQ(row_text(6), std::string("Select an output device : ") + c.echoed) << c.keys;
    pc::stop();
  }
}

TEST_F(Kit, PlayReportsUnreadableTunesAndPlaysWholeOnes) {
  modinit();
  const std::vector<uint8_t> whole = tiny::bytes(tiny::song());
  struct Case {
    const char* what;
    std::function<void()> make;
    uint16_t status;
  };
  // The "upper-case name" case writes LOOPSONG.MOD while modplay asks for loopsong.mod, and the
  // tune must still be found.
  const std::vector<Case> cases = {
      {"missing", [] {}, MOD_CANNOT_READ},
      {"empty", [] { tiny::write_file("loopsong.mod", {}); }, MOD_CANNOT_READ},
      {"truncated",
       [&] {
         tiny::write_file("loopsong.mod", {whole.begin(), whole.end() - 10});
       },
       MOD_CANNOT_READ},
      {"text", [] { tiny::write_file("loopsong.mod", std::vector<uint8_t>(3000, 'x')); },
       MOD_CANNOT_READ},
      {"a directory", [] { fs::create_directory("loopsong.mod"); }, MOD_CANNOT_READ},
      {"whole", [&] { tiny::write_file("loopsong.mod", whole); }, MOD_PLAYING},
      {"upper-case name", [&] { tiny::write_file("LOOPSONG.MOD", whole); }, MOD_PLAYING},
  };
  for (const Case& c : cases) {
    c.make();
    uint16_t status = 99;
    modplay(status, 0, 10000, 0, MOD_END_LOOP, "loopsong.mod");
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(modkit::playback().playing, c.status == MOD_PLAYING) << c.what;
    modstop();
    // Both spellings are removed so that no case leaves a file behind for the next one.
    fs::remove_all("loopsong.mod");
    fs::remove_all("LOOPSONG.MOD");
  }
}

TEST_F(Kit, SecondPlayIsRefusedWhileTheFirstGoesOn) {
  modinit();
  ASSERT_EQ(play(tiny::bytes(tiny::song())), MOD_PLAYING);
  // The first tune must go on playing after the refused second start.
  EXPECT_EQ(play(tiny::bytes(tiny::song())), MOD_ALREADY_PLAYING);
  EXPECT_TRUE(modkit::playback().playing);
}

TEST_F(Kit, PlaysAudiblyOnTheSdlDevice) {
  modinit();
  ASSERT_EQ(play(tiny::bytes(tiny::song({0, 1, 2, 3}, 64, 6))), MOD_PLAYING);
  EXPECT_EQ(modkit::playback().output, DEVICE_OUTPUT);
  EXPECT_EQ(modkit::playback().rate, 10000);
  // 2000 frames is 0.2 s at 10000 Hz, enough for the peak to build up.
  ASSERT_TRUE(wait_for([] { return modkit::playback().frames_mixed >= 2000; }));
  EXPECT_GT(modkit::playback().peak, 1000);
}

TEST_F(Kit, WithoutASoundSystemTheDefaultEntryPlaysSilently) {
  // A driver that does not exist leaves SDL without audio, so the default entry falls back to
  // silent output.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  start_pc("a");
  modinit();
  ASSERT_EQ(modkit::device_count(), 1);
  EXPECT_STREQ(modkit::device_name(0), "Default output (silent: no sound device found)");
  uint16_t device = 99;
  modselect(device);
  ASSERT_EQ(device, 0);
  ASSERT_EQ(play(tiny::bytes(tiny::song({0, 1, 2, 3}, 64, 6)), device), MOD_PLAYING);
  EXPECT_EQ(modkit::playback().output, "silent");
  ASSERT_TRUE(wait_for([] { return modkit::playback().frames_mixed >= 2000; }));
  // Playback still reports a peak because it is measured on the mixed samples, not on any device.
  EXPECT_GT(modkit::playback().peak, 1000) << "the music is mixed, only not heard";
}

TEST_F(Kit, DeviceIndexWithoutADevicePlaysSilently) {
  // Device 7 is past the only device, and MOD_NO_SOUND picks none; both must still start, with the
  // output "silent".
  for (uint16_t device : {uint16_t{7}, MOD_NO_SOUND}) {
    modinit();
    ASSERT_EQ(play(tiny::bytes(tiny::song()), device), MOD_PLAYING) << device;
    EXPECT_EQ(modkit::playback().output, "silent") << device;
    modstop();
  }
}

TEST_F(Kit, TuneStartsAgainAfterItsEndAndPlaysOn) {
  modinit();
  // 4 rows at speed 1: the tune ends every 80 ms.
  ASSERT_EQ(play(tiny::bytes(tiny::song({0, 1, 2, 3}, 4, 1))), MOD_PLAYING);
  // 4 rows at speed 1 end every 80 ms, so three loops take about 240 ms of real time.
  ASSERT_TRUE(wait_for([] { return modkit::playback().loops >= 3; }));
  // Clearing the peak makes only the 2000 frames after the loops count.
  modkit::reset_peak();
  uint64_t now = modkit::playback().frames_mixed;
  ASSERT_TRUE(wait_for([now] { return modkit::playback().frames_mixed >= now + 2000; }));
  EXPECT_GT(modkit::playback().peak, 1000);
}

TEST_F(Kit, VolumeScalesApplyBeforeAndDuringPlay) {
  modinit();
  // Scales set before modplay must apply from the first mixed frame.
  modvolume(0, 0, 0, 0);
  ASSERT_EQ(play(tiny::bytes(tiny::song({0, 1, 2, 3}, 64, 6))), MOD_PLAYING);
  ASSERT_TRUE(wait_for([] { return modkit::playback().frames_mixed >= 2000; }));
  EXPECT_EQ(modkit::playback().peak, 0) << "all four channels scaled to silence";
  // The third argument is the third channel, index 2; the peak must rise while the tune plays.
  modvolume(0, 0, 255, 0);
  ASSERT_TRUE(wait_for([] { return modkit::playback().peak > 1000; }))
      << "channel 3 raised while playing";
}

TEST_F(Kit, StopEndsTheSoundAndReleasesTheDevice) {
  // With nothing playing, modstop does nothing, so a test may call it first.
  modstop();  // nothing plays: nothing happens
  modinit();
  ASSERT_EQ(play(tiny::bytes(tiny::song())), MOD_PLAYING);
  ASSERT_TRUE(wait_for([] { return modkit::playback().frames_mixed > 0; }));
  modstop();
  EXPECT_FALSE(modkit::playback().playing);
#if WITH_SOUND
  // After modstop, SDL reports its audio subsystem as no longer initialised.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the sound system is let go";
#endif
  // A second modstop in a row is harmless, and the kit still plays afterwards.
  modstop();
  EXPECT_EQ(play(tiny::bytes(tiny::song())), MOD_PLAYING) << "a stopped kit plays again";
}

TEST(KitDeviceNames, ShownInCodePage437WithoutControlCharacters) {
  struct Case {
    std::string utf8;
    size_t width;
    std::string shown;
  };
  // Names are cut to `width` characters. Characters that code page 437 has (the umlaut, the
  // accented e, the box line) become its bytes. Control characters (bell, escape, newline,
  // delete), invalid UTF-8 bytes and characters without a glyph each become one '?'. The printable
  // rest of an escape sequence stays as it is.
  const Case cases[] = {
      {"HDA Intel PCH, ALC892 Analog", 72, "HDA Intel PCH, ALC892 Analog"},
      {"Lautsprecher \xC3\x9C"
       "ber \xC3\xA9"
       "cran",
       72,
       "Lautsprecher \x9A"
       "ber \x82"
       "cran"},
      {"bell\a\x1B[2Jnew\nline\x7F", 72, "bell??[2Jnew?line?"},
      {"broken \xC3 \xFF end", 72, "broken ? ? end"},
      {"\xE2\x94\x80\xE2\x82\xAC", 72, "\xC4?"},  // a box line has a glyph, the euro sign none
      {"long name", 4, "long"},
  };
  for (const Case& c : cases) EXPECT_EQ(modkit::console_name(c.utf8, c.width), c.shown) << c.utf8;
}

}  // namespace
