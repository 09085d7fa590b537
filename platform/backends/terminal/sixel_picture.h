// Mode-13h pictures as sixel graphics (libsixel, when the build has it: WITH_SIXEL).
#pragma once

#include <string>

namespace pc::term {

// False in a build without libsixel: then no sixel picture is ever made.
bool sixel_encoder_available();

// An image larger than the picture: the picture at (x, y) in it, the rest in DAC entry 0 (the
// border colour). A zero size: the image is the picture.
struct SixelCanvas {
  int width = 0, height = 0;
  int x = 0, y = 0;
};

// Appends the 320x200 picture `pixels` (palette indices) with the palette `dac` (6-bit RGB)
// scaled to `width` x `height` sixel pixels, as one sixel sequence (DCS ... ST). Returns false
// and appends nothing when libsixel fails.
bool encode_sixel(const unsigned char* pixels, const unsigned char (*dac)[3], int width, int height,
                  std::string& out, const SixelCanvas& canvas = {});

}  // namespace pc::term
