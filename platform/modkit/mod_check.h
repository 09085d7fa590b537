// Is a file a whole four-channel MOD module? The kit plays nothing else: a module of another
// format, or one cut short, is reported as unreadable.
#pragma once

#include <cstddef>

namespace modkit {

// The largest four-channel MOD: header, 128 patterns, 31 samples of 128 KiB. Bytes past this
// cannot belong to the module, so the kit never reads more.
constexpr size_t MOD_MAX_BYTES = 1084 + 128 * 1024 + 31 * 131070;

// True when `data` starts with a four-channel MOD ("M.K.", "M!K!", "M&K!", "FLT4" or "4CHN"
// at offset 1080) whose song length is 1 to 128 and whose patterns and sample data, as the
// header counts them, are all present. Trailing bytes are allowed.
bool is_whole_mod(const unsigned char* data, size_t size);

}  // namespace modkit
