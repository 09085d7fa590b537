// Mode-13h pictures as sixel graphics (libsixel).
#pragma once

#include <string>

namespace pc::term {

// Appends the 320x200 picture `pixels` (palette indices) with the palette `dac` (6-bit RGB)
// scaled to `width` x `height` sixel pixels, as one sixel sequence (DCS ... ST). Returns false
// and appends nothing when libsixel fails.
bool encode_sixel(const unsigned char* pixels, const unsigned char (*dac)[3], int width, int height,
                  std::string& out);

}  // namespace pc::term
