// Which files the kit takes for a whole four-channel MOD.
#include "platform/modkit/mod_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tiny_mods.h"

namespace {

TEST(ModCheck, TakesWholeFourChannelModsOnly) {
  const std::vector<uint8_t> whole = tiny::bytes(tiny::song());
  ASSERT_FALSE(whole.empty());
  // Writes a 4-byte signature at offset 1080, the last four bytes of the 1084-byte header.
  auto signature = [](const char* s) {
    return [s](std::vector<uint8_t>& b) { std::memcpy(b.data() + 1080, s, 4); };
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    bool whole;
  };
  // Offset 950 is the song length, which is accepted only from 1 to 128. The position table starts
  // at 952, and entries up to 128 are checked even past the song length. The one-pattern tune has
  // no pattern 1, so entry 100 set to 1 refers to a pattern the file does not store. Byte 20 + 30
  // + 23 lies in the second 30-byte sample record after the 20-byte title; setting it to 1 gives
  // that sample a length with no bytes behind it.
  const std::vector<Case> cases = {
      {"as written", [](std::vector<uint8_t>&) {}, true},
      {"trailing bytes", [](std::vector<uint8_t>& b) { b.resize(b.size() + 100, 0xAA); }, true},
      {"M!K!", signature("M!K!"), true},
      {"M&K!", signature("M&K!"), true},
      {"FLT4", signature("FLT4"), true},
      {"4CHN", signature("4CHN"), true},
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, false},
      {"shorter than a header", [](std::vector<uint8_t>& b) { b.resize(1083); }, false},
      {"header only", [](std::vector<uint8_t>& b) { b.resize(1084); }, false},
      {"last sample byte missing", [](std::vector<uint8_t>& b) { b.pop_back(); }, false},
      {"8CHN", signature("8CHN"), false},
      {"no signature", signature("\0\0\0\0"), false},
      {"song length 0", [](std::vector<uint8_t>& b) { b[950] = 0; }, false},
      {"song length 129", [](std::vector<uint8_t>& b) { b[950] = 129; }, false},
      {"pattern number 128", [](std::vector<uint8_t>& b) { b[952 + 5] = 128; }, false},
      // A pattern number past the song length still counts: its pattern must be stored.
      {"unplayed pattern missing", [](std::vector<uint8_t>& b) { b[952 + 100] = 1; }, false},
      {"a sample longer than the file", [](std::vector<uint8_t>& b) { b[20 + 30 + 23] = 1; },
       false},
  };
  // Each case changes a fresh copy of the whole tune.
  for (const Case& c : cases) {
    std::vector<uint8_t> b = whole;
    c.change(b);
    EXPECT_EQ(modkit::is_whole_mod(b.data(), b.size()), c.whole) << c.what;
  }
}

TEST(ModCheck, RefusesOtherModuleFormats) {
  // The start of an Extended Module (XM) and a text file, padded past the MOD header size.
  for (std::string head :
       {std::string("Extended Module: tiny"), std::string("This is not a tune.\r\n")}) {
    // Padded with zeros to 4096 bytes, so only the contents can get it refused, never its size;
    // the signature bytes at 1080 are zero.
    std::vector<uint8_t> b(head.begin(), head.end());
    b.resize(4096, 0);
    EXPECT_FALSE(modkit::is_whole_mod(b.data(), b.size())) << head;
  }
}

}  // namespace
