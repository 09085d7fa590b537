// Mode-13h pictures as sixel graphics: scaled by nearest neighbour here, encoded by the module
// oxil-sixel.so (libsixel), loaded when the first sixel picture is drawn.
#include "sixel_picture.h"

#include <unistd.h>

#include <vector>

#include "colour.h"
#include "platform/dos/modules.h"
#include "sixel_module.h"

namespace pc::term {

namespace {

constexpr const char* MODULE = "oxil-sixel.so";

// The module's table, loaded once; nullptr when it cannot be.
const SixelModule* sixel_module() {
  static const SixelModule* module = [] {
    std::string error;
    void* entry = load_module_entry(MODULE, "oxil_sixel_module", error, true);
    if (!entry) return static_cast<const SixelModule*>(nullptr);
    const SixelModule* m = reinterpret_cast<const SixelModule* (*)()>(entry)();
    return m && m->version == SIXEL_MODULE_VERSION ? m : nullptr;
  }();
  return module;
}

}  // namespace

bool sixel_encoder_available() {
#if WITH_SIXEL
  // Only whether the module is there: it is loaded when a picture is drawn.
  return access((module_dir(MODULE) + "/" + MODULE).c_str(), F_OK) == 0;
#else  // A build without libsixel shows mode 13h as half blocks.
  return false;
#endif
}

bool encode_sixel(const unsigned char* pixels, const unsigned char (*dac)[3], int width, int height,
                  std::string& out, const SixelCanvas& canvas) {
  if (width <= 0 || height <= 0 || !sixel_encoder_available()) return false;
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
  const SixelModule* module = sixel_module();
  if (!module) return false;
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
  return module->encode(scaled.data(), palette, image_w, image_h, out);
}

}  // namespace pc::term
