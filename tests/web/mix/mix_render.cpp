// Renders the start of a MOD with the loader's mixer (platform/modkit/mixer.cpp on libxmp), for
// the test that the page mixes the desktop's samples (tests/web/mix_test.cjs). Built natively,
// on the desktop's libxmp, and with emscripten for Node.js, on the page's:
//   mix-render FILE RATE SECONDS CHUNK OUT
// writes the first SECONDS of FILE, looping, mixed at RATE Hz CHUNK frames at a time (as a
// sound device asks for them), to OUT as signed 16-bit little-endian stereo frames.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/modkit/mixer.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: mix-render FILE RATE SECONDS CHUNK OUT\n");
    return 2;
  }
  const int rate = std::atoi(argv[2]);
  const int seconds = std::atoi(argv[3]);
  const int chunk = std::atoi(argv[4]);
  if (rate <= 0 || seconds <= 0 || chunk <= 0) {
    std::fprintf(stderr, "mix-render: RATE, SECONDS and CHUNK must be positive\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> tune{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  modkit::Mixer mixer;
  if (!in || mixer.load(tune.data(), tune.size()) != 0 || !mixer.start(rate, true) ||
      mixer.rate() != rate) {
    std::fprintf(stderr, "mix-render: cannot play %s at %d Hz\n", argv[1], rate);
    return 1;
  }
  const long total = static_cast<long>(rate) * seconds;
  std::vector<int16_t> pcm(static_cast<size_t>(total) * 2);
  for (long at = 0; at < total; at += chunk) {
    const int frames = static_cast<int>(std::min<long>(chunk, total - at));
    mixer.mix(pcm.data() + at * 2, frames);
  }
  std::vector<unsigned char> bytes;
  bytes.reserve(pcm.size() * 2);
  for (int16_t s : pcm) {
    bytes.push_back(static_cast<unsigned char>(static_cast<uint16_t>(s) & 0xFF));
    bytes.push_back(static_cast<unsigned char>(static_cast<uint16_t>(s) >> 8));
  }
  std::ofstream out(argv[5], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mix-render: cannot write %s\n", argv[5]);
    return 1;
  }
  return 0;
}
