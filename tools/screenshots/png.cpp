// The PNG chunks: IHDR, PLTE, then for an animation acTL and per frame fcTL with its pixels in
// IDAT (the first) or fdAT (the others); every frame covers the whole picture. Rows use filter
// type 0, as is best for palette pictures.
#include "png.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>

namespace shots {

namespace {

// Writes `v` most significant byte first, as PNG stores every multi-byte integer. For example, 300
// becomes 00 00 01 2C.
void put32(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(v >> shift));
}
// Writes only the low 16 bits of `v`, high byte first. The fcTL delay fields use this.
void put16(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}
// Reads a big-endian 32-bit value. The first byte is cast to uint32_t before its shift by 24, so
// the result is built unsigned.
uint32_t get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
uint32_t get16(const unsigned char* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

// Appends one chunk: the data length, the type, the data, then a CRC. The length counts only the
// data bytes.
void chunk(std::vector<unsigned char>& out, const char* type,
           const std::vector<unsigned char>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so its range starts after the length
  // has been written.
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out,
        static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// compressBound gives the largest size the zlib stream could need. `packed` is then cut down to
// the size compress2 actually wrote. Level 9 is the strongest compression.
bool deflate_all(const std::vector<unsigned char>& raw, std::vector<unsigned char>& packed) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  packed.resize(size);
  if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    return false;
  packed.resize(size);
  return true;
}

}  // namespace

// Returns false for no frames, frames of different sizes, or a failed compression, all before
// anything is written. It also returns false when the file cannot be written.
bool write_png(const std::string& path, const std::vector<Frame>& frames) {
  if (frames.empty()) return false;
  const int width = frames[0].image.width, height = frames[0].image.height;
  // The palette: every colour of every frame, in order of first use, if they fit.
  std::map<uint32_t, int> index;
  std::vector<uint32_t> palette;
  // Every size is checked before any byte is produced, so a mismatched later frame writes nothing.
  for (const Frame& f : frames) {
    if (f.image.width != width || f.image.height != height) return false;
    for (uint32_t p : f.image.pixels) {
      // The top byte is dropped, so two pixels that differ only there share one palette entry.
      p &= 0xFFFFFF;
      if (index.count(p)) continue;
      // The index is taken before push_back, so it equals the entry's position in `palette`.
      index[p] = static_cast<int>(palette.size());
      palette.push_back(p);
    }
  }
  // All colours are collected even when there are too many. For example, 300 colours give an RGB
  // file and `palette` goes unused.
  const bool indexed = palette.size() <= 256;

  // `data` is reused as the body of each chunk in turn.
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, data;
  put32(data, static_cast<uint32_t>(width));
  put32(data, static_cast<uint32_t>(height));
  // 8 bits, palette (3) or RGB (2), deflate, filter method 0, no interlace
  data.insert(data.end(), {8, static_cast<unsigned char>(indexed ? 3 : 2), 0, 0, 0});
  chunk(png, "IHDR", data);
  if (indexed) {
    data.clear();
    // Three bytes per entry, so PLTE holds 3 × the colour count, at most 768 bytes.
    for (uint32_t p : palette)
      data.insert(data.end(), {static_cast<unsigned char>(p >> 16),
                               static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)});
    chunk(png, "PLTE", data);
  }
  const bool animated = frames.size() > 1;
  if (animated) {
    data.clear();
    // The number of frames, then a play count of 0.
    put32(data, static_cast<uint32_t>(frames.size()));
    put32(data, 0);  // plays forever
    chunk(png, "acTL", data);
  }
  // fcTL and fdAT share one running sequence from 0, and IDAT takes none. With three frames the
  // order is fcTL 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
  uint32_t sequence = 0;
  for (size_t n = 0; n < frames.size(); ++n) {
    const pc::Image& img = frames[n].image;
    if (animated) {
      data.clear();
      put32(data, sequence++);
      put32(data, static_cast<uint32_t>(width));
      put32(data, static_cast<uint32_t>(height));
      // The x and y offsets are 0 because every frame covers the whole picture.
      put32(data, 0);
      put32(data, 0);
      // The delay is stored as numerator and denominator, and put16 keeps only their low 16 bits.
      put16(data, static_cast<uint32_t>(frames[n].delay_num));
      put16(data, static_cast<uint32_t>(frames[n].delay_den));
      data.push_back(0);  // dispose: none
      data.push_back(0);  // blend: source
      chunk(png, "fcTL", data);
    }
    std::vector<unsigned char> raw, packed;
    // Each row is one filter byte plus 1 (index) or 3 (RGB) bytes per pixel. For example, 640 wide
    // indexed gives 641 bytes per row.
    raw.reserve(static_cast<size_t>(height) * (1 + width * (indexed ? 1 : 3)));
    for (int y = 0; y < height; ++y) {
      raw.push_back(0);
      for (int x = 0; x < width; ++x) {
        uint32_t p = img.at(x, y) & 0xFFFFFF;
        if (indexed) {
          // The lookup always finds `p`, because the palette loop added every masked pixel.
          raw.push_back(static_cast<unsigned char>(index[p]));
        } else {
          raw.push_back(static_cast<unsigned char>(p >> 16));
          raw.push_back(static_cast<unsigned char>(p >> 8));
          raw.push_back(static_cast<unsigned char>(p));
        }
      }
    }
    // Each frame is compressed on its own, and a failure returns before the file is opened.
    if (!deflate_all(raw, packed)) return false;
    // The first frame is the IDAT image, for stills and animations alike. The later frames go into
    // fdAT.
    if (n == 0) {
      chunk(png, "IDAT", packed);
    } else {
      data.clear();
      // Each fdAT begins with its sequence number, then the same kind of zlib data IDAT holds.
      put32(data, sequence++);
      data.insert(data.end(), packed.begin(), packed.end());
      chunk(png, "fdAT", data);
    }
  }
  chunk(png, "IEND", {});
  // The result comes from the stream state after close, so a failed open or write gives false.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  out.close();
  return static_cast<bool>(out);
}

bool read_png(const std::string& path, std::vector<Frame>& frames, std::string& error) {
  // `frames` is emptied on entry.
  frames.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (d.size() < 8 || !std::equal(signature, signature + 8, d.begin())) {
    error = path + " is not a PNG file";
    return false;
  }
  int width = 0, height = 0, colour_type = 0;
  std::vector<uint32_t> palette;
  std::vector<std::vector<unsigned char>> packed;  // per frame
  std::vector<Frame> timing;
  // Each chunk needs at least 12 bytes for length, type and CRC. Fewer trailing bytes end the
  // loop.
  for (size_t at = 8; at + 12 <= d.size();) {
    const uint32_t length = get32(&d[at]);
    // The check is written as a subtraction so that at + 12 + length is never formed. The loop
    // condition keeps d.size() - at - 12 from going below zero.
    if (length > d.size() - at - 12) {
      error = path + ": a chunk runs past the end";
      return false;
    }
    const std::string type(d.begin() + static_cast<long>(at) + 4,
                           d.begin() + static_cast<long>(at) + 8);
    const unsigned char* p = &d[at + 8];
    // In the IHDR body, byte 8 is the bit depth, byte 9 the colour type and byte 12 the interlace
    // method.
    if (type == "IHDR" && length >= 13) {
      width = static_cast<int>(get32(p));
      height = static_cast<int>(get32(p + 4));
      colour_type = p[9];
      if (p[8] != 8 || (colour_type != 2 && colour_type != 3) || p[12] != 0) {
        error = path + ": not 8-bit palette or RGB without interlace";
        return false;
      }
    } else if (type == "PLTE") {
      // A PLTE length that is not a multiple of 3 leaves its last one or two bytes unread.
      for (uint32_t i = 0; i + 3 <= length; i += 3)
        palette.push_back(static_cast<uint32_t>(p[i]) << 16 | p[i + 1] << 8 | p[i + 2]);
    } else if (type == "fcTL" && length >= 26) {
      Frame f;
      f.delay_num = static_cast<int>(get16(p + 20));
      f.delay_den = static_cast<int>(get16(p + 22));
      timing.push_back(f);
    } else if (type == "IDAT") {
      // Several IDAT chunks join into one stream for frame 0.
      if (packed.empty()) packed.emplace_back();
      packed[0].insert(packed[0].end(), p, p + length);
    } else if (type == "fdAT" && length >= 4) {
      // A new frame opens only once its fcTL has been seen. After fcTL 0, IDAT and fcTL 1,
      // `timing` holds 2 and `packed` 1, so the next fdAT opens packed[1]. Further fdATs of that
      // frame append to it.
      if (packed.size() < timing.size()) packed.emplace_back();
      // The fdAT's 4-byte sequence number is skipped.
      packed.back().insert(packed.back().end(), p + 4, p + length);
    }
    // Steps over the length, type, data and CRC.
    at += 12 + length;
  }
  // Colour type 3 cannot be decoded without a PLTE.
  if (width <= 0 || height <= 0 || packed.empty() || (colour_type == 3 && palette.empty())) {
    error = path + ": no picture in it";
    return false;
  }
  const size_t stride = static_cast<size_t>(width) * (colour_type == 3 ? 1 : 3);
  for (size_t n = 0; n < packed.size(); ++n) {
    // The unpacked size must match exactly. For example, 80×25 RGB needs 25 × 241 = 6025 bytes.
    std::vector<unsigned char> raw(static_cast<size_t>(height) * (stride + 1));
    uLongf size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &size, packed[n].data(), static_cast<uLong>(packed[n].size())) !=
            Z_OK ||
        size != raw.size()) {
      error = path + ": frame " + std::to_string(n) + " does not unpack to its size";
      return false;
    }
    // A still picture has no fcTL, so it gets the default Frame timing, 0/100.
    Frame f = n < timing.size() ? timing[n] : Frame{};
    f.image.width = width;
    f.image.height = height;
    f.image.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      const unsigned char* line = &raw[y * (stride + 1)];
      // Only filter type 0 is accepted, the only type write_png emits.
      if (line[0] != 0) {
        error = path + ": row filters other than 0 are not written here";
        return false;
      }
      for (int x = 0; x < width; ++x) {
        uint32_t rgb;
        if (colour_type == 3) {
          if (line[1 + x] >= palette.size()) {
            error = path + ": a colour outside the palette";
            return false;
          }
          rgb = palette[line[1 + x]];
        } else {
          rgb =
              static_cast<uint32_t>(line[1 + x * 3]) << 16 | line[2 + x * 3] << 8 | line[3 + x * 3];
        }
        // Every pixel is made opaque, since the file stores no alpha.
        f.image.pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | rgb;
      }
    }
    frames.push_back(std::move(f));
  }
  return true;
}

}  // namespace shots
