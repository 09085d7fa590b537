// The SDL window under SDL's dummy video driver: opening and closing, the picture in the
// window, keys while the program waits, full screen, and the end by closing or by signal.
#include "platform/backends/window/window_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/final_screen.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/pc/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/pc/video.h"
#include "tests/support/test_support.h"
#include "platform/dos/session.h"
#include "platform/machine/ports.h"

namespace {

// One millisecond in pc::nanos; for example, 30 * MS is 30 ms.
constexpr int64_t MS = 1000000;

class WindowTest : public ::testing::Test {
 protected:
  // Overwrite 0 picks the dummy driver only when none is already set. SDL must not be running
  // beforehand, because the tests check that the backend alone starts and quits it. The exit
  // handler makes the program's end throw ProgramExit, which the tests catch from waits.
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_WasInit(0), 0u) << "SDL must be set up only by the window backend";
    std::string error;
    auto backend = pc::open_sdl_window({}, error);
    ASSERT_TRUE(backend) << error;
    // The cast reaches window-only members such as read_window, picture_rect and fullscreen. The
    // raw pointer is valid until pc::stop.
    window = dynamic_cast<pc::WindowBackend*>(backend.get());
    ASSERT_TRUE(window);
    pc::start_with(std::move(backend));
    pc::set_exit_handler(throw_on_exit);
  }
  // The handler is cleared before stop, and SDL must be fully quit afterwards.
  void TearDown() override {
    pc::set_exit_handler(nullptr);
    pc::stop();
    EXPECT_EQ(SDL_WasInit(0), 0u) << "the window backend quits SDL when it is done";
  }

  // Events go onto SDL's queue and are handled by the backend while the program waits, not here.
  static void push_key(SDL_Keycode sym, uint16_t mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = 0;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  static void push_text(const char* s) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, s, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
  }
  // Ends the program as the machine would; returns the exit status, or -1 if it went on.
  static int exit_status_of_wait() {
    try {
      pc::wait_until(pc::now() + 30 * MS);
    } catch (const ProgramExit& e) {
      return e.status;
    }
    return -1;
  }

  pc::WindowBackend* window = nullptr;
};

TEST_F(WindowTest, ThePictureFillsItsPlaceAndTheRestIsBlack) {
  // Every cell becomes a full block in colour 12, so every dot of the picture is light red.
  for (int i = 0; i < 80 * 25; ++i) {
    text_memory[i * 2] = 0xDB;
    text_memory[i * 2 + 1] = 0x0C;  // light red full blocks
  }
  window->present(pc::current_frame());
  pc::Image shown;
  ASSERT_TRUE(window->read_window(shown));
  pc::Rect r = window->picture_rect();
  // 720x400 is 80 cells of 9 dots by 25 rows of 16 lines. The picture must sit where fit_picture
  // places that size in the window, with dots not forced square.
  EXPECT_EQ(r, pc::fit_picture(shown.width, shown.height, 720, 400, false));
  ASSERT_GT(r.w, 0);
  const uint32_t light_red = 0xFFFF5555;
  struct Probe {
    const char* name;
    int x, y;
    uint32_t expect;
  } probes[] = {
      {"centre", r.x + r.w / 2, r.y + r.h / 2, light_red},
      {"top left dot", r.x + 1, r.y + 1, light_red},
      {"bottom right dot", r.x + r.w - 2, r.y + r.h - 2, light_red},
  };
  // Alpha is forced to FF so only the colour is compared. The corner probes sit one dot inside
  // each edge.
  for (const Probe& p : probes) EXPECT_EQ(shown.at(p.x, p.y) | 0xFF000000, p.expect) << p.name;
  // Borders exist only when the picture does not fill that side, so they are checked only then.
  if (r.x > 0) {
    EXPECT_EQ(shown.at(r.x - 1, shown.height / 2) & 0xFFFFFF, 0u) << "left border";
  }
  if (r.y > 0) {
    EXPECT_EQ(shown.at(shown.width / 2, r.y - 1) & 0xFFFFFF, 0u) << "top border";
  }

  // A palette change alone reaches the window.
  outportb(0x3C8, 60);  // colour 12 is DAC entry 60
  outportb(0x3C9, 0);
  outportb(0x3C9, 0);
  outportb(0x3C9, 63);
  window->present(pc::current_frame());
  ASSERT_TRUE(window->read_window(shown));
  EXPECT_EQ(shown.at(r.x + r.w / 2, r.y + r.h / 2) | 0xFF000000, 0xFF0000FFu);
}

// A picture shown as drawn: the window fits the dots the card makes (8-dot cells, the EGA's
// 350 lines) in the shape the program asks for, or the user's when it asks for none.
TEST_F(WindowTest, ThePicturesPlaceFollowsTheCellsAndTheShapeAsked) {
  // Width is 80 cells times 8 or 9 dots, and height is 25 rows times the font's lines. For
  // example, 8-dot cells with the 14-line font give 640x350, and the 8-line font gives 720x200.
  const struct {
    const char* name;
    bool eight_dots;
    int font, shape, width, height;
    bool square;
  } cases[] = {
      {"as always", false, 16, SHAPE_AS_SET, 720, 400, false},
      {"8-dot cells, the EGA font", true, 14, SHAPE_AS_SET, 640, 350, false},
      {"square dots asked for", true, 16, SHAPE_SQUARE, 640, 400, true},
      {"4:3 asked for", false, 8, SHAPE_4_3, 720, 200, false},
  };
  for (const auto& c : cases) {
    bios_set_mode(MODE_TEXT80);
    // Sequencer register 1 is selected, then written; its bit 0 chooses 8-dot rather than 9-dot
    // cells.
    outportb(0x3C4, 0x01);
    outportb(0x3C5, c.eight_dots ? 0x01 : 0x00);
    bios_load_rom_font(c.font);
    set_monitor_shape(c.shape);
    window->present(pc::current_frame());
    pc::Image shown;
    ASSERT_TRUE(window->read_window(shown)) << c.name;
    EXPECT_EQ(window->picture_rect(),
              pc::fit_picture(shown.width, shown.height, c.width, c.height, c.square))
        << c.name;
  }
}

TEST_F(WindowTest, KeysReachTheBiosBufferWhileTheProgramWaits) {
  // A key ends a wait for a key at once.
  push_key(SDLK_ESCAPE, KMOD_NONE);
  const pc::nanos start = pc::now();
  // A key already queued must end the wait at once, well under the one-second bound.
  pc::wait_for_key();
  EXPECT_LT(pc::now() - start, 1000 * MS);
  EXPECT_EQ(keyboard_take(), 0x011B);

  push_key(SDLK_F1, KMOD_LSHIFT);
  push_key(SDLK_LSHIFT, KMOD_LSHIFT);  // gives nothing
  push_key(SDLK_UP, KMOD_LCTRL);
  push_key(SDLK_q, KMOD_NONE);
  push_text("q");
  push_key(SDLK_x, KMOD_LALT);
  push_text("x");  // swallowed: Alt+x is its own word
  // The q press gives no word; its text gives scan 0x10 with 'q'. Shift alone and the swallowed x
  // text give nothing.
  const std::vector<uint16_t> expect = {0x5400, 0x8D00, 0x1071, 0x2D00};
  std::vector<uint16_t> got;
  const pc::nanos limit = pc::now() + 2000 * MS;
  // Events are handled asynchronously, so the loop polls in 10 ms waits for up to 2 seconds.
  while (got.size() < expect.size() && pc::now() < limit) {
    pc::wait_until(pc::now() + 10 * MS);
    while (keyboard_has_key()) got.push_back(keyboard_take());
  }
  // One more wait collects any late extra word, so the comparison also catches words that should
  // have been swallowed.
  pc::wait_until(pc::now() + 30 * MS);
  while (keyboard_has_key()) got.push_back(keyboard_take());
  EXPECT_EQ(got, expect);
}

TEST_F(WindowTest, WaitWithoutInputSleepsUntilTheDeadline) {
  const pc::nanos deadline = pc::now() + 40 * MS;
  // With no input, the wait must not return before the deadline.
  pc::wait_until(deadline);
  EXPECT_GE(pc::now(), deadline);
  EXPECT_FALSE(keyboard_has_key());
}

// Waits up to a second for the display thread to reach `full`.
bool becomes_fullscreen(pc::WindowBackend* w, bool full) {
  const pc::nanos limit = pc::now() + 1000 * MS;
  while (w->fullscreen() != full && pc::now() < limit) pc::wait_until(pc::now() + 5 * MS);
  return w->fullscreen() == full;
}

TEST_F(WindowTest, AltEnterTogglesFullScreenAndIsNotDelivered) {
  ASSERT_FALSE(window->fullscreen());
  push_key(SDLK_RETURN, KMOD_LALT);
  EXPECT_TRUE(becomes_fullscreen(window, true));
  push_key(SDLK_RETURN, KMOD_RALT);
  EXPECT_TRUE(becomes_fullscreen(window, false));
  // After both toggles, neither Alt+Enter may have left a word in the buffer.
  pc::wait_until(pc::now() + 20 * MS);
  EXPECT_FALSE(keyboard_has_key());
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramAsSigtermDoes) {
  struct Case {
    const char* name;
    Uint32 type;
  } cases[] = {{"quit event", SDL_QUIT}, {"window close", SDL_WINDOWEVENT}};
  // The exit status is 128 plus the signal number, 143 for SIGTERM. SDL must already be quit when
  // the exit arrives. stop and SetUp reopen the window for the next case, and TearDown runs once
  // at the end.
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = c.type;
    if (c.type == SDL_WINDOWEVENT) e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    EXPECT_EQ(exit_status_of_wait(), 128 + SIGTERM) << c.name;
    EXPECT_EQ(SDL_WasInit(0), 0u) << c.name << ": the window is closed before the end";
    pc::stop();
    SetUp();
  }
}

TEST_F(WindowTest, SignalsEndTheProgramAfterClosingTheWindow) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    // raise delivers the signal in this thread; for example, SIGINT (2) must give 130.
    std::raise(sig);
    EXPECT_EQ(exit_status_of_wait(), 128 + sig) << sig;
    EXPECT_EQ(SDL_WasInit(0), 0u) << sig;
    pc::stop();
    SetUp();
  }
}

// Waiting for a key on a still screen, the program sleeps until something happens; a signal
// from elsewhere (here another thread) wakes it and ends it.
TEST_F(WindowTest, ASignalEndsALongIdleWait) {
  // Presenting first leaves a still screen, so the wait idles. The signal sent to the whole
  // process must wake it within 3 seconds. The thread is joined before the checks.
  window->present(pc::current_frame());
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(getpid(), SIGTERM);
  });
  const pc::nanos start = pc::now();
  int status = -1;
  try {
    pc::wait_for_key();
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  sender.join();
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_LT(pc::now() - start, 3000 * MS);
  EXPECT_EQ(SDL_WasInit(0), 0u);
}

// Restores an environment variable at the end of a test.
class SavedEnv {
 public:
  // Records whether the variable existed; the destructor restores its value or unsets it. name_
  // keeps the pointer, so the caller's string must outlive the object; the test passes literals.
  explicit SavedEnv(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    had_ = v != nullptr;
    if (had_) value_ = v;
  }
  ~SavedEnv() {
    if (had_)
      setenv(name_, value_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string value_;
};

TEST(WindowSetup, NoWindowWithoutAReachableDisplay) {
  // Declared first so the three variables are restored when the test ends.
  SavedEnv driver("SDL_VIDEODRIVER"), display("DISPLAY"), wayland("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("WAYLAND_DISPLAY");
  // No X server listens there. The backend must refuse, report an error and leave SDL
  // uninitialised.
  setenv("DISPLAY", ":7777", 1);  // no X server there: SDL would fall back to showing nothing
  std::string error;
  EXPECT_EQ(pc::open_sdl_window({}, error), nullptr);
  EXPECT_NE(error.find("cannot open a window"), std::string::npos) << error;
  EXPECT_EQ(SDL_WasInit(0), 0u);
}

TEST(WindowSetup, OtherBackendsLeaveSdlAlone) {
  // A headless backend with an empty key script must never start SDL, even while waiting.
  pc::start_with(std::make_unique<pc::HeadlessBackend>(std::vector<pc::KeyScriptItem>{}));
  pc::wait_until(pc::now() + 100 * MS);
  EXPECT_EQ(SDL_WasInit(0), 0u);
  pc::stop();
}

// Each test character is written at row*160 + i*2, that is 160 bytes per 80-column row, character
// bytes only. Trailing spaces and trailing blank rows are dropped, but inner blank rows stay. The
// escape byte 0x1B comes out as its glyph's UTF-8 bytes, so no terminal control sequence is
// printed. Mode 13h has no text to give.
TEST(WindowSetup, FinalScreenTextIsPlainSafeText) {
  struct Case {
    const char* name;
    int mode;
    std::vector<std::pair<int, std::string>> rows;  // row, text from column 1
    std::string expect;
  } cases[] = {
      {"two credit lines",
       MODE_TEXT80,
       {{0, "Thanks for listening"}, {1, "  music by someone   "}},
       "Thanks for listening\n  music by someone\n"},
      {"gap rows kept, blank end dropped", MODE_TEXT80, {{0, "a"}, {2, "b"}}, "a\n\nb\n"},
      {"escape byte shows as its glyph", MODE_TEXT80, {{0, "x\x1B[2Jy"}}, "x\xE2\x86\x90[2Jy\n"},
      {"80x50 last row", MODE_TEXT80X50, {{49, "end"}}, std::string(49, '\n') + "end\n"},
      {"blank screen", MODE_TEXT80, {}, ""},
      {"mode 13h has no text", MODE_VGA13, {{0, "hidden"}}, ""},
  };
  for (const Case& c : cases) {
    bios_set_mode(c.mode);
    // For the 80x50 case, row 49 lies past row 24, so the text comes out after 49 newlines.
    for (const auto& [row, s] : c.rows)
      for (size_t i = 0; i < s.size(); ++i)
        text_memory[row * 160 + i * 2] = static_cast<unsigned char>(s[i]);
    pc::Frame f = pc::current_frame();
    EXPECT_EQ(pc::final_screen_text(f), c.expect) << c.name;
  }
  // Restores the video state the cases changed, for the tests that follow.
  video_reset();
}

}  // namespace
