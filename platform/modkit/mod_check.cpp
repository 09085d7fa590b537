// The layout checked here: 20 bytes title, 31 sample headers of 30 bytes (length in 16-bit
// big-endian words at offset 22 of each), song length at 950, 128 pattern numbers at 952, the
// signature at 1080, patterns of 1,024 bytes from 1084, then the sample data.
#include "mod_check.h"

#include <cstring>

namespace modkit {

bool is_whole_mod(const unsigned char* data, size_t size) {
  if (size < 1084) return false;
  static const char* const signatures[] = {"M.K.", "M!K!", "M&K!", "FLT4", "4CHN"};
  bool known = false;
  for (const char* s : signatures) known = known || std::memcmp(data + 1080, s, 4) == 0;
  if (!known) return false;

  int song_length = data[950];
  if (song_length < 1 || song_length > 128) return false;
  int patterns = 0;
  for (int i = 0; i < 128; ++i) {
    int p = data[952 + i];
    if (p >= 128) return false;
    if (p + 1 > patterns) patterns = p + 1;
  }
  size_t needed = 1084 + static_cast<size_t>(patterns) * 1024;
  for (int i = 0; i < 31; ++i) {
    const unsigned char* header = data + 20 + i * 30;
    needed += 2 * static_cast<size_t>((header[22] << 8) | header[23]);
  }
  return size >= needed;
}

}  // namespace modkit
