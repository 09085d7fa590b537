// The tune composer's module writer: what it writes, libxmp reads back the same.
#include "mod_file.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/modkit/tiny_mods.h"

namespace {

// Loaded owns one libxmp context: ok is true only when the load succeeded, the module is released
// only then, and the context is always freed.
struct Loaded {
  xmp_context ctx = xmp_create_context();
  xmp_module_info info{};
  bool ok = false;
  explicit Loaded(std::vector<uint8_t>& bytes) {
    ok = xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())) == 0;
    if (ok) xmp_get_module_info(ctx, &info);
  }
  ~Loaded() {
    if (ok) xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
  // Finds a cell by going from the pattern to the track its channel uses, then taking the event at
  // that row of the track.
  const xmp_event& event(int pattern, int row, int channel) const {
    const xmp_module* m = info.mod;
    return m->xxt[m->xxp[pattern]->index[channel]]->event[row];
  }
};

TEST(ModFile, LibxmpReadsBackSamplesPositionsAndCells) {
  tune::Song song;
  song.title = "readback";
  // Four bytes go in front of the square wave and the loop start moves past them, so the loop
  // begins at byte 4, not 0.
  tune::Sample looped = tiny::square(40);
  looped.data.insert(looped.data.begin(), {0, 0, 5, -5});
  looped.loop_start = 4;
  tune::Sample once;
  once.name = "once";
  once.volume = 64;
  // 300 bytes from -100 to 99, e.g. i = 20 gives 140 - 100 = 40; no loop is set on this sample.
  for (int i = 0; i < 300; ++i) once.data.push_back(static_cast<int8_t>((i * 7) % 200 - 100));
  song.samples = {looped, once};
  song.patterns.resize(2);
  // The order plays pattern 1 twice, around pattern 0, so positions are checked apart from the
  // pattern numbers.
  song.positions = {1, 0, 1};

  struct CellCase {
    int pattern, row, channel;
    tune::Cell cell;
  };
  // Each cell is note, sample, effect, param; note 0 is C-1. Row 63 is the last of a pattern, and
  // pattern 0 channel 3 is the last channel.
  const std::vector<CellCase> cells = {
      {0, 0, 0, {0, 1, 0xC, 0x20}},    // C-1, volume
      {0, 5, 1, {11, 2, 0xF, 0x06}},   // B-1, speed
      {0, 63, 3, {12, 1, 0x4, 0x51}},  // C-2, vibrato
      {1, 17, 2, {35, 2, 0, 0}},       // B-3
      {1, 40, 0, {24, 1, 0, 0}},       // C-3
  };
  for (const CellCase& c : cells)
    song.patterns[static_cast<size_t>(c.pattern)]
        .rows[static_cast<size_t>(c.row)][static_cast<size_t>(c.channel)] = c.cell;

  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(tune::write_mod(song, bytes, error)) << error;
  Loaded mod(bytes);
  ASSERT_TRUE(mod.ok);
  const xmp_module* m = mod.info.mod;
  EXPECT_STREQ(m->name, "readback");
  EXPECT_EQ(m->chn, 4);
  EXPECT_EQ(m->pat, 2);
  ASSERT_EQ(m->len, 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(m->xxo[i], song.positions[static_cast<size_t>(i)]) << "position " << i;

  for (size_t i = 0; i < song.samples.size(); ++i) {
    const tune::Sample& s = song.samples[i];
    const xmp_sample& x = m->xxs[i];
    SCOPED_TRACE("sample " + s.name);
    EXPECT_EQ(x.len, static_cast<int>(s.data.size()));
    // libxmp must mark a sample looped exactly when its loop is longer than 2 bytes, with the loop
    // end at start plus length.
    EXPECT_EQ((x.flg & XMP_SAMPLE_LOOP) != 0, s.loop_length > 2);
    if (s.loop_length > 2) {
      EXPECT_EQ(x.lps, s.loop_start);
      EXPECT_EQ(x.lpe, s.loop_start + s.loop_length);
    }
    // The volume is read from the first sub-instrument of instrument i.
    EXPECT_EQ(m->xxi[i].sub[0].vol, s.volume);
    for (size_t k = 0; k < s.data.size(); ++k)
      ASSERT_EQ(static_cast<int8_t>(x.data[k]), s.data[k]) << "byte " << k;
  }

  // libxmp numbers notes its own way: compare intervals from the first case's note.
  const xmp_event& first = mod.event(cells[0].pattern, cells[0].row, cells[0].channel);
  for (const CellCase& c : cells) {
    const xmp_event& e = mod.event(c.pattern, c.row, c.channel);
    SCOPED_TRACE("pattern " + std::to_string(c.pattern) + " row " + std::to_string(c.row));
    // Only differences from the first cell's note are compared, e.g. B-3 (35) against C-1 (0) must
    // be 35 in libxmp's numbering too.
    EXPECT_EQ(e.note - first.note, c.cell.note - cells[0].cell.note);
    EXPECT_EQ(e.ins, c.cell.sample);
    EXPECT_EQ(e.fxt, c.cell.effect);
    EXPECT_EQ(e.fxp, c.cell.param);
  }
  // Row 1 of pattern 0 was never set, so its note must read back as 0.
  EXPECT_EQ(mod.event(0, 1, 0).note, 0) << "an empty cell stays empty";
}

TEST(ModFile, NotesAndPeriods) {
  // For every note, the period must map back to the same note, fall as the note rises, and halve
  // within 1 an octave up.
  for (int note = 0; note < tune::MOD_NOTES; ++note) {
    EXPECT_EQ(tune::period_note(tune::note_period(note)), note) << tune::note_name(note);
    if (note + 12 < tune::MOD_NOTES) {
      EXPECT_NEAR(tune::note_period(note) / 2.0, tune::note_period(note + 12), 1.0)
          << "octave above " << tune::note_name(note);
    }
    if (note > 0) {
      EXPECT_LT(tune::note_period(note), tune::note_period(note - 1)) << tune::note_name(note);
    }
  }
  EXPECT_EQ(tune::note_name(0), "C-1");
  EXPECT_EQ(tune::note_name(13), "C#2");
  EXPECT_EQ(tune::note_name(35), "B-3");
  // Outside the range: note -1 has period 0, and period 215 is no note, so period_note returns -1.
  EXPECT_EQ(tune::note_period(-1), 0);
  EXPECT_EQ(tune::period_note(215), -1);
}

TEST(ModFile, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    std::function<void(tune::Song&)> spoil;
  };
  // Each case spoils a fresh tiny::song in one way the format cannot hold, e.g. 32 samples where a
  // MOD has 31, or 131072 bytes where a length in 16-bit words tops out at 131070.
  const std::vector<Case> cases = {
      {"32 samples", [](tune::Song& s) { s.samples.resize(32, tiny::square()); }},
      {"odd sample length", [](tune::Song& s) { s.samples[0].data.push_back(0); }},
      {"sample over 128 KiB", [](tune::Song& s) { s.samples[0].data.resize(131072); }},
      {"volume 65", [](tune::Song& s) { s.samples[0].volume = 65; }},
      {"loop past the end", [](tune::Song& s) { s.samples[0].loop_start = 2; }},
      {"long title", [](tune::Song& s) { s.title = std::string(21, 'x'); }},
      {"no positions", [](tune::Song& s) { s.positions.clear(); }},
      {"missing pattern", [](tune::Song& s) { s.positions = {1}; }},
      {"note past B-3", [](tune::Song& s) { s.patterns[0].rows[1][0].note = tune::MOD_NOTES; }},
      {"missing sample", [](tune::Song& s) { s.patterns[0].rows[1][0].sample = 2; }},
      {"effect 16", [](tune::Song& s) { s.patterns[0].rows[1][0].effect = 16; }},
  };
  // write_mod must refuse each spoiled song and leave a non-empty error.
  for (const Case& c : cases) {
    tune::Song song = tiny::song();
    c.spoil(song);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(tune::write_mod(song, bytes, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
