// The key decoder: the sequences of real terminals to BIOS key words, a lone Esc, split reads,
// unknown sequences, the terminal's answers.
#include "platform/backends/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"

namespace {

using pc::term::Decoded;
using pc::term::KeyDecoder;

// Key words of everything the decoder makes of `bytes` when no more bytes follow.
std::vector<uint16_t> words_of(const std::string& bytes) {
  KeyDecoder d;
  std::vector<Decoded> out;
  d.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, out);
  d.expire(d.deadline() < 0 ? 0 : d.deadline(), out);
  std::vector<uint16_t> words;
  for (const auto& e : out)
    if (e.kind == Decoded::KEY) words.push_back(e.word);
  return words;
}

std::string hex(const std::vector<uint16_t>& words) {
  std::string s;
  char buf[8];
  for (uint16_t w : words) {
    std::snprintf(buf, sizeof buf, "%04X ", w);
    s += buf;
  }
  return s;
}

struct KeyCase {
  const char* terminal;
  const char* bytes;
  const char* key;  // as parse_key_name writes it
};

// What the terminals send, by terminal. Bytes of the same key in different forms on purpose.
const KeyCase key_cases[] = {
    // xterm, VTE (GNOME Terminal), kitty, foot, Alacritty, WezTerm
    {"xterm", "\x1bOP", "F1"},
    {"xterm", "\x1bOQ", "F2"},
    {"xterm", "\x1bOR", "F3"},
    {"xterm", "\x1bOS", "F4"},
    {"xterm", "\x1b[15~", "F5"},
    {"xterm", "\x1b[17~", "F6"},
    {"xterm", "\x1b[18~", "F7"},
    {"xterm", "\x1b[19~", "F8"},
    {"xterm", "\x1b[20~", "F9"},
    {"xterm", "\x1b[21~", "F10"},
    {"xterm", "\x1b[23~", "F11"},
    {"xterm", "\x1b[24~", "F12"},
    {"xterm", "\x1b[1;2P", "Shift+F1"},
    {"xterm", "\x1b[1;5P", "Ctrl+F1"},
    {"xterm", "\x1b[1;3P", "Alt+F1"},
    {"xterm", "\x1b[1;2S", "Shift+F4"},
    {"xterm", "\x1b[15;2~", "Shift+F5"},
    {"xterm", "\x1b[24;5~", "Ctrl+F12"},
    {"xterm", "\x1b[21;3~", "Alt+F10"},
    {"xterm", "\x1b[23;2~", "Shift+F11"},
    {"xterm", "\x1b[A", "Up"},
    {"xterm", "\x1b[B", "Down"},
    {"xterm", "\x1b[C", "Right"},
    {"xterm", "\x1b[D", "Left"},
    {"xterm", "\x1b[H", "Home"},
    {"xterm", "\x1b[F", "End"},
    {"xterm", "\x1bOA", "Up"},
    {"xterm", "\x1bOH", "Home"},
    {"xterm", "\x1b[1;5A", "Ctrl+Up"},
    {"xterm", "\x1b[1;3B", "Alt+Down"},
    {"xterm", "\x1b[1;2D", "Shift+Left"},
    {"xterm", "\x1b[1;5H", "Ctrl+Home"},
    {"xterm", "\x1b[1;5F", "Ctrl+End"},
    {"xterm", "\x1b[1;9C", "Alt+Right"},
    {"xterm", "\x1b[5~", "PgUp"},
    {"xterm", "\x1b[6~", "PgDn"},
    {"xterm", "\x1b[2~", "Ins"},
    {"xterm", "\x1b[3~", "Del"},
    {"xterm", "\x1b[6;5~", "Ctrl+PgDn"},
    {"xterm", "\x1b[3;5~", "Ctrl+Del"},
    {"xterm", "\x1b[Z", "Shift+Tab"},
    {"xterm", "\x1b[27;5;9~", "Ctrl+Tab"},
    {"kitty", "\x1b[13~", "F3"},
    {"kitty", "\x1b[13;5u", "Ctrl+Enter"},
    {"kitty", "\x1b[97;5u", "Ctrl+a"},
    {"kitty", "\x1b[27u", "Esc"},
    {"kitty", "\x1b[97:65;2u", "A"},
    // Konsole (older) and xterm's old function keys
    {"Konsole", "\x1bO2P", "Shift+F1"},
    {"Konsole", "\x1bO5Q", "Ctrl+F2"},
    {"Konsole", "\x1bO1;3R", "Alt+F3"},
    {"xterm-r6", "\x1b[11~", "F1"},
    // rxvt, urxvt
    {"rxvt", "\x1b[12~", "F2"},
    {"rxvt", "\x1b[14~", "F4"},
    {"rxvt", "\x1b[7~", "Home"},
    {"rxvt", "\x1b[8~", "End"},
    {"rxvt", "\x1b[a", "Shift+Up"},
    {"rxvt", "\x1bOa", "Ctrl+Up"},
    {"rxvt", "\x1bOd", "Ctrl+Left"},
    {"rxvt", "\x1b[11^", "Ctrl+F1"},
    {"rxvt", "\x1b[5^", "Ctrl+PgUp"},
    {"rxvt", "\x1b[23$", "Shift+F11"},
    {"rxvt", "\x1b[7^", "Ctrl+Home"},
    {"rxvt", "\x1b\x1b[A", "Alt+Up"},
    {"rxvt", "\x1b\x1b[11~", "Alt+F1"},
    {"rxvt", "\x1b[2@", "Ctrl+Ins"},
    // tmux and screen
    {"tmux", "\x1b[1~", "Home"},
    {"tmux", "\x1b[4~", "End"},
    {"screen", "\x1bOP", "F1"},
    {"tmux", "\x1b[1;5B", "Ctrl+Down"},
    // the Linux console
    {"linux", "\x1b[[A", "F1"},
    {"linux", "\x1b[[B", "F2"},
    {"linux", "\x1b[[C", "F3"},
    {"linux", "\x1b[[D", "F4"},
    {"linux", "\x1b[[E", "F5"},
    {"linux", "\x1b[25~", "Shift+F1"},
    {"linux", "\x1b[26~", "Shift+F2"},
    {"linux", "\x1b[34~", "Shift+F8"},
    // plain bytes, the same everywhere
    {"any", "\r", "Enter"},
    {"any", "\n", "Ctrl+Enter"},
    {"any", "\x7f", "Backspace"},
    {"any", "\b", "Backspace"},
    {"any", "\t", "Tab"},
    {"any", " ", "Space"},
    {"any", "a", "a"},
    {"any", "Z", "Z"},
    {"any", "7", "7"},
    {"any", "*", "*"},
    {"any", "\x01", "Ctrl+a"},
    {"any", "\x1a", "Ctrl+z"},
    {"any", "\x1d", "Ctrl+]"},
    {"any", "\x1b", "Esc"},
    // Alt+1 .. Alt+8 (Esc, then a digit) stand for F1 .. F8
    {"any",
     "\x1b"
     "1",
     "F1"},
    {"any",
     "\x1b"
     "2",
     "F2"},
    {"any",
     "\x1b"
     "5",
     "F5"},
    {"any",
     "\x1b"
     "8",
     "F8"},
    {"kitty", "\x1b[49;3u", "F1"},
};

TEST(KeyDecoder, SequencesOfEveryTerminal) {
  for (const auto& k : key_cases) {
    uint16_t want = parse_key_name(k.key);
    ASSERT_NE(want, 0) << "bad case name " << k.key;
    EXPECT_EQ(hex(words_of(k.bytes)), hex({want})) << k.terminal << ": " << k.key;
  }
}

TEST(KeyDecoder, KeyWordsOfTheBios) {
  // The words the programs compare against, as the BIOS gives them.
  const struct {
    const char* bytes;
    uint16_t word;
  } cases[] = {{"\x1b[1;2P", 0x5400}, {"\x1b[1;5P", 0x5E00}, {"\x1b[1;3P", 0x6800},
               {"\x1b[1;5A", 0x8D00}, {"\x1b[23~", 0x8500},  {"\x1b", 0x011B},
               {"\r", 0x1C0D},        {"\x1b[Z", 0x0F00},    {"\x7f", 0x0E08}};
  for (const auto& k : cases)
    EXPECT_EQ(hex(words_of(k.bytes)), hex({k.word})) << "word " << std::hex << k.word;
}

TEST(KeyDecoder, CharactersBeyondAsciiComeAsTheirCodePage437Byte) {
  for (int ch = 0x80; ch < 0xFF; ++ch) {
    std::string utf8;
    char32_t cp = cp437_unicode[ch];
    if (cp == 0xA0) continue;  // the blank 0xFF
    if (cp < 0x800) {
      utf8 += static_cast<char>(0xC0 | (cp >> 6));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
    EXPECT_EQ(hex(words_of(utf8)), hex({static_cast<uint16_t>(ch)})) << "CP437 byte " << ch;
  }
  EXPECT_EQ(hex(words_of("\xe2\x82\xac")), "");  // the euro sign is no CP437 character
}

// An Esc and a key typed right after it (type-ahead, or bunched by a slow link) are the two
// keys, unless they form one that the programs take.
TEST(KeyDecoder, EscThenAKeyIsEscAndThatKey) {
  const struct {
    const char* bytes;
    std::vector<const char*> keys;
  } cases[] = {
      {"\x1bx", {"Esc", "x"}},
      {"\x1b"
       "a",
       {"Esc", "a"}},
      {"\x1bQ", {"Esc", "Q"}},
      {"\x1b"
       "9",
       {"Esc", "9"}},
      {"\x1b"
       "0",
       {"Esc", "0"}},
      {"\x1b\r", {"Esc", "Enter"}},
      {"\x1b\x7f", {"Esc", "Backspace"}},
      {"\x1b\x03", {"Esc", "Ctrl+c"}},
      {"\x1b ", {"Esc", "Space"}},
      {"\x1b[", {"Esc", "["}},
      {"\x1bO", {"Esc", "O"}},
      {"\x1bP", {"Esc", "P"}},
      {"\x1b]", {"Esc", "]"}},
      {"\x1b]x", {"Esc", "]", "x"}},
      {"\x1b\x1b", {"Esc", "Esc"}},
      {"\x1b\x1b[", {"Esc", "Esc", "["}},
      // The keys the programs take: Alt+1 .. Alt+8 (F1 .. F8), CSI and SS3 sequences, Alt with
      // one of those.
      {"\x1b"
       "1",
       {"F1"}},
      {"\x1b"
       "8",
       {"F8"}},
      {"\x1b[A", {"Up"}},
      {"\x1bOP", {"F1"}},
      {"\x1b\x1b[A", {"Alt+Up"}},
  };
  for (const auto& k : cases) {
    std::vector<uint16_t> want;
    for (const char* name : k.keys) want.push_back(parse_key_name(name));
    EXPECT_EQ(hex(words_of(k.bytes)), hex(want)) << "bytes " << (k.bytes + 1);
  }
  EXPECT_EQ(hex(words_of("\x1b\xc3\xa9")), hex({parse_key_name("Esc"), 0x0082}));  // é
  // Read as they come: Esc, and 10 ms later (within the Esc's time) an x.
  KeyDecoder d;
  std::vector<Decoded> out;
  d.feed(reinterpret_cast<const unsigned char*>("\x1b"), 1, 0, out);
  EXPECT_TRUE(out.empty());
  d.feed(reinterpret_cast<const unsigned char*>("x"), 1, 10'000'000, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].word, parse_key_name("Esc"));
  EXPECT_EQ(out[1].word, parse_key_name("x"));
  EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, TheTerminalsAnswersAreReportsWithTheirBytes) {
  const char* cases[] = {"\x1bP1$r0;48:2::1:2:3m\x1b\\",
                         "\x1bP1+r524742=382F382F38\x1b\\",
                         "\x1bP0+r\x1b\\",
                         "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\",
                         "\x1b]4;1;rgb:cd/00/00\x07",
                         "\x1b[6;16;8t",
                         "\x1b[4;400;640t"};
  for (const char* c : cases) {
    std::string bytes = c;
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
      KeyDecoder d;
      std::vector<Decoded> out;
      auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
      d.feed(b, cut, 0, out);
      d.feed(b + cut, bytes.size() - cut, 1, out);
      d.feed(reinterpret_cast<const unsigned char*>("z"), 1, 2, out);
      ASSERT_EQ(out.size(), 2u) << (c + 1) << " cut after " << cut;
      EXPECT_EQ(out[0].kind, Decoded::REPORT) << (c + 1) << " cut after " << cut;
      EXPECT_EQ(out[0].report, bytes) << (c + 1) << " cut after " << cut;
      EXPECT_EQ(out[1].word, parse_key_name("z")) << (c + 1) << " cut after " << cut;
    }
  }
  // Longer than anything kept: skipped to its end, the key after it stays.
  std::string huge = "\x1b]4;1;" + std::string(1000, 'x') + "\x1b\\z";
  KeyDecoder d;
  std::vector<Decoded> out;
  for (size_t at = 0; at < huge.size(); at += 97)
    d.feed(reinterpret_cast<const unsigned char*>(huge.data()) + at,
           std::min<size_t>(97, huge.size() - at), 0, out);
  std::vector<uint16_t> words;
  for (const auto& e : out)
    if (e.kind == Decoded::KEY) words.push_back(e.word);
  EXPECT_EQ(hex(words), hex({parse_key_name("z")}));
}

TEST(KeyDecoder, LoneEscWaitsForFollowingBytes) {
  KeyDecoder d;
  std::vector<Decoded> out;
  const unsigned char esc = 0x1B;
  d.feed(&esc, 1, 1000, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.deadline(), 1000 + KeyDecoder::ESC_TIMEOUT);
  d.expire(1000 + KeyDecoder::ESC_TIMEOUT - 1, out);
  EXPECT_TRUE(out.empty());
  d.expire(1000 + KeyDecoder::ESC_TIMEOUT, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].word, 0x011B);
  EXPECT_FALSE(d.pending());

  // The rest of a sequence that comes in time makes it one key.
  out.clear();
  d.feed(&esc, 1, 0, out);
  const unsigned char rest[] = {'[', '1', ';', '5'};
  d.feed(rest, sizeof rest, 10'000'000, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.deadline(), 10'000'000 + KeyDecoder::SEQUENCE_TIMEOUT);
  const unsigned char last = 'A';
  d.feed(&last, 1, 20'000'000, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].word, parse_key_name("Ctrl+Up"));
}

TEST(KeyDecoder, AnySplitOfTheInputGivesTheSameKeys) {
  std::string stream;
  for (const auto& k : key_cases)
    if (std::string(k.bytes) != "\x1b") stream += k.bytes;
  stream +=
      "\x1b[?62;4c\x1b[200~x\xc3\xa9\x1bx\x1b"
      "9\x1b\r";
  stream += "\x1b]4;1;rgb:cd/00/00\x07\x1bP1$r0m\x1b\\\x1b[6;16;8t";
  std::vector<uint16_t> whole = words_of(stream);
  ASSERT_GT(whole.size(), 100u);
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    KeyDecoder d;
    std::vector<Decoded> out;
    auto* b = reinterpret_cast<const unsigned char*>(stream.data());
    d.feed(b, cut, 0, out);
    d.feed(b + cut, stream.size() - cut, 1, out);
    d.expire(1 + KeyDecoder::SEQUENCE_TIMEOUT, out);
    std::vector<uint16_t> words;
    for (const auto& e : out)
      if (e.kind == Decoded::KEY) words.push_back(e.word);
    ASSERT_EQ(hex(words), hex(whole)) << "cut after byte " << cut;
  }
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  const char* cases[] = {
      "\x1b[99~",                           // no such key
      "\x1b[I",                             // focus in
      "\x1b[200~",                          // bracketed paste marker
      "\x1b[<0;10;20M",                     // SGR mouse report
      "\x1b[1;5Y",                          // unknown final
      "\x1b[E",                             // keypad 5
      "\x1b[P",                             // the Linux console's Pause
      "\x1bO5E",                            // keypad 5 with Ctrl
      "\x1b[?1;2c",                         // device attributes (answered, not a key)
      "\x1b[=1;2;3x",                       // private sequence
      "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\",  // the terminal's answers
      "\x1b]4;255;rgb:eeee/eeee/eeee\x07",
      "\x1bP1$r0;48:2::1:2:3m\x1b\\",
      "\x1bP0+r\x1b\\",
      "\x1b[6;16;8t",
      "\xe2\x82",  // cut-off UTF-8
      "\xff",      // not UTF-8 at all
  };
  for (const char* c : cases) {
    std::string bytes = std::string(c);
    EXPECT_EQ(hex(words_of(bytes + "x")), hex({parse_key_name("x")})) << "sequence " << (c + 1);
  }
  // Longer than anything the decoder keeps: skipped to its final byte.
  std::string huge = "\x1b[" + std::string(1000, '1') + "~x";
  EXPECT_EQ(hex(words_of(huge)), hex({parse_key_name("x")}));
  KeyDecoder d;
  std::vector<Decoded> out;
  for (size_t at = 0; at < huge.size(); at += 100)
    d.feed(reinterpret_cast<const unsigned char*>(huge.data()) + at,
           std::min<size_t>(100, huge.size() - at), 0, out);
  std::vector<uint16_t> words;
  for (const auto& e : out)
    if (e.kind == Decoded::KEY) words.push_back(e.word);
  EXPECT_EQ(hex(words), hex({parse_key_name("x")})) << "read in pieces";
  // A sequence broken off by a control byte: the byte still counts.
  EXPECT_EQ(hex(words_of("\x1b[1;\x03")), hex({parse_key_name("Ctrl+c")}));
}

TEST(KeyDecoder, DeviceAttributesAnswerTellsAboutSixel) {
  const struct {
    const char* bytes;
    bool sixel;
  } cases[] = {{"\x1b[?62;4;22c", true}, {"\x1b[?1;2c", false}, {"\x1b[?64;1;2;4;6;9c", true}};
  for (const auto& k : cases) {
    auto* b = reinterpret_cast<const unsigned char*>(k.bytes);
    Decoded d = pc::term::decode_input(b, std::char_traits<char>::length(k.bytes), false);
    ASSERT_EQ(d.kind, Decoded::DEVICE_ATTRIBUTES) << k.bytes + 1;
    EXPECT_EQ((d.attributes >> 4) & 1, k.sixel ? 1u : 0u) << k.bytes + 1;
  }
}

TEST(KeyDecoder, EveryInputIsUsedUpWhenNoMoreBytesFollow) {
  // Whatever arrives, a final decode makes progress and stays inside the bytes.
  uint32_t state = 12345;
  for (int round = 0; round < 3000; ++round) {
    unsigned char bytes[12];
    size_t n = 1 + round % 12;
    for (size_t i = 0; i < n; ++i) {
      state = state * 1103515245u + 12345u;
      unsigned char pick = static_cast<unsigned char>(state >> 16);
      // Mostly the bytes of sequences, so that the long paths are taken.
      const char alphabet[] = "\x1b[O;0123456789~^$@ABCDPQRSZa?c\x7f\r\xc3\xa9";
      bytes[i] =
          (pick & 3) ? static_cast<unsigned char>(alphabet[pick % (sizeof alphabet - 1)]) : pick;
    }
    size_t at = 0;
    while (at < n) {
      Decoded d = pc::term::decode_input(bytes + at, n - at, true);
      ASSERT_NE(d.kind, Decoded::INCOMPLETE) << "round " << round;
      ASSERT_GT(d.length, 0u) << "round " << round;
      ASSERT_LE(d.length, n - at) << "round " << round;
      if (d.kind == Decoded::KEY) {
        ASSERT_NE(d.word, 0) << "round " << round;
      }
      at += d.length;
    }
  }
}

}  // namespace
