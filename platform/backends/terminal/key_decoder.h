// Terminal input to BIOS key words.
//
// One table of the byte sequences that xterm, VTE, Konsole, kitty, WezTerm, foot, Alacritty,
// rxvt, tmux, screen and the Linux console send for the keys of a PC keyboard, whatever TERM
// says. `decode_input` is a pure function of the bytes read so far; `KeyDecoder` keeps the bytes
// of an unfinished sequence between reads and decides it when no more bytes follow in time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/clock.h"

namespace pc::term {

struct Decoded {
  enum Kind {
    INCOMPLETE,         // the bytes may be the start of a longer sequence: read more first
    KEY,                // `word` is a BIOS key word
    IGNORED,            // a sequence or byte that is no key: swallowed whole
    DEVICE_ATTRIBUTES,  // the terminal's answer to "CSI c"; `attributes` has bit n set for
                        // each reported parameter n < 32 (4 = sixel graphics)
  };
  Kind kind = INCOMPLETE;
  size_t length = 0;  // bytes used; 0 only for INCOMPLETE
  uint16_t word = 0;
  uint32_t attributes = 0;
};

// Decodes the first key or sequence of `bytes`. With `final` no more bytes are coming (the
// terminal has been quiet for a while), so a prefix is decided as it stands: a lone Esc is the
// Esc key, Esc and '[' is Alt+[, a cut-off sequence is swallowed. Never returns INCOMPLETE when
// `final` is set and `size` > 0.
Decoded decode_input(const unsigned char* bytes, size_t size, bool final);

// Decodes a stream of reads.
class KeyDecoder {
 public:
  // A lone Esc waits this long for a following byte before it counts as the Esc key.
  static constexpr nanos ESC_TIMEOUT = 40'000'000;
  // A longer unfinished sequence waits this long for its end (a slow link may split it).
  static constexpr nanos SEQUENCE_TIMEOUT = 400'000'000;

  // Adds `size` bytes read at time `now` and appends what they complete to `out`.
  void feed(const unsigned char* data, size_t size, nanos now, std::vector<Decoded>& out);
  // Decides the unfinished bytes when their time has run out at `now`.
  void expire(nanos now, std::vector<Decoded>& out);
  // When the unfinished bytes run out of time; -1 when there are none.
  nanos deadline() const;
  bool pending() const { return !pending_.empty(); }

 private:
  void decode(bool final, std::vector<Decoded>& out);

  std::string pending_;
  nanos last_byte_ = 0;
  // A control sequence too long to keep is being skipped up to its final byte.
  bool skipping_ = false;
};

}  // namespace pc::term
