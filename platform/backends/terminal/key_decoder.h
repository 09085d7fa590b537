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
    REPORT,             // another answer of the terminal (a DCS or OSC string, CSI ... t):
                        // `report` holds its bytes (terminal_queries.h reads them)
  };
  Kind kind = INCOMPLETE;
  size_t length = 0;  // bytes used; 0 only for INCOMPLETE
  uint16_t word = 0;
  uint32_t attributes = 0;
  std::string report;
};

// Decodes the first key or sequence of `bytes`. With `final` no more bytes are coming (the
// terminal has been quiet for a while), so a prefix is decided as it stands: a lone Esc is the
// Esc key, a cut-off sequence is swallowed. Never returns INCOMPLETE when `final` is set and
// `size` > 0.
//
// An Esc followed by another key is the Esc key, and that key after it, unless the two form a
// key that the programs take: Alt+1 .. Alt+8 (F1 .. F8 in terminals that keep those), a CSI or
// SS3 sequence (ESC [, ESC O), or one with an Esc in front (ESC ESC [ ..., Alt with such a key).
// Keys typed ahead, or bunched by a slow link, therefore keep their meaning. A DCS or OSC string
// (ESC P, ESC ] and a digit) is one of the terminal's answers.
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
  // A sequence too long to keep is being skipped: a control sequence up to its final byte, a
  // string (DCS, OSC) up to its terminator.
  enum Skip { NOT_SKIPPING, SKIPPING_SEQUENCE, SKIPPING_STRING };
  Skip skipping_ = NOT_SKIPPING;
  bool skip_saw_esc_ = false;
};

}  // namespace pc::term
