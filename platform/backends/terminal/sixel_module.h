// The sixel encoder as a module, oxil-sixel.so, which links libsixel: the terminal backend loads
// it when it first draws a sixel picture, so that a run that draws none loads no libsixel.
#pragma once

#include <string>

namespace pc::term {

// The module's entry point, with C linkage so that it is found by name: the module's table.
// The number changes whenever the table changes.
constexpr int SIXEL_MODULE_VERSION = 1;
struct SixelModule {
  int version;
  // Appends `pixels` (width x height palette indices) with `palette` (256 x 8-bit RGB) as one
  // sixel sequence with 7-bit introducers; false, appending nothing, when libsixel fails.
  bool (*encode)(const unsigned char* pixels, const unsigned char* palette, int width, int height,
                 std::string& out);
};

}  // namespace pc::term

extern "C" const pc::term::SixelModule* oxil_sixel_module();
