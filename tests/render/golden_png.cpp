// PNG files of 8-bit RGB pixels: one IDAT chunk, filter type 0 when writing, all five filter
// types when reading (our own files only need the first).
#include "golden_png.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace pc_test {

namespace {

// Writes the most significant byte first, which is the big-endian order PNG uses: 13 becomes 00 00
// 00 0D.
void put32(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(v >> shift));
}

// Reads four big-endian bytes at `at`, and the caller must ensure they exist. The first byte is
// widened to 32 bits before shifting by 24, so a byte of 0x80 or above does not overflow int.
uint32_t get32(const std::vector<unsigned char>& d, size_t at) {
  return static_cast<uint32_t>(d[at]) << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3];
}

// The length field counts only the data. The CRC covers the type and the data but not the length,
// which is why `start` is taken after the length is written.
void chunk(std::vector<unsigned char>& out, const char* type,
           const std::vector<unsigned char>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out,
        static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// Returns whichever of left (a), above (b) or upper-left (c) is closest to a + b - c, preferring a
// and then b on ties. For a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c is chosen.
int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

}  // namespace

// Each row gets filter byte 0 followed by the R, G and B bytes taken from bits 23-16, 15-8 and 7-0
// of the pixel. The top byte is dropped. Everything is compressed at level 9 into a single IDAT.
// The function returns false if compression fails or the stream is bad after writing.
bool write_png(const std::string& path, const pc::Image& image) {
  std::vector<unsigned char> raw;
  raw.reserve(static_cast<size_t>(image.height) * (1 + image.width * 3));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < image.width; ++x) {
      uint32_t p = image.at(x, y);
      raw.push_back(static_cast<unsigned char>(p >> 16));
      raw.push_back(static_cast<unsigned char>(p >> 8));
      raw.push_back(static_cast<unsigned char>(p));
    }
  }
  // compressBound gives the worst-case size. compress2 then replaces `packed_size` with the real
  // length, and the vector is trimmed to that.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    return false;
  packed.resize(packed_size);

  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  put32(header, static_cast<uint32_t>(image.width));
  put32(header, static_cast<uint32_t>(image.height));
  // These five bytes complete the 13-byte IHDR that follows the width and height.
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter 0, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", {});
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

// Only signature bytes 1-3 are checked, and chunk CRCs are not verified. Each chunk spans 12 bytes
// of length, type and CRC plus its data. IDAT data is concatenated and unknown chunks are skipped.
// Only bit depth 8, colour type 2 and no interlace are accepted.
bool read_png(const std::string& path, pc::Image& image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  if (d.size() < 8 || d[1] != 'P' || d[2] != 'N' || d[3] != 'G') return false;
  std::vector<unsigned char> packed;
  int width = 0, height = 0;
  for (size_t at = 8; at + 12 <= d.size();) {
    uint32_t length = get32(d, at);
    // A chunk whose data runs past the end of the file makes the whole read fail.
    if (at + 12 + length > d.size()) return false;
    std::string type(d.begin() + static_cast<long>(at) + 4, d.begin() + static_cast<long>(at) + 8);
    const unsigned char* data = d.data() + at + 8;
    if (type == "IHDR") {
      if (length < 13 || data[8] != 8 || data[9] != 2 || data[12] != 0) return false;
      width = static_cast<int>(get32(d, at + 8));
      height = static_cast<int>(get32(d, at + 12));
    } else if (type == "IDAT") {
      packed.insert(packed.end(), data, data + length);
    }
    at += 12 + length;
  }
  // The read fails if there was no IHDR chunk or it gave a zero size.
  if (width <= 0 || height <= 0) return false;
  const size_t stride = static_cast<size_t>(width) * 3;
  std::vector<unsigned char> raw(static_cast<size_t>(height) * (stride + 1));
  uLongf raw_size = static_cast<uLongf>(raw.size());
  // The inflated data must fill exactly height × (3·width + 1) bytes. A 2×1 image, for example,
  // needs 7.
  if (uncompress(raw.data(), &raw_size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      raw_size != raw.size())
    return false;

  // `prev` starts as zeros, so filters 2-4 on the first row treat the row above as all zero.
  std::vector<unsigned char> prev(stride, 0), cur(stride);
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    const unsigned char* line = &raw[y * (stride + 1)];
    int filter = line[0];
    for (size_t i = 0; i < stride; ++i) {
      // `a` is the same channel of the pixel to the left (three bytes back), `b` is the byte
      // above, and `c` is the byte above-left. Anything past the left edge counts as 0.
      int a = i >= 3 ? cur[i - 3] : 0, b = prev[i], c = i >= 3 ? prev[i - 3] : 0;
      int v = line[1 + i];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        // The average uses integer division, so it rounds down.
        case 3: v += (a + b) / 2; break;
        case 4: v += paeth(a, b, c); break;
        default: return false;
      }
      // The cast wraps the sum modulo 256, which the filters rely on.
      cur[i] = static_cast<unsigned char>(v);
    }
    // Alpha is always set to 0xFF.
    for (int x = 0; x < width; ++x)
      image.pixels[static_cast<size_t>(y) * width + x] =
          0xFF000000u | cur[x * 3] << 16 | cur[x * 3 + 1] << 8 | cur[x * 3 + 2];
    // After the swap, this row serves as the row above for the next one. The old contents of `cur`
    // are overwritten in full.
    prev.swap(cur);
  }
  return true;
}

// If the golden file cannot be read, the image becomes the golden and the check passes. Otherwise
// sizes are compared first, then the first differing pixel in row order, ignoring the top byte. A
// match deletes any leftover ACTUAL file, and a mismatch writes one.
std::string compare_with_golden(const std::string& name, const pc::Image& image) {
  const std::string dir = std::string(PROJECT_ROOT) + "/tests/render/golden/";
  const std::string golden = dir + name + ".png", actual = dir + name + "-ACTUAL.png";
  pc::Image expected;
  if (!read_png(golden, expected)) {
    if (!write_png(golden, image)) return "cannot write " + golden;
    std::fprintf(stderr, "written new golden %s: look at it before committing\n", golden.c_str());
    return {};
  }
  std::string diff;
  if (expected.width != image.width || expected.height != image.height) {
    diff = "size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
           ", golden " + std::to_string(expected.width) + "x" + std::to_string(expected.height);
  } else {
    // The `diff.empty()` condition ends the outer loop once the inner loop has found a difference
    // and broken out.
    for (int y = 0; y < image.height && diff.empty(); ++y)
      for (int x = 0; x < image.width; ++x)
        if ((image.at(x, y) & 0xFFFFFF) != (expected.at(x, y) & 0xFFFFFF)) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "first difference at (%d, %d): %06X, golden %06X", x, y,
                        image.at(x, y) & 0xFFFFFF, expected.at(x, y) & 0xFFFFFF);
          diff = buf;
          break;
        }
  }
  if (diff.empty()) {
    std::remove(actual.c_str());
    return {};
  }
  write_png(actual, image);
  return name + ": " + diff + " (see " + actual + ")";
}

}  // namespace pc_test
