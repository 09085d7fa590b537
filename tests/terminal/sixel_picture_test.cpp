// Mode-13h pictures as sixel: decoded again with libsixel, every pixel has the DAC colour of the
// picture pixel it was scaled from.
#include "platform/backends/terminal/sixel_picture.h"

#include <gtest/gtest.h>
#include <sixel.h>

#include <cstdlib>
#include <string>

#include "platform/backends/terminal/colour.h"
#include "platform/pc/video.h"

namespace {

TEST(SixelPicture, DecodesToThePictureScaled) {
  static unsigned char pixels[320 * 200];
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      pixels[y * 320 + x] = static_cast<unsigned char>((x / 7 + y / 5 * 3) & 0xFF);
  unsigned char dac[256][3];
  for (int i = 0; i < 256; ++i) {
    // DAC components are six-bit, 0 to 63, before dac_rgb widens them.
    dac[i][0] = static_cast<unsigned char>(i & 63);
    dac[i][1] = static_cast<unsigned char>((i * 7) & 63);
    dac[i][2] = static_cast<unsigned char>(63 - (i & 63));
  }
  // Sizes scale both up and down, by factors that are not whole (200 rows to 240 is 1.2).
  const struct { int width, height; } sizes[] = {{320, 240}, {640, 480}, {200, 150}};
  for (const auto& s : sizes) {
    std::string out;
    ASSERT_TRUE(pc::term::encode_sixel(pixels, dac, s.width, s.height, out)) << s.width;
    ASSERT_EQ(out.substr(0, 2), "\x1bP") << s.width;
    ASSERT_EQ(out.substr(out.size() - 2), "\x1b\\") << s.width;
    for (size_t i = 2; i + 2 < out.size(); ++i)
      ASSERT_TRUE(out[i] >= 0x20 && out[i] < 0x7F) << "control byte inside the image at " << i;

    sixel_allocator_t* allocator = nullptr;
    ASSERT_TRUE(
        SIXEL_SUCCEEDED(sixel_allocator_new(&allocator, nullptr, nullptr, nullptr, nullptr)));
    unsigned char *decoded = nullptr, *palette = nullptr;
    int w = 0, h = 0, colours = 0;
    ASSERT_TRUE(SIXEL_SUCCEEDED(sixel_decode_raw(reinterpret_cast<unsigned char*>(out.data()),
                                                 static_cast<int>(out.size()), &decoded, &w, &h,
                                                 &palette, &colours, allocator)));
    EXPECT_EQ(w, s.width);
    EXPECT_EQ(h, s.height);
    int wrong = 0;
    // Both bounds keep the reads inside decoded and the expected size even when the decoded size
    // is wrong.
    for (int y = 0; y < h && y < s.height; ++y)
      for (int x = 0; x < w && x < s.width; ++x) {
        // Nearest source pixel by integer division: at 640x480, pixel (5,7) comes from (5*320/640,
        // 7*200/480) = (2,2).
        pc::term::Rgb want =
            pc::term::dac_rgb(dac[pixels[(y * 200 / s.height) * 320 + x * 320 / s.width]]);
        // decoded holds palette indices, and each palette entry is three bytes.
        const unsigned char* got = palette + decoded[y * w + x] * 3;
        // Sixel colours are percentages: within 3 of the 8-bit value.
        if (std::abs(got[0] - want.r) > 3 || std::abs(got[1] - want.g) > 3 ||
            std::abs(got[2] - want.b) > 3)
          ++wrong;
      }
    EXPECT_EQ(wrong, 0) << s.width << "x" << s.height;
    // Freed through the allocator that sixel_decode_raw was given.
    sixel_allocator_free(allocator, decoded);
    sixel_allocator_free(allocator, palette);
    sixel_allocator_unref(allocator);
  }
  std::string none;
  // A zero width must fail and leave the output string untouched.
  EXPECT_FALSE(pc::term::encode_sixel(pixels, dac, 0, 10, none));
  EXPECT_TRUE(none.empty());
}

}  // namespace
