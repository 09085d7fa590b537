// Mode-13h pictures as sixel graphics: scaled by nearest neighbour, encoded with the DAC as the
// sixel palette so that no colour is lost to quantisation.
#include "sixel_picture.h"

#if WITH_SIXEL

#include <sixel.h>

#include <vector>

#include "colour.h"

namespace pc::term {

namespace {

int append_output(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
  return size;
}

}  // namespace

bool sixel_encoder_available() { return true; }

bool encode_sixel(const unsigned char* pixels, const unsigned char (*dac)[3], int width, int height,
                  std::string& out, const SixelCanvas& canvas) {
  if (width <= 0 || height <= 0) return false;
  int image_w = width, image_h = height, at_x = 0, at_y = 0;
  if (canvas.width > 0 && canvas.height > 0) {
    if (canvas.x < 0 || canvas.y < 0 || canvas.x + width > canvas.width ||
        canvas.y + height > canvas.height)
      return false;
    image_w = canvas.width;
    image_h = canvas.height;
    at_x = canvas.x;
    at_y = canvas.y;
  }
  std::vector<unsigned char> scaled(static_cast<size_t>(image_w) * static_cast<size_t>(image_h));
  std::vector<int> source_x(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) source_x[x] = x * 320 / width;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = pixels + (y * 200 / height) * 320;
    unsigned char* to = scaled.data() + static_cast<size_t>(y + at_y) * image_w + at_x;
    for (int x = 0; x < width; ++x) to[x] = row[source_x[x]];
  }
  unsigned char palette[256 * 3];
  for (int i = 0; i < 256; ++i) {
    Rgb c = dac_rgb(dac[i]);
    palette[i * 3] = c.r;
    palette[i * 3 + 1] = c.g;
    palette[i * 3 + 2] = c.b;
  }

  std::string encoded;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  bool ok = SIXEL_SUCCEEDED(sixel_output_new(&output, append_output, &encoded, nullptr)) &&
            SIXEL_SUCCEEDED(sixel_dither_new(&dither, 256, nullptr));
  if (ok) {
    // 7-bit introducers (ESC P ... ESC \): C1 bytes would clash with UTF-8.
    sixel_output_set_8bit_availability(output, 0);
    sixel_dither_set_palette(dither, palette);
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    ok = SIXEL_SUCCEEDED(sixel_encode(scaled.data(), image_w, image_h, 0, dither, output));
  }
  if (dither) sixel_dither_unref(dither);
  if (output) sixel_output_unref(output);
  if (!ok) return false;
  out += encoded;
  return true;
}

}  // namespace pc::term

#else  // A build without libsixel shows mode 13h as half blocks.

namespace pc::term {

bool sixel_encoder_available() { return false; }

bool encode_sixel(const unsigned char*, const unsigned char (*)[3], int, int, std::string&,
                  const SixelCanvas&) {
  return false;
}

}  // namespace pc::term

#endif
