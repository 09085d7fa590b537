// "loopsong": the loader's tune, composed for this project. A minute of music in A minor at
// 125 beats a minute (speed 6), eight positions of 64 rows that loop seamlessly: intro,
// theme, answer, bridge, turn, theme, answer, outro.
#pragma once

#include "mod_file.h"

namespace tune {

// Sample numbers of the instruments in the file.
enum Instrument { BASS = 1, LEAD, PLUCK, BELL, KICK, SNARE, HIHAT };
// Channels: bass (left), drums (right), plucked chords (right), melody (left).
enum Channel { CH_BASS = 0, CH_DRUMS = 1, CH_CHORDS = 2, CH_MELODY = 3 };

Song compose_loopsong();

}  // namespace tune
