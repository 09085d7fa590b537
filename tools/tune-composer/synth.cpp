// Sample synthesis: additive tones with per-partial envelopes, a two-operator FM bell, and
// drums from swept sines and filtered noise. Everything is deterministic.
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tune {

namespace {

constexpr double PI = 3.14159265358979323846;

// Frequencies of the notes the instruments are made at.
constexpr double C3_HZ = 130.8127826502993;
constexpr double C5_HZ = 523.2511306011972;

int even(double samples) { return 2 * static_cast<int>(std::lround(samples / 2)); }

// Fixed-seed white noise in -1..1 (xorshift32), so that every build makes the same drums.
struct Noise {
  uint32_t state = 0x2545F491u;
  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// One partial of an additive tone: harmonic number, level, how fast it fades (1/s) and the
// fraction of its level it keeps once the tone has settled.
struct Partial {
  double harmonic;
  double level;
  double fade_per_s;
  double keep;
};

// An additive tone that starts with an attack, fades each partial towards its settled level
// during `settle_s`, and then holds still: from the loop start on, the wave repeats exactly
// every loop, so the loop joins without a click.
std::vector<float> settled_tone(double frequency, const std::vector<Partial>& partials,
                                double attack_s, double settle_s, int& loop_start,
                                int& loop_length) {
  const double rate = c3_rate();
  LoopFit fit = fit_loop(frequency, rate, 1.0);
  loop_start = even(settle_s * rate);
  loop_length = fit.length;
  const double settle = loop_start / rate;
  std::vector<float> wave(static_cast<size_t>(loop_start + loop_length));
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = i / rate;
    double held = std::min(t, settle);  // envelopes stop moving at the loop start
    double attack = std::min(1.0, t / attack_s);
    double v = 0;
    for (const Partial& p : partials) {
      // Fades from 1 at the start to exactly 0 at the loop start.
      double start = 1.0, end = std::exp(-settle * p.fade_per_s);
      double fading = (std::exp(-held * p.fade_per_s) - end) / (start - end);
      double env = p.keep + (1.0 - p.keep) * fading;
      v += p.level * env * std::sin(2 * PI * fit.frequency * p.harmonic * t);
    }
    wave[i] = static_cast<float>(attack * v);
  }
  return wave;
}

// Gives a decaying sound a short fade at its end, so that it stops without a click.
void fade_end(std::vector<float>& wave, double seconds) {
  size_t n = std::min(wave.size(), static_cast<size_t>(seconds * c3_rate()));
  for (size_t i = 0; i < n; ++i) wave[wave.size() - 1 - i] *= static_cast<float>(i) / n;
}

}  // namespace

double c3_rate() { return rate_at_period(214); }

LoopFit fit_loop(double frequency, double rate, double max_cents) {
  LoopFit best;
  for (int cycles = 1; cycles < 1000; ++cycles) {
    int length = even(cycles * rate / frequency);
    if (length <= 0) continue;
    double f = cycles * rate / length;
    if (std::fabs(1200.0 * std::log2(f / frequency)) <= max_cents) return {length, cycles, f};
  }
  return best;
}

Sample make_sample(const std::string& name, const std::vector<float>& wave, int volume,
                   int loop_start, int loop_length, double peak) {
  float top = 0;
  for (float v : wave) top = std::max(top, std::fabs(v));
  double scale = top > 0 ? peak / top : 0;
  Sample s;
  s.name = name;
  s.volume = volume;
  s.data.assign(2, 0);
  for (float v : wave) {
    long q = std::lround(v * scale);
    s.data.push_back(static_cast<int8_t>(std::clamp(q, -128L, 127L)));
  }
  if (s.data.size() % 2) s.data.push_back(0);
  if (loop_length > 0) {
    s.loop_start = loop_start + 2;
    s.loop_length = loop_length;
  }
  return s;
}

Sample bass_c3() {
  std::vector<Partial> partials;
  for (int n = 1; n <= 10; ++n)
    partials.push_back(
        {static_cast<double>(n), 1.0 / n, 6.0 + 3.0 * n, 0.35 * std::pow(0.6, n - 1)});
  int loop_start = 0, loop_length = 0;
  auto wave = settled_tone(C3_HZ, partials, 0.004, 0.30, loop_start, loop_length);
  return make_sample("loopsong bass", wave, 50, loop_start, loop_length);
}

Sample lead_c5() {
  std::vector<Partial> partials = {
      {1, 1.00, 4.0, 0.80},  {2, 0.30, 8.0, 0.55},   {3, 0.16, 10.0, 0.50},
      {4, 0.07, 12.0, 0.45}, {5, 0.035, 14.0, 0.40}, {6, 0.02, 16.0, 0.35},
  };
  int loop_start = 0, loop_length = 0;
  auto wave = settled_tone(C5_HZ, partials, 0.025, 0.15, loop_start, loop_length);
  return make_sample("loopsong lead", wave, 40, loop_start, loop_length);
}

Sample pluck_c5() {
  const double rate = c3_rate();
  std::vector<float> wave(static_cast<size_t>(even(1.1 * rate)));
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = i / rate;
    double attack = std::min(1.0, t / 0.002);
    double v = 0;
    for (int n = 1; n <= 14; ++n) {
      // A string plucked at a fifth of its length: the harmonics it excites, higher ones
      // dying first.
      double level = std::fabs(std::sin(n * PI * 0.2)) / n;
      v +=
          level * std::exp(-t * (2.2 + 0.55 * n * std::sqrt(n))) * std::sin(2 * PI * C5_HZ * n * t);
    }
    wave[i] = static_cast<float>(attack * v);
  }
  fade_end(wave, 0.02);
  return make_sample("loopsong pluck", wave, 36);
}

Sample bell_c5() {
  const double rate = c3_rate();
  std::vector<float> wave(static_cast<size_t>(even(1.8 * rate)));
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = i / rate;
    double attack = std::min(1.0, t / 0.003);
    double index = 2.6 * std::exp(-t / 0.35) + 0.4;
    double carrier = std::sin(2 * PI * C5_HZ * t + index * std::sin(2 * PI * 3.5 * C5_HZ * t));
    double octave = 0.3 * std::exp(-t / 0.25) * std::sin(2 * PI * 2 * C5_HZ * t);
    wave[i] = static_cast<float>(attack * (std::exp(-t / 0.7) * carrier + octave));
  }
  fade_end(wave, 0.02);
  return make_sample("loopsong bell", wave, 40);
}

Sample kick() {
  const double rate = c3_rate();
  std::vector<float> wave(static_cast<size_t>(even(0.35 * rate)));
  Noise noise;
  double phase = 0;
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = i / rate;
    double f = 45.0 + 110.0 * std::exp(-t / 0.035);  // the pitch drops as the skin settles
    phase += 2 * PI * f / rate;
    double click = t < 0.002 ? 0.4 * noise.next() * (1 - t / 0.002) : 0;
    wave[i] = static_cast<float>(std::exp(-t / 0.18) * std::sin(phase) + click);
  }
  fade_end(wave, 0.02);
  return make_sample("loopsong kick", wave, 64);
}

Sample snare() {
  const double rate = c3_rate();
  std::vector<float> wave(static_cast<size_t>(even(0.25 * rate)));
  Noise noise;
  double previous = 0;
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = i / rate;
    double n = noise.next();
    double bright = n - 0.6 * previous;  // tilts the noise towards the high end
    previous = n;
    double body = 0.5 * std::exp(-t / 0.06) * std::sin(2 * PI * 185.0 * t);
    wave[i] = static_cast<float>(body + 0.8 * std::exp(-t / 0.09) * bright);
  }
  fade_end(wave, 0.02);
  return make_sample("loopsong snare", wave, 44);
}

Sample hihat() {
  const double rate = c3_rate();
  std::vector<float> wave(static_cast<size_t>(even(0.08 * rate)));
  Noise noise;
  double previous = 0;
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = i / rate;
    double n = noise.next();
    double high = n - previous;  // first difference: only the hiss stays
    previous = n;
    wave[i] = static_cast<float>(std::exp(-t / 0.025) * high);
  }
  fade_end(wave, 0.01);
  return make_sample("loopsong hihat", wave, 28);
}

}  // namespace tune
