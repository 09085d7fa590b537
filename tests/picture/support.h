// Shared ground for the picture tests: the headless PC, a scratch directory holding the art
// files of a test, the option globals, and golden screen dumps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"

namespace picture_test {

// Thrown by the exit handler: a program end (for instance a key script that ran out).
struct ExitCalled {
  int status;
};

// The headless backend, with a hook that runs whenever the program asks for a key while the
// BIOS buffer is empty: the moment to look at the screen between two keys.
class ObservingBackend : public pc::HeadlessBackend {
 public:
  using pc::HeadlessBackend::HeadlessBackend;
  std::function<void()> on_key_wanted;
  void key_wanted(pc::Clock& clock) override {
    if (on_key_wanted) on_key_wanted();
    pc::HeadlessBackend::key_wanted(clock);
  }
};

// Key script items: plain keys (given when the program asks) and pauses.
pc::KeyScriptItem key(uint16_t word);
pc::KeyScriptItem pause_frames(int frames);

// The emulated PC for one test, stopped again at the end of the scope.
class HeadlessPc {
 public:
  explicit HeadlessPc(std::vector<pc::KeyScriptItem> script = {}, bool record = false);
  ~HeadlessPc();
  ObservingBackend& backend() { return *backend_; }

 private:
  ObservingBackend* backend_;
};

// A fresh scratch directory made current for the life of the object; the old current
// directory is restored and the scratch directory removed at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  void write(const std::string& name, const std::string& bytes) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// Puts every option the pictures read back to its start value, and forgets the shade colours.
void reset_options();

// The bytes of tests/picture/fixtures/<name>.
std::string fixture(const std::string& name);

// Cell (x, y) of text memory, counted from 1.
unsigned char screen_char(int x, int y);
unsigned char screen_attr(int x, int y);
// The characters of columns `from` to `to` of row y.
std::string screen_text(int from, int to, int y);

// Readable dumps: one line per text row, 80 glyphs beside a map of foreground colours and
// one of background colours (a hex digit per cell); for mode 13h, a legend of the palette
// entries used and one symbol per pixel.
std::string text_dump(const unsigned char* text, int rows);
std::string vga_dump(const unsigned char* pixels, const unsigned char (*dac)[3]);

// Compares with tests/picture/golden/<name>; writes it when missing or when UPDATE_GOLDEN=1.
// On a mismatch the actual dump is saved beside the build as <name>.actual.
void expect_golden(const std::string& name, const std::string& actual);

// An expected cell, and runs of them: `text` in consecutive cells from (x, y) on, in `attr`.
struct Cell {
  int x, y;
  unsigned char ch, attr;
};
std::vector<Cell> run(int x, int y, const std::string& text, unsigned char attr = 0x0F);
std::vector<Cell> operator+(std::vector<Cell> a, const std::vector<Cell>& b);
// `s` repeated n times.
std::string times(int n, const std::string& s);

}  // namespace picture_test
