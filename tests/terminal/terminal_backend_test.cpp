// The backend on a pseudo-terminal: keys into the BIOS buffer, frames out at most 60 times a
// second, the end of the program, the terminal's answers, resizing.
#include "platform/backends/terminal/terminal_backend.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/pc/keyboard.h"
#include "platform/backends/terminal/key_decoder.h"
#include "platform/backends/terminal/renderer.h"
#include "pty_pair.h"
#include "testkit/screen_model.h"
#include "testkit/test_frame.h"

namespace {

using termtest::PtyPair;
using termtest::ScreenModel;
using termtest::TestFrame;

pc::TerminalOptions truecolor_options() {
  pc::TerminalOptions o;
  o.depth = pc::term::ColourDepth::Truecolor;
  return o;
}

struct Fixture {
  PtyPair pty;
  std::unique_ptr<pc::Backend> backend;
  std::unique_ptr<pc::Clock> clock = pc::make_real_clock();

  explicit Fixture(int cols = 80, int rows = 25, bool ask = false, bool signals = false,
                   int xpixel = 0, int ypixel = 0, pc::TerminalOptions o = truecolor_options())
      : pty(cols, rows) {
    pty.resize(cols, rows, xpixel, ypixel);
    pty.make_raw();
    keyboard_clear();
    o.in_fd = o.out_fd = pty.slave;
    o.handle_signals = signals;
    o.ask_attributes = ask;
    std::string error;
    backend = pc::make_terminal_backend(o, error);
    EXPECT_TRUE(backend) << error;
  }
  ~Fixture() {
    if (backend) backend->restore(TestFrame().frame(), false);
  }
  // Waits up to `ms` for a key, as the platform does while the program waits.
  void wait_ms(int ms) { backend->wait(*clock, clock->now() + ms * 1'000'000LL); }
};

// Bytes typed on the terminal that nobody has read yet.
int unread(const PtyPair& pty) {
  int n = -1;
  ioctl(pty.slave, FIONREAD, &n);
  return n;
}

TEST(TerminalBackend, KeysStayInTheTerminalUntilTheProgramTakesThem) {
  Fixture f;
  ASSERT_TRUE(f.backend);
  f.pty.type("\x1b[1;2Pa\x1b[A");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Asking whether a key is there, and waiting, read nothing.
  EXPECT_TRUE(f.backend->key_waiting());
  f.wait_ms(50);
  f.backend->key_wanted(*f.clock);
  EXPECT_FALSE(keyboard_has_key());
  EXPECT_EQ(unread(f.pty), 10);
  // Each take reads exactly one key, escape sequences whole.
  const struct {
    const char* key;
    int left;
  } takes[] = {{"Shift+F1", 4}, {"a", 3}, {"Up", 0}};
  for (const auto& t : takes) {
    f.backend->take_key();
    ASSERT_TRUE(keyboard_has_key()) << t.key;
    EXPECT_EQ(keyboard_take(), parse_key_name(t.key)) << t.key;
    EXPECT_FALSE(keyboard_has_key()) << t.key;
    EXPECT_EQ(unread(f.pty), t.left) << t.key;
  }
  EXPECT_FALSE(f.backend->key_waiting());

  // Nothing there: a take leaves the program waiting, and the key typed then arrives.
  f.backend->take_key();
  EXPECT_FALSE(keyboard_has_key());
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    f.pty.type("\x1b[24~");
  });
  f.wait_ms(2000);
  typist.join();
  EXPECT_EQ(keyboard_take(), parse_key_name("F12"));
}

TEST(TerminalBackend, WaitEndsWhenInputArrivesAndThenSleepsToItsDeadline) {
  Fixture f;
  ASSERT_TRUE(f.backend);
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    f.pty.type("x");
  });
  auto start = std::chrono::steady_clock::now();
  f.wait_ms(5000);
  typist.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(keyboard_has_key()) << "not taken: not read";
  // The input is known now: a wait no longer ends for it (an animation goes on while a key
  // waits for the program).
  start = std::chrono::steady_clock::now();
  f.wait_ms(60);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  EXPECT_EQ(unread(f.pty), 1);
}

TEST(TerminalBackend, LoneEscArrivesAfterItsPauseAndWaitsSleepToTheDeadline) {
  Fixture f;
  ASSERT_TRUE(f.backend);
  auto start = std::chrono::steady_clock::now();
  f.pty.type("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  f.backend->take_key();
  while (!keyboard_has_key() && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
    f.wait_ms(100);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(keyboard_take(), 0x011B);
  EXPECT_GE(took, std::chrono::nanoseconds(pc::term::KeyDecoder::ESC_TIMEOUT));

  // No input: the wait lasts until its deadline.
  start = std::chrono::steady_clock::now();
  f.wait_ms(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_FALSE(keyboard_has_key());
}

TEST(TerminalBackend, EscThenAKeyWithinTheEscsTimeAreTwoKeys) {
  Fixture f;
  ASSERT_TRUE(f.backend);
  f.backend->take_key();
  f.pty.type("\x1b");
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    f.pty.type("x");
  });
  auto start = std::chrono::steady_clock::now();
  while (!keyboard_has_key() && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
    f.wait_ms(100);
  typist.join();
  EXPECT_EQ(keyboard_take(), parse_key_name("Esc"));
  f.backend->key_wanted(*f.clock);
  EXPECT_EQ(keyboard_take(), parse_key_name("x"));
  // Alt+1 .. Alt+8 stay F1 .. F8.
  f.pty.type(
      "\x1b"
      "3");
  f.backend->take_key();
  start = std::chrono::steady_clock::now();
  while (!keyboard_has_key() && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
    f.wait_ms(100);
  EXPECT_EQ(keyboard_take(), parse_key_name("F3"));
}

TEST(TerminalBackend, AtMostSixtyFramesASecondAndTheLatestAlwaysArrives) {
  Fixture f;
  ASSERT_TRUE(f.backend);
  ScreenModel m(80, 25);
  ASSERT_TRUE(m.run(f.pty.read_output()));
  TestFrame frame;
  // Ten frames at once, each different: one reaches the terminal.
  for (int i = 0; i < 10; ++i) {
    frame.put(i, 0, static_cast<unsigned char>('0' + i), 0x0F);
    f.backend->present(frame.frame());
  }
  ASSERT_TRUE(m.run(f.pty.read_output())) << m.error();
  EXPECT_EQ(m.sync_updates(), 1);
  // A sixtieth of a second later the next present brings the latest content.
  std::this_thread::sleep_for(std::chrono::milliseconds(17));
  f.backend->present(frame.frame());
  ASSERT_TRUE(m.run(f.pty.read_output())) << m.error();
  EXPECT_EQ(m.sync_updates(), 2);
  EXPECT_EQ(m.row_text(0).substr(0, 10), "0123456789");
}

TEST(TerminalBackend, ATerminalThatTakesNothingNeverHoldsTheProgramUp) {
  Fixture f;
  ASSERT_TRUE(f.backend);
  // Sixty frames, each changing every cell, at the pace of the program: several times what
  // the terminal's queue holds, and nobody reads it. Presenting and waiting never block.
  TestFrame frame;
  auto paint = [&](int i) {
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x)
        frame.put(x, y, static_cast<unsigned char>('A' + (i + x + y) % 26),
                  static_cast<unsigned char>(1 + (i + y) % 15));
  };
  std::atomic<bool> done{false};
  std::thread program([&] {
    for (int i = 0; i < 60; ++i) {
      paint(i);
      f.backend->present(frame.frame());
      f.wait_ms(17);
    }
    done = true;
  });
  for (int i = 0; i < 1000 && !done; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(done) << "the program waited for the terminal";
  if (!done) f.pty.read_output(2000);  // let it finish, to end the test
  program.join();

  // The terminal catches up: it gets whole frames, fewer than were presented, the last one
  // among them. A terminal found slow is sent the last frame once its queue has drained, which
  // may take a while on a loaded machine: the reading goes on until that frame is there.
  auto last_row = [](int y) {
    std::string want;
    for (int x = 0; x < 80; ++x) want += static_cast<char>('A' + (59 + x + y) % 26);
    return want;
  };
  std::string out;
  auto caught_up = [&] {
    ScreenModel seen(80, 25);
    return seen.run(out) && !seen.in_sync() && seen.row_text(24) == last_row(24);
  };
  for (int ms = 0; ms < 10000 && !caught_up(); ms += 50) {
    out += f.pty.read_output(30);
    f.wait_ms(20);
  }
  ScreenModel m(80, 25);
  ASSERT_TRUE(m.run(out)) << m.error();
  EXPECT_FALSE(m.in_sync());
  EXPECT_LT(m.sync_updates(), 60);
  for (int y = 0; y < 25; ++y) EXPECT_EQ(m.row_text(y), last_row(y)) << "row " << y;
}

// A terminal that takes 10,000 bytes a second (a serial line, a poor link) while the program
// animates two rows at 60 frames a second, six times what it takes: the queue never holds more
// than a frame or so, so the last frame is on screen soon after the program drew it, and the
// terminal is never many seconds behind.
TEST(TerminalBackend, ASlowTerminalIsNeverMoreThanAFrameBehind) {
  Fixture f;
  ASSERT_TRUE(f.backend);
  constexpr double RATE = 10'000;
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  std::vector<std::pair<double, std::string>> chunks;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    double carried = 0;
    while (!stop) {
      double now = seconds();
      carried = std::max(carried, RATE * (now - 0.01));  // no store of unused time
      size_t room = static_cast<size_t>(RATE * now - carried);
      char buf[4096];
      while (room > 0) {
        pollfd p{f.pty.master, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
        ssize_t n = read(f.pty.master, buf, std::min(room, sizeof buf));
        if (n <= 0) break;
        chunks.emplace_back(now, std::string(buf, static_cast<size_t>(n)));
        carried += static_cast<double>(n);
        room -= static_cast<size_t>(n);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  TestFrame frame;
  auto paint = [&](int i) {
    for (int y = 10; y < 12; ++y)
      for (int x = 0; x < 80; ++x)
        frame.put(x, y, static_cast<unsigned char>('A' + (i + x) % 26),
                  static_cast<unsigned char>(1 + (i + x + y) % 15));
  };
  for (int i = 0; i < 120; ++i) {
    paint(i);
    f.backend->present(frame.frame());
    f.wait_ms(17);
  }
  // The last frame: a row of its own.
  for (int x = 0; x < 80; ++x) frame.put(x, 20, '#', 0x0E);
  f.backend->present(frame.frame());
  double drawn = seconds();
  while (seconds() < drawn + 4) f.wait_ms(17);
  stop = true;
  reader.join();
  // The model runs whole frames: up to the end of each synchronized update that has arrived.
  ScreenModel m(80, 25);
  double shown = -1;
  size_t total = 0, done = 0;
  std::string all;
  for (const auto& [t, bytes] : chunks) {
    all += bytes;
    total += bytes.size();
    size_t end = all.rfind("\x1b[?2026l");
    if (end == std::string::npos || end + 8 <= done) continue;
    ASSERT_TRUE(m.run(all.substr(done, end + 8 - done))) << m.error();
    done = end + 8;
    if (shown < 0 && m.row_text(20) == std::string(80, '#') &&
        m.row_text(10).substr(0, 3) == std::string{static_cast<char>('A' + 119 % 26),
                                                   static_cast<char>('A' + 120 % 26),
                                                   static_cast<char>('A' + 121 % 26)})
      shown = t;
  }
  ASSERT_GE(shown, 0) << "the last frame never arrived; " << total << " bytes taken";
  EXPECT_LT(shown - drawn, 1.5) << "the last frame came " << shown - drawn << " s late";
}

TEST(TerminalBackend, EndOfTheProgramKeepsTheFinalLinesOnlyWhenAsked) {
  for (bool keep : {false, true}) {
    Fixture f;
    ASSERT_TRUE(f.backend);
    TestFrame frame;
    frame.put(0, 0, 'O', 0x0E);
    frame.put(1, 0, 'K', 0x0E);
    f.backend->present(frame.frame());
    f.pty.read_output();
    f.backend->restore(frame.frame(), keep);
    std::string out = f.pty.read_output();
    size_t leave = out.find("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << keep;
    std::string after = out.substr(leave + 8);
    EXPECT_EQ(
        after,
        keep ? pc::term::final_screen_text(frame.frame(), pc::term::ColourDepth::Truecolor) : "")
        << keep;
    f.backend.reset();
  }
}

TEST(TerminalBackend, SixelAnswerTurnsMode13hIntoAnImage) {
  for (bool sixel : {false, true}) {
    Fixture f(100, 40, true, false, 1000, 800);
    ASSERT_TRUE(f.backend);
    EXPECT_NE(f.pty.read_output().find("\x1b[c"), std::string::npos) << "asks for the attributes";
    f.pty.type(sixel ? "\x1b[?62;4;22c" : "\x1b[?62;22c");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    f.backend->key_wanted(*f.clock);
    EXPECT_FALSE(keyboard_has_key()) << "the answer is no key";
    TestFrame frame;
    frame.set_mode(MODE_VGA13);
    frame.pixels[0] = 4;
    f.backend->present(frame.frame());
    ScreenModel m(100, 40);
    ASSERT_TRUE(m.run(f.pty.read_output())) << m.error();
    EXPECT_EQ(m.sixel_images(), sixel && WITH_SIXEL ? 1 : 0) << sixel;  // else half blocks
  }
}

// A terminal that does not put its pixels in the device's size is asked for its cell size;
// the sixel picture then covers the 80x25 screen (640x400 on 8x16 cells, 800x500 on 10x20).
TEST(TerminalBackend, CellSizeAskedOfTheTerminalSizesTheSixelPicture) {
  if (!WITH_SIXEL) GTEST_SKIP() << "a build without libsixel";
  const struct {
    const char* answer;
    int width, height;
  } cases[] = {{"\x1b[6;16;8t\x1b[?62;4c", 640, 400},
               {"\x1b[6;20;10t\x1b[?62;4c", 800, 500},
               {"\x1b[4;400;640t\x1b[?62;4c", 640, 400}};  // CSI 14 t: the text area
  for (const auto& k : cases) {
    Fixture f(80, 25, true);
    ASSERT_TRUE(f.backend);
    ScreenModel m(80, 25);
    ASSERT_TRUE(m.run(f.pty.read_output())) << m.error();
    std::vector<std::string> asked = m.questions();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "CSI 16 t"), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "CSI 14 t"), asked.end());
    f.pty.type(k.answer);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    f.backend->key_wanted(*f.clock);
    EXPECT_FALSE(keyboard_has_key());
    TestFrame frame;
    frame.set_mode(MODE_VGA13);
    for (int i = 0; i < 320 * 200; ++i) frame.pixels[i] = static_cast<unsigned char>(i % 256);
    f.backend->present(frame.frame());
    std::string out;
    for (int i = 0; i < 100 && out.find("\x1b[?2026l") == std::string::npos; ++i) {
      out += f.pty.read_output(10);
      f.wait_ms(10);
    }
    ASSERT_TRUE(m.run(out)) << m.error();
    EXPECT_EQ(m.sixel_images(), 1) << k.answer + 1;
    EXPECT_EQ(m.sixel_width(), k.width) << k.answer + 1;
    EXPECT_EQ(m.sixel_height(), k.height) << k.answer + 1;
    EXPECT_EQ(m.sixel_x(), 0);
    EXPECT_EQ(m.sixel_y(), 0);
    EXPECT_TRUE(m.sixel_no_scrolling()) << "it reaches the last row: no scrolling";
    // The way out leaves sixel display mode as well.
    f.backend->restore(frame.frame(), false);
    ASSERT_TRUE(m.run(f.pty.read_output())) << m.error();
    EXPECT_FALSE(m.display_mode());
    f.backend.reset();
  }
}

TEST(TerminalBackend, KeysTypedWhileTheAnswerIsAwaitedAreReadWithIt) {
  Fixture f(80, 25, true);
  ASSERT_TRUE(f.backend);
  f.pty.read_output();
  // The answer, and an Esc typed at the same moment: everything is read until the answer is
  // in, and the Esc arrives once its time is up, without the program taking it.
  f.pty.type("\x1b[?62;22c\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  f.backend->key_wanted(*f.clock);
  f.wait_ms(200);
  EXPECT_EQ(keyboard_take(), 0x011B);
  EXPECT_EQ(unread(f.pty), 0);
  // From then on keys wait in the terminal.
  f.pty.type("z");
  f.wait_ms(50);
  EXPECT_FALSE(keyboard_has_key());
  EXPECT_EQ(unread(f.pty), 1);
}

TEST(TerminalBackend, EndTakesALateAnswerOffTheLine) {
  Fixture f(80, 25, true);
  ASSERT_TRUE(f.backend);
  std::thread terminal([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    f.pty.type("\x1b[?62;22c");
  });
  f.backend->restore(TestFrame().frame(), false);
  terminal.join();
  pollfd p{f.pty.slave, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 50), 0) << "the answer would reach the shell";
  f.backend.reset();
}

TEST(TerminalBackend, ResizeAndContinueRedrawTheScreen) {
  Fixture f(100, 30, false, true);
  ASSERT_TRUE(f.backend);
  f.pty.read_output();
  TestFrame frame;
  const char* text = "resize me";
  for (int i = 0; text[i]; ++i) frame.put(i, 0, static_cast<unsigned char>(text[i]), 0x0A);
  f.backend->present(frame.frame());
  f.pty.read_output();

  struct Step {
    const char* name;
    int cols, rows;
    int sig;
    std::string expect;
    int at_row, at_col;
  } steps[] = {
      {"smaller", 60, 20, SIGWINCH, "60 x 20", -1, -1},
      {"larger again", 100, 30, SIGWINCH, text, 2, 10},
      {"continued after a stop", 100, 30, SIGCONT, text, 2, 10},
  };
  for (const auto& s : steps) {
    f.pty.resize(s.cols, s.rows);
    raise(s.sig);
    std::this_thread::sleep_for(std::chrono::milliseconds(17));
    f.backend->present(frame.frame());  // the same frame: drawn again in full
    std::string out = f.pty.read_output();
    ScreenModel m(s.cols, s.rows);
    ASSERT_TRUE(m.run(out)) << s.name << ": " << m.error();
    std::string screen;
    for (int y = 0; y < s.rows; ++y) screen += m.row_text(y) + "\n";
    if (s.at_row < 0)
      EXPECT_NE(screen.find(s.expect), std::string::npos) << s.name << ":\n" << screen;
    else
      EXPECT_EQ(m.row_text(s.at_row).substr(s.at_col, s.expect.size()), s.expect) << s.name;
  }
}

// ---- Colours asked of the terminal -----------------------------------------------------------

// The VGA's 16 text colours through the power-on DAC, as 0xRRGGBB.
uint32_t vga_rgb(int n) {
  pc::term::Rgb c = pc::term::dac_rgb(text_default_dac()[attr_palette[n]]);
  return static_cast<uint32_t>(c.r) << 16 | c.g << 8 | c.b;
}

// A screen of every colour on every colour, with text on each.
TestFrame colour_screen() {
  TestFrame f;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x)
      f.put(x, y, static_cast<unsigned char>('A' + x % 26),
            static_cast<unsigned char>((y & 7) << 4 | (x / 4) % 16));
  return f;
}

// The largest distance (sum over the components) between what the model shows and the VGA
// colour, over every text cell's foreground and background.
int worst_colour_distance(const ScreenModel& m, const TestFrame& f) {
  int worst = 0;
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) {
      unsigned char attr = f.text[y * 160 + x * 2 + 1];
      const auto& cell = m.at(x, y);
      auto distance = [&](const termtest::Colour& c, int n) {
        long rgb = m.shown_rgb(c);
        if (rgb < 0) return n == 0 ? 0 : 255 * 3;  // the default is taken for black only
        uint32_t want = vga_rgb(n);
        int d = 0;
        for (int shift : {16, 8, 0})
          d += std::abs(static_cast<int>((rgb >> shift) & 0xFF) -
                        static_cast<int>((want >> shift) & 0xFF));
        return d;
      };
      if (cell.glyph != ' ') worst = std::max(worst, distance(cell.fg, attr & 15));
      worst = std::max(worst, distance(cell.bg, (attr >> 4) & 7));
    }
  return worst;
}

// A terminal that answers the questions as one of the real ones does, or not at all: the
// colours the program picks, the questions it asked, and the way out.
TEST(TerminalBackend, ColoursAskedOfTheTerminalWhenTheEnvironmentIsSilent) {
  const struct {
    const char* name;
    std::string answers;  // typed back on the terminal once the questions are out
    pc::term::ColourDepth env_depth;
    const char* setting;  // what the program then uses
    bool palette;         // it sets the 16 colours (and gives them back at the end)
  } cases[] = {
      {"xterm: the SGR read back keeps its 24-bit colour",
       "\x1bP0+r\x1b\\\x1bP0+r\x1b\\\x1bP1$r0;48:2::1:2:3m\x1b\\"
       "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\\x1b[?64;1;2;6;9;15;"
       "16;17;18;21;22;28;29c",
       pc::term::ColourDepth::Ansi16, "truecolor", false},
      {"a terminal that names RGB (XTGETTCAP)", "\x1bP1+r524742=382F382F38\x1b\\\x1b[?62;22c",
       pc::term::ColourDepth::Palette256, "truecolor", false},
      {"mlterm: 256 colours in its palette, the SGR read back without the 24-bit colour",
       "\x1bP0+r\x1b\\\x1bP0+r\x1b\\\x1bP1$r0m\x1b\\\x1b]4;1;rgb:ffff/0000/0000\x07"
       "\x1b]4;255;rgb:eeee/eeee/eeee\x07\x1b[?63;1;2;3;4;6;7;15;18;22;29c",
       pc::term::ColourDepth::Ansi16, "256 + VGA palette (OSC 4)", true},
      {"st: only the palette, 16 colours by TERM", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\\x1b[?6c",
       pc::term::ColourDepth::Ansi16, "16 + VGA palette (OSC 4)", true},
      {"a terminal that answers the attributes only", "\x1b[?1;2c",
       pc::term::ColourDepth::Palette256, "256", false},
      {"a terminal that answers nothing", "", pc::term::ColourDepth::Ansi16, "16", false},
  };
  for (const auto& k : cases) {
    pc::TerminalOptions o;
    o.depth = k.env_depth;
    o.ask_colours = true;
    Fixture f(80, 25, true, false, 0, 0, o);
    ASSERT_TRUE(f.backend) << k.name;
    ScreenModel m(80, 25);
    ASSERT_TRUE(m.run(f.pty.read_output())) << k.name << ": " << m.error();
    // The questions, the attributes last.
    std::vector<std::string> asked = m.questions();
    ASSERT_FALSE(asked.empty()) << k.name;
    EXPECT_EQ(asked.back(), "CSI c") << k.name;
    for (const char* q : {"DCS +q524742", "DCS +q5463", "DCS $qm", "OSC 4;1;?", "OSC 4;255;?"})
      EXPECT_NE(std::find(asked.begin(), asked.end(), q), asked.end()) << k.name << ": " << q;
    auto start = std::chrono::steady_clock::now();
    f.pty.type(k.answers);
    TestFrame frame = colour_screen();
    f.backend->present(frame.frame());
    // The frame waits for the answer, a moment at most.
    std::string out;
    while (out.find("\x1b[?2026l") == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
      f.wait_ms(20);
      out += f.pty.read_output(5);
    }
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(k.answers.empty() ? 600 : 150)) << k.name;
    EXPECT_FALSE(keyboard_has_key()) << k.name << ": the answers are no keys";
    ASSERT_TRUE(m.run(out)) << k.name << ": " << m.error();
    EXPECT_EQ(m.sync_updates(), 1) << k.name << ": drawn once";
    bool truecolor = std::string(k.setting) == "truecolor";
    EXPECT_EQ(out.find("38;2;") != std::string::npos, truecolor) << k.name;
    EXPECT_EQ(m.palette_sets(), k.palette ? 16 : 0) << k.name;
    int worst = worst_colour_distance(m, frame);
    if (truecolor || k.palette)
      EXPECT_EQ(worst, 0) << k.name << ": the VGA colours exactly";
    else
      EXPECT_GT(worst, 0) << k.name << ": the terminal's own colours";
    for (int n = 0; n < 16 && k.palette; ++n)
      EXPECT_EQ(m.palette(pc::term::vga_to_ansi(n)), vga_rgb(n)) << k.name << ": colour " << n;
    // The way out gives the palette back, once, before the normal screen.
    f.backend->restore(frame.frame(), false);
    std::string leave = f.pty.read_output();
    ASSERT_TRUE(m.run(leave)) << k.name << ": " << m.error();
    EXPECT_EQ(m.palette_resets(), k.palette ? 1 : 0) << k.name;
    EXPECT_FALSE(m.alternate()) << k.name;
    EXPECT_EQ(leave.find("\x1b[?2026l"), std::string::npos)
        << k.name << ": the last frame ended its synchronized update itself";
    f.backend.reset();
  }
}

// Set from the start (VIEWER_COLOR=palette, the Linux console): the 16 colours are the VGA's,
// a fade changes only the palette entries it darkens, and every way out gives them back.
TEST(TerminalBackend, PaletteFollowsTheDacAndIsGivenBackOnEveryWayOut) {
  for (auto control : {pc::term::PaletteControl::Osc4, pc::term::PaletteControl::LinuxConsole}) {
    const char* name = control == pc::term::PaletteControl::Osc4 ? "OSC 4" : "Linux console";
    pc::TerminalOptions o;
    o.depth = pc::term::ColourDepth::Ansi16;
    o.palette = control;
    Fixture f(80, 25, false, false, 0, 0, o);
    ASSERT_TRUE(f.backend) << name;
    ScreenModel m(80, 25);
    TestFrame frame = colour_screen();
    f.backend->present(frame.frame());
    ASSERT_TRUE(m.run(f.pty.read_output())) << name << ": " << m.error();
    EXPECT_EQ(worst_colour_distance(m, frame), 0) << name;
    EXPECT_EQ(m.palette_sets(), 16) << name;
    // One step of the exit fade: DAC entries 1, 3, 4 and 5 one level darker.
    for (int e : {1, 3, 4, 5})
      for (int c = 0; c < 3; ++c)
        if (frame.dac[e][c]) --frame.dac[e][c];
    std::this_thread::sleep_for(std::chrono::milliseconds(17));
    f.backend->present(frame.frame());
    std::string step = f.pty.read_output();
    int glyphs = m.glyphs_written();
    ASSERT_TRUE(m.run(step)) << name << ": " << m.error();
    EXPECT_EQ(m.palette_sets(), 16 + 4) << name;
    EXPECT_EQ(m.glyphs_written(), glyphs) << name << ": no cell drawn again";
    EXPECT_LT(step.size(), 160u) << name;
    for (int n : {1, 3, 4, 5}) {
      pc::term::Rgb c = pc::term::dac_rgb(frame.dac[attr_palette[n]]);
      EXPECT_EQ(m.palette(pc::term::vga_to_ansi(n)),
                static_cast<uint32_t>(c.r) << 16 | c.g << 8 | c.b)
          << name << ": colour " << n;
    }
    f.backend->restore(frame.frame(), false);
    ASSERT_TRUE(m.run(f.pty.read_output())) << name << ": " << m.error();
    EXPECT_EQ(m.palette_resets(), 1) << name;
    f.backend.reset();
  }

  // The ways out by a signal, in a process of its own.
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGSEGV}) {
    PtyPair pty(80, 25);
    pty.make_raw();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) dup2(quiet, 2);
      pc::TerminalOptions o;
      o.in_fd = o.out_fd = pty.slave;
      o.depth = pc::term::ColourDepth::Palette256;
      o.palette = pc::term::PaletteControl::Osc4;
      o.ask_attributes = false;
      std::string error;
      auto backend = pc::make_terminal_backend(o, error);
      if (!backend) _exit(3);
      TestFrame frame = colour_screen();
      backend->present(frame.frame());
      raise(sig);
      _exit(4);
    }
    std::string out;
    int status = 0;
    for (;;) {
      out += pty.read_output(20);
      if (waitpid(child, &status, WNOHANG) == child) break;
    }
    out += pty.read_output(20);
    ScreenModel m(80, 25);
    ASSERT_TRUE(m.run(out)) << "signal " << sig << ": " << m.error();
    EXPECT_EQ(m.palette_sets(), 16) << "signal " << sig;
    EXPECT_EQ(m.palette_resets(), 1) << "signal " << sig;
    EXPECT_LT(out.find("\x1b]104"), out.find("\x1b[?1049l")) << "signal " << sig;
    EXPECT_FALSE(m.alternate()) << "signal " << sig;
  }
}

// A stop gives the palette back to the shell; going on sets it again and draws in full.
TEST(TerminalBackend, StopAndContinueGiveThePaletteBackAndSetItAgain) {
  PtyPair pty(80, 25);
  pty.make_raw();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A process group of its own, with its parent outside it: not orphaned, so that the stop
    // stops it (a test runner may have left the test's own group orphaned).
    setpgid(0, 0);
    pc::TerminalOptions o;
    o.in_fd = o.out_fd = pty.slave;
    o.depth = pc::term::ColourDepth::Ansi16;
    o.palette = pc::term::PaletteControl::Osc4;
    o.ask_attributes = false;
    std::string error;
    auto backend = pc::make_terminal_backend(o, error);
    if (!backend) _exit(3);
    TestFrame frame = colour_screen();
    backend->present(frame.frame());
    raise(SIGTSTP);  // stopped here until the test continues it
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    backend->present(frame.frame());
    backend->restore(frame.frame(), false);
    _exit(0);
  }
  std::string out;
  int status = 0;
  while (waitpid(child, &status, WUNTRACED) == child && !WIFSTOPPED(status) && !WIFEXITED(status) &&
         !WIFSIGNALED(status)) {
  }
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  ScreenModel m(80, 25);
  ASSERT_TRUE(m.run(pty.read_output(50))) << m.error();
  EXPECT_EQ(m.palette_sets(), 16);
  EXPECT_EQ(m.palette_resets(), 1) << "given back for the stop";
  EXPECT_FALSE(m.alternate());
  kill(child, SIGCONT);
  for (;;) {
    out += pty.read_output(20);
    if (waitpid(child, &status, WNOHANG) == child) break;
  }
  out += pty.read_output(20);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  size_t leave = out.rfind("\x1b]104");
  ASSERT_NE(leave, std::string::npos);
  ASSERT_TRUE(m.run(out.substr(0, leave))) << m.error();
  EXPECT_EQ(m.palette_sets(), 32) << "set again in full";
  EXPECT_EQ(worst_colour_distance(m, colour_screen()), 0);
  ASSERT_TRUE(m.run(out.substr(leave))) << m.error();
  EXPECT_EQ(m.palette_resets(), 2);
  EXPECT_FALSE(m.alternate());
}

}  // namespace
