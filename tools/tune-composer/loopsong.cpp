// The score of "loopsong", written in sounding pitch and turned into pattern cells.
#include "loopsong.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "synth.h"

namespace tune {

namespace {

constexpr int EFFECT_VIBRATO = 0x4;
constexpr int EFFECT_VOLUME = 0xC;
constexpr int EFFECT_SPEED = 0xF;
constexpr int ROWS_PER_BAR = 16;

// Semitone of a note name "A4", "C#5" (sounding pitch, octave 4 holds middle C) counted from
// C1; throws on a typo in the score (the tool then fails loudly).
int sounding(const std::string& name) {
  static const int letters[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
    throw std::runtime_error("bad note " + name);
  int semitone = letters[name[0] - 'A'];
  size_t i = 1;
  if (name[i] == '#') {
    ++semitone;
    ++i;
  }
  if (i + 1 != name.size() || name[i] < '1' || name[i] > '7')
    throw std::runtime_error("bad note " + name);
  return (name[i] - '1') * 12 + semitone;
}

// The instruments are made an octave or two above the note they are played at (synth.h):
// how many octaves to take off the sounding pitch to get the module's note.
int octave_shift(int instrument) { return instrument == BASS ? 0 : 2; }

int mod_note(int instrument, const std::string& name) {
  int note = sounding(name) - 12 * octave_shift(instrument);
  if (note < 0 || note >= MOD_NOTES) throw std::runtime_error("note out of range " + name);
  return note;
}

struct Chord {
  const char* bass;      // root in the bass octave
  const char* high;      // the root an octave up
  const char* tones[4];  // voicing of the plucked chords, low to high
};

const Chord Am = {"A2", "A3", {"A3", "C4", "E4", "A4"}};
const Chord F = {"F2", "F3", {"F3", "A3", "C4", "F4"}};
const Chord C = {"C2", "C3", {"C4", "E4", "G4", "C5"}};
const Chord G = {"G2", "G3", {"G3", "B3", "D4", "G4"}};
const Chord Em = {"E2", "E3", {"E3", "G3", "B3", "E4"}};
const Chord Dm = {"D2", "D3", {"D3", "F3", "A3", "D4"}};

class PatternWriter {
 public:
  Pattern pattern;

  void note(int row, int channel, int instrument, int note, int effect = 0, int param = 0) {
    Cell& c = pattern.rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(channel));
    c.note = note;
    c.sample = instrument;
    c.effect = effect;
    c.param = param;
  }
  void effect(int row, int channel, int effect, int param) {
    Cell& c = pattern.rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(channel));
    c.effect = effect;
    c.param = param;
  }

  // A line of the melody: "A4:4 C5:2 r:4", each note with its length in rows; "r" silences
  // the channel. Held notes get a gentle vibrato after their first two rows.
  void melody(int instrument, const std::string& line, bool vibrato) {
    std::istringstream in(line);
    std::string item;
    int row = 0;
    while (in >> item) {
      size_t colon = item.find(':');
      if (colon == std::string::npos) throw std::runtime_error("bad melody item " + item);
      std::string name = item.substr(0, colon);
      int rows = std::atoi(item.c_str() + colon + 1);
      if (name == "r")
        effect(row, CH_MELODY, EFFECT_VOLUME, 0);
      else
        note(row, CH_MELODY, instrument, mod_note(instrument, name));
      if (vibrato && name != "r" && rows >= 6)
        for (int r = row + 2; r < row + rows; ++r) effect(r, CH_MELODY, EFFECT_VIBRATO, 0x51);
      row += rows;
    }
    if (row != MOD_ROWS) throw std::runtime_error("melody line is not 64 rows: " + line);
  }

  // Bass: "drive" pushes eighths with octave jumps; "calm" holds half notes.
  void bass(const Chord (&bars)[4], bool drive) {
    static const int drive_rows[] = {0, 3, 6, 8, 11, 14};
    static const bool drive_high[] = {false, false, true, false, false, true};
    static const int calm_rows[] = {0, 8, 14};
    static const bool calm_high[] = {false, false, true};
    for (int bar = 0; bar < 4; ++bar) {
      const Chord& chord = bars[bar];
      int n = drive ? 6 : 3;
      for (int i = 0; i < n; ++i) {
        int row = bar * ROWS_PER_BAR + (drive ? drive_rows[i] : calm_rows[i]);
        bool high = drive ? drive_high[i] : calm_high[i];
        note(row, CH_BASS, BASS, mod_note(BASS, high ? chord.high : chord.bass));
      }
    }
  }

  // Plucked chords in eighths, up and down the voicing, the beats a little louder.
  void chords(const Chord (&bars)[4]) {
    static const int order[8] = {0, 1, 2, 3, 2, 1, 2, 3};
    for (int bar = 0; bar < 4; ++bar)
      for (int i = 0; i < 8; ++i)
        note(bar * ROWS_PER_BAR + i * 2, CH_CHORDS, PLUCK,
             mod_note(PLUCK, bars[bar].tones[order[i]]), EFFECT_VOLUME, i % 4 == 0 ? 0x24 : 0x1A);
  }

  enum Groove { LIGHT, FULL, FILL, FADE };
  // Drums on one channel: kick, snare and hi-hat take turns.
  void drums(Groove groove) {
    for (int bar = 0; bar < 4; ++bar) {
      int base = bar * ROWS_PER_BAR;
      bool last = bar == 3;
      auto hit = [&](int row, int instrument, int volume) {
        note(base + row, CH_DRUMS, instrument, mod_note(instrument, "C5"), EFFECT_VOLUME, volume);
      };
      if (groove == LIGHT || (groove == FADE && !last)) {
        hit(0, KICK, 0x38);
        hit(4, HIHAT, 0x14);
        hit(8, KICK, 0x30);
        hit(12, HIHAT, 0x18);
        if (groove == LIGHT) hit(14, HIHAT, 0x10);
        continue;
      }
      if (groove == FADE) {  // the last bar breathes before the intro comes round again
        hit(0, KICK, 0x30);
        for (int row = 4; row < 16; row += 4) hit(row, HIHAT, 0x0C + row);
        continue;
      }
      hit(0, KICK, 0x40);
      hit(2, HIHAT, 0x14);
      hit(4, SNARE, 0x2C);
      hit(6, HIHAT, 0x1C);
      hit(8, KICK, 0x3C);
      hit(10, KICK, 0x30);
      if (groove == FILL && last) {
        hit(12, SNARE, 0x20);
        hit(13, SNARE, 0x26);
        hit(14, SNARE, 0x2C);
        hit(15, SNARE, 0x34);
      } else {
        hit(12, SNARE, 0x2C);
        hit(14, HIHAT, 0x1C);
      }
    }
  }
};

}  // namespace

Song compose_loopsong() {
  Song song;
  song.title = "loopsong";
  song.samples = {bass_c3(), lead_c5(), pluck_c5(), bell_c5(), kick(), snare(), hihat()};

  const Chord home[4] = {Am, F, C, G};
  const Chord bridge[4] = {F, G, Em, Am};
  const Chord turn[4] = {Dm, Em, F, G};

  // 0: intro. Bells ring over the chords while the drums keep time quietly.
  PatternWriter intro;
  intro.bass(home, false);
  intro.chords(home);
  intro.drums(PatternWriter::LIGHT);
  intro.melody(BELL, "E5:8 C5:8  F5:8 C5:8  E5:8 G5:8  D5:8 B4:8", false);
  intro.effect(0, CH_DRUMS, EFFECT_SPEED, 6);

  // 1: the theme.
  PatternWriter theme;
  theme.bass(home, true);
  theme.chords(home);
  theme.drums(PatternWriter::FULL);
  theme.melody(LEAD,
               "A4:4 C5:2 E5:6 D5:2 C5:2  D5:4 C5:2 A4:6 G4:2 A4:2 "
               "C5:4 E5:2 G5:6 F5:2 E5:2  D5:6 B4:2 G4:4 B4:2 D5:2",
               true);

  // 2: the answer, ending in a drum fill.
  PatternWriter answer;
  answer.bass(home, true);
  answer.chords(home);
  answer.drums(PatternWriter::FILL);
  answer.melody(LEAD,
                "E5:6 D5:2 C5:4 B4:2 C5:2  A4:6 C5:2 F5:8 "
                "E5:4 G5:4 E5:4 C5:4  D5:12 r:4",
                true);

  // 3: the bridge climbs to A5.
  PatternWriter rise;
  rise.bass(bridge, true);
  rise.chords(bridge);
  rise.drums(PatternWriter::FULL);
  rise.melody(LEAD,
              "C5:2 F5:2 A5:4 G5:4 F5:4  G5:6 F5:2 E5:4 D5:4 "
              "E5:4 B4:4 E5:4 G5:4  A5:8 E5:4 C5:4",
              true);

  // 4: the turn leads back to the theme.
  PatternWriter back;
  back.bass(turn, true);
  back.chords(turn);
  back.drums(PatternWriter::FILL);
  back.melody(LEAD,
              "D5:4 F5:4 A5:6 G5:2  G5:4 E5:4 B4:6 C5:2 "
              "A4:4 C5:4 F5:4 E5:4  D5:8 B4:4 G4:4",
              true);

  // 5: outro. The bells return and the drums thin out, so the loop to the intro is smooth.
  PatternWriter outro;
  outro.bass(home, false);
  outro.chords(home);
  outro.drums(PatternWriter::FADE);
  outro.melody(BELL, "A5:8 E5:8  A5:8 F5:8  G5:8 E5:8  D5:8 B4:4 G4:4", false);

  song.patterns = {intro.pattern, theme.pattern, answer.pattern,
                   rise.pattern,  back.pattern,  outro.pattern};
  song.positions = {0, 1, 2, 3, 4, 1, 2, 5};
  return song;
}

}  // namespace tune
