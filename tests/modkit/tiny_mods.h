// Small modules made for the tests with the tune composer's module writer.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "mod_file.h"

namespace tiny {

// A looped square wave of 32 samples a cycle.
inline tune::Sample square(int volume = 64) {
  tune::Sample s;
  s.name = "square";
  s.volume = volume;
  for (int i = 0; i < 64; ++i) s.data.push_back(static_cast<int8_t>(i % 32 < 16 ? 100 : -100));
  s.loop_start = 0;
  s.loop_length = 64;
  return s;
}

// One pattern: a note on each channel in `channels` at row 0, speed `speed`, and a pattern
// break after `rows` rows, so the tune lasts rows * speed ticks of 20 ms.
inline tune::Song song(std::vector<int> channels = {0, 1, 2, 3}, int rows = 4, int speed = 1) {
  tune::Song s;
  s.title = "tiny";
  s.samples = {square()};
  tune::Pattern p;
  for (int c : channels) {
    p.rows[0][static_cast<size_t>(c)].note = 24;  // C-3
    p.rows[0][static_cast<size_t>(c)].sample = 1;
  }
  p.rows[0][0].effect = 0xF;
  p.rows[0][0].param = speed;
  p.rows[static_cast<size_t>(rows - 1)][1].effect = 0xD;  // pattern break: the tune ends here
  s.patterns = {p};
  s.positions = {0};
  return s;
}

inline std::vector<uint8_t> bytes(const tune::Song& s) {
  std::vector<uint8_t> out;
  std::string error;
  if (!tune::write_mod(s, out, error)) out.clear();
  return out;
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

}  // namespace tiny
