// The module oxil-sixel.so: libsixel encodes a palette picture, with the palette given as the
// sixel palette so that no colour is lost to quantisation.
#include <sixel.h>

#include "sixel_module.h"

namespace {

int append_output(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
  return size;
}

bool encode(const unsigned char* pixels, const unsigned char* palette, int width, int height,
            std::string& out) {
  std::string encoded;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  bool ok = SIXEL_SUCCEEDED(sixel_output_new(&output, append_output, &encoded, nullptr)) &&
            SIXEL_SUCCEEDED(sixel_dither_new(&dither, 256, nullptr));
  if (ok) {
    // 7-bit introducers (ESC P ... ESC \): C1 bytes would clash with UTF-8.
    sixel_output_set_8bit_availability(output, 0);
    sixel_dither_set_palette(dither, const_cast<unsigned char*>(palette));
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    ok = SIXEL_SUCCEEDED(
        sixel_encode(const_cast<unsigned char*>(pixels), width, height, 0, dither, output));
  }
  if (dither) sixel_dither_unref(dither);
  if (output) sixel_output_unref(output);
  if (!ok) return false;
  out += encoded;
  return true;
}

const pc::term::SixelModule module = {pc::term::SIXEL_MODULE_VERSION, encode};

}  // namespace

extern "C" const pc::term::SixelModule* oxil_sixel_module() { return &module; }
