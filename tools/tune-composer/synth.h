// The instruments of our tunes, synthesised: every sample is computed from a few formulas, so
// the tune owes nothing to recorded sound.
//
// All samples are made for playing at note C-3 (period 214, 16,574 Hz) with finetune 0: a
// sample made "at C5" sounds C5 when played as C-3 and an octave lower as C-2.
#pragma once

#include <string>
#include <vector>

#include "mod_file.h"

namespace tune {

// The rate at which a sample plays at note C-3.
double c3_rate();

// A loop that holds whole cycles of a tone: `length` samples (even) holding `cycles` cycles,
// which makes the tone `frequency` Hz at `rate`. The shortest loop within `max_cents` of the
// asked frequency.
struct LoopFit {
  int length = 0;
  int cycles = 0;
  double frequency = 0;
};
LoopFit fit_loop(double frequency, double rate, double max_cents);

// Turns a waveform (any scale) into a sample whose peak is `peak` (of 127). Two zero bytes are
// put in front, as trackers expect of a sample that does not loop; a loop given in samples of
// `wave` moves with them. `loop_length` 0 means no loop.
Sample make_sample(const std::string& name, const std::vector<float>& wave, int volume,
                   int loop_start = 0, int loop_length = 0, double peak = 120.0);

// Melodic instruments, pitched as named at C-3.
Sample bass_c3();   // round, plucked bass that settles into a looped tone
Sample lead_c5();   // soft flute-like tone, looped
Sample pluck_c5();  // plucked string, decays away
Sample bell_c5();   // FM bell, decays away
// Drums, to be played at C-3.
Sample kick();
Sample snare();
Sample hihat();

}  // namespace tune
