// tune-composer: writes the loader's tune, "loopsong", as a Protracker module.
//
//   tune-composer FILE.mod [MORE.mod ...]
//
// The same bytes go to every file named. The music and its samples are computed here, so the
// output is the same on every run and every machine.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "loopsong.h"

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help") {
    std::fprintf(argc < 2 ? stderr : stdout, "Usage: %s FILE.mod [MORE.mod ...]\n", argv[0]);
    return argc < 2 ? 2 : 0;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  try {
    if (!tune::write_mod(tune::compose_loopsong(), bytes, error)) {
      std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: the score has an error: %s\n", argv[0], e.what());
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    FILE* f = std::fopen(argv[i], "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
      std::perror(argv[i]);
      return 1;
    }
  }
  return 0;
}
