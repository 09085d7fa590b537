// Shared ground for the picture tests: the test kit's headless PC and scratch directory,
// screen reading, and golden screen dumps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/headless_pc.h"
#include "testkit/scratch_dir.h"
#include "viewer/base/viewer_state.h"

namespace picture_test {

// The headless PC, its key script and the scratch directory come from the test kit.
using ExitCalled = testkit::ProgramEnded;
using testkit::HeadlessPc;
using testkit::ObservingBackend;
using testkit::pause_frames;
using testkit::press;

// A scratch directory made current for the life of the object; a file that cannot be written
// fails the test.
class ScratchDir : public testkit::ScratchDir {
 public:
  void write(const std::string& name, const std::string& bytes) const {
    if (!testkit::ScratchDir::write(name, bytes)) ADD_FAILURE() << "cannot write " << name;
  }
};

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
