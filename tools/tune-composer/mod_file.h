// A four-channel Protracker module ("M.K.") in memory, and its file layout.
//
// Layout written by write_mod (all words big-endian):
//   0     title, 20 bytes, NUL-padded
//   20    31 sample headers of 30 bytes: name (22), length in words (2), finetune (1, low
//         nibble), volume 0-64 (1), loop start in words (2), loop length in words (2; 1 = none)
//   950   song length (number of positions used)
//   951   restart byte (127: players start again at position 0)
//   952   128 positions: pattern numbers
//   1080  "M.K."
//   1084  patterns: 64 rows x 4 channels x 4 bytes, then the sample data (signed 8-bit).
// A cell is: sample high nibble | period bits 8-11, period bits 0-7, sample low nibble << 4 |
// effect, effect parameter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tune {

constexpr int MOD_CHANNELS = 4;
constexpr int MOD_ROWS = 64;
constexpr int MOD_SAMPLES = 31;
constexpr int MOD_POSITIONS = 128;
constexpr int MOD_HEADER_BYTES = 1084;
constexpr int MOD_PATTERN_BYTES = MOD_ROWS * MOD_CHANNELS * 4;

// The Amiga's Paula clock (PAL) and the rate at which a sample plays at a period.
constexpr double PAULA_CLOCK_HZ = 7093789.2;
inline double rate_at_period(int period) { return PAULA_CLOCK_HZ / (2.0 * period); }

// Notes the format can hold: C-1 (0) to B-3 (35). Period of a note at finetune 0.
constexpr int MOD_NOTES = 36;
int note_period(int note);
// The note of a period of the table, or -1.
int period_note(int period);
// "C-1", "C#2" ... for a note of the table.
std::string note_name(int note);

struct Sample {
  std::string name;          // up to 22 characters
  std::vector<int8_t> data;  // even length, at most 131,070 bytes
  int volume = 64;           // 0-64
  int finetune = 0;          // -8..7
  int loop_start = 0;        // in bytes, even
  int loop_length = 0;       // in bytes, even; 0 or 2 = no loop
};

struct Cell {
  int note = -1;   // 0..35, or -1 for none
  int sample = 0;  // 1..31, or 0 for none
  int effect = 0;  // 0..15
  int param = 0;   // 0..255
};

struct Pattern {
  std::array<std::array<Cell, MOD_CHANNELS>, MOD_ROWS> rows{};
};

struct Song {
  std::string title;              // up to 20 characters
  std::vector<Sample> samples;    // up to 31; sample k of the file is samples[k - 1]
  std::vector<Pattern> patterns;  // up to 128
  std::vector<int> positions;     // 1..128 pattern numbers
};

// The file bytes of `song`. Returns false with a message when the song does not fit the format.
bool write_mod(const Song& song, std::vector<uint8_t>& out, std::string& error);

}  // namespace tune
