// The backend on a pseudo-terminal: keys into the BIOS buffer, frames out at most 60 times a
// second, the end of the program, the terminal's answers, resizing.
#include "platform/backends/terminal/terminal_backend.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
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

struct Fixture {
  PtyPair pty;
  std::unique_ptr<pc::Backend> backend;
  std::unique_ptr<pc::Clock> clock = pc::make_real_clock();

  explicit Fixture(int cols = 80, int rows = 25, bool ask = false, bool signals = false,
                   int xpixel = 0, int ypixel = 0)
      : pty(cols, rows) {
    pty.resize(cols, rows, xpixel, ypixel);
    pty.make_raw();
    keyboard_clear();
    pc::TerminalOptions o;
    o.in_fd = o.out_fd = pty.slave;
    o.depth = pc::term::ColourDepth::Truecolor;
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
  // among them.
  std::string out;
  for (int quiet = 0; quiet < 3;) {
    std::string more = f.pty.read_output(30);
    f.wait_ms(20);
    quiet = more.empty() ? quiet + 1 : 0;
    out += more;
  }
  ScreenModel m(80, 25);
  ASSERT_TRUE(m.run(out)) << m.error();
  EXPECT_FALSE(m.in_sync());
  EXPECT_LT(m.sync_updates(), 60);
  for (int y = 0; y < 25; ++y) {
    std::string want;
    for (int x = 0; x < 80; ++x) want += static_cast<char>('A' + (59 + x + y) % 26);
    EXPECT_EQ(m.row_text(y), want) << "row " << y;
  }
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

}  // namespace
