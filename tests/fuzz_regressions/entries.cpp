// The fuzz targets' entry functions, compiled into this test as they are into each fuzz
// program, so that a kept input runs here exactly as it ran under the fuzzer.
#include "fuzz/entries.cpp"
