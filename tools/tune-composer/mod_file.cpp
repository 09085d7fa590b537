// Writes a song as a four-channel Protracker module.
#include "mod_file.h"

namespace tune {

namespace {

// Protracker's periods at finetune 0, C-1 to B-3.
constexpr int periods[MOD_NOTES] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

// Writes the value big-endian, high byte first: 428 (0x01AC) becomes 0x01 then 0xAC. `out` must
// already hold both bytes, because indexing never grows it.
void put_word(std::vector<uint8_t>& out, size_t at, int value) {
  out[at] = static_cast<uint8_t>((value >> 8) & 0xFF);
  out[at + 1] = static_cast<uint8_t>(value & 0xFF);
}

// Fills exactly `width` bytes. Text shorter than that is padded with zeros, and longer text is cut
// at `width`.
void put_text(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i)
    out[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

bool fail(std::string& error, const std::string& message) {
  error = message;
  return false;
}

}  // namespace

// Notes outside 0..35 give period 0, the same value write_mod stores for a cell with no note.
int note_period(int note) { return note >= 0 && note < MOD_NOTES ? periods[note] : 0; }

// Linear search for an exact match in the finetune-0 table. A period not listed there gives -1.
int period_note(int period) {
  for (int i = 0; i < MOD_NOTES; ++i)
    if (periods[i] == period) return i;
  return -1;
}

std::string note_name(int note) {
  static const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                  "F#", "G-", "G#", "A-", "A#", "B-"};
  if (note < 0 || note >= MOD_NOTES) return "---";
  // Octave digit counts from '1' per twelve notes: note 13 gives "C#2", and note 35 gives "B-3".
  return std::string(names[note % 12]) + static_cast<char>('1' + note / 12);
}

bool write_mod(const Song& song, std::vector<uint8_t>& out, std::string& error) {
  // Song and sample checks run before `out` is resized. A bad cell, found only while patterns are
  // written, returns false with `out` already partly filled.
  if (song.title.size() > 20) return fail(error, "title longer than 20 characters");
  if (song.samples.size() > MOD_SAMPLES) return fail(error, "more than 31 samples");
  if (song.patterns.empty() || song.patterns.size() > 128)
    return fail(error, "need 1 to 128 patterns");
  if (song.positions.empty() || song.positions.size() > MOD_POSITIONS)
    return fail(error, "need 1 to 128 positions");
  for (int p : song.positions)
    if (p < 0 || p >= static_cast<int>(song.patterns.size()))
      return fail(error, "a position names a missing pattern");

  size_t sample_bytes = 0;
  for (const Sample& s : song.samples) {
    const std::string who = "sample '" + s.name + "': ";
    if (s.name.size() > 22) return fail(error, who + "name longer than 22 characters");
    if (s.data.size() % 2 || s.data.size() > 131070)
      return fail(error, who + "length odd or too long");
    if (s.volume < 0 || s.volume > 64) return fail(error, who + "volume outside 0-64");
    if (s.finetune < -8 || s.finetune > 7) return fail(error, who + "finetune outside -8..7");
    if (s.loop_start % 2 || s.loop_length % 2 || s.loop_start < 0 || s.loop_length < 0 ||
        static_cast<size_t>(s.loop_start + s.loop_length) > s.data.size())
      return fail(error, who + "loop odd or outside the sample");
    sample_bytes += s.data.size();
  }

  // Header (1,084 bytes), plus 1,024 bytes per pattern, plus all sample data. Zero-filling leaves
  // unused positions and header padding at 0.
  out.assign(MOD_HEADER_BYTES + song.patterns.size() * MOD_PATTERN_BYTES + sample_bytes, 0);
  put_text(out, 0, song.title, 20);
  for (size_t i = 0; i < MOD_SAMPLES; ++i) {
    size_t at = 20 + i * 30;
    if (i >= song.samples.size()) {
      put_word(out, at + 28, 1);  // an empty slot still says "no loop"
      continue;
    }
    const Sample& s = song.samples[i];
    put_text(out, at, s.name, 22);
    put_word(out, at + 22, static_cast<int>(s.data.size() / 2));
    // The low nibble keeps the two's-complement form: finetune -1 is stored as 0x0F, and 7 as
    // 0x07.
    out[at + 24] = static_cast<uint8_t>(s.finetune & 0x0F);
    out[at + 25] = static_cast<uint8_t>(s.volume);
    // A loop length of 0 or 2 bytes both count as no loop, written as start 0 and length 1 word.
    bool looped = s.loop_length > 2;
    put_word(out, at + 26, looped ? s.loop_start / 2 : 0);
    put_word(out, at + 28, looped ? s.loop_length / 2 : 1);
  }
  out[950] = static_cast<uint8_t>(song.positions.size());
  out[951] = 127;
  for (size_t i = 0; i < song.positions.size(); ++i)
    out[952 + i] = static_cast<uint8_t>(song.positions[i]);
  out[1080] = 'M';
  out[1081] = '.';
  out[1082] = 'K';
  out[1083] = '.';

  // Cells go out row by row, each row's four channels in turn, one pattern after another in
  // `song.patterns` order.
  size_t at = MOD_HEADER_BYTES;
  for (const Pattern& pattern : song.patterns)
    for (const auto& row : pattern.rows)
      for (const Cell& c : row) {
        if (c.sample < 0 || c.sample > MOD_SAMPLES || c.effect < 0 || c.effect > 15 ||
            c.param < 0 || c.param > 255 || c.note < -1 || c.note >= MOD_NOTES)
          return fail(error, "a cell holds a value the format cannot store");
        if (c.sample > static_cast<int>(song.samples.size()))
          return fail(error, "a cell names a missing sample");
        int period = c.note >= 0 ? periods[c.note] : 0;
        // The sample number is split in two: sample 3 at period 428 with effect C gives bytes
        // 0x01, 0xAC, 0x3C, param.
        out[at] = static_cast<uint8_t>((c.sample & 0xF0) | ((period >> 8) & 0x0F));
        out[at + 1] = static_cast<uint8_t>(period & 0xFF);
        out[at + 2] = static_cast<uint8_t>(((c.sample & 0x0F) << 4) | c.effect);
        out[at + 3] = static_cast<uint8_t>(c.param);
        at += 4;
      }
  // Sample data follows in `song.samples` order, the same order as the headers, each signed byte
  // stored as its raw bit pattern.
  for (const Sample& s : song.samples)
    for (int8_t v : s.data) out[at++] = static_cast<uint8_t>(v);
  return true;
}

}  // namespace tune
