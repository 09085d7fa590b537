// The one libFuzzer program: built once per target of fuzz/CMakeLists.txt, with FUZZ_TARGET
// naming its entry. A name without an entry does not compile.
#include <cstdio>
#include <cstdlib>

#include "entries.h"

#ifndef FUZZ_TARGET
#error "FUZZ_TARGET names the entry this program runs"
#endif

namespace {
constexpr const fuzz::Entry* entry = fuzz::find_entry(FUZZ_TARGET);
static_assert(entry != nullptr, "FUZZ_TARGET names no entry of fuzz/entries.h");
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::prepare();
  std::atexit(fuzz::finish);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (const char* problem = entry->run(data, size)) {
    std::fprintf(stderr, "fuzz_%s: %s\n", entry->name, problem);
    std::abort();
  }
  return 0;
}
