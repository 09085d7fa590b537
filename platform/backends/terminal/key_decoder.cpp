// Terminal input to BIOS key words: the table of key sequences and the parser around it.
#include "key_decoder.h"

#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"

namespace pc::term {

namespace {

constexpr unsigned char ESC = 0x1B;

// A key is a named key of keyboard.h (stored as 0x100 + its number) or an ASCII character.
constexpr int named(Key k) { return 0x100 + static_cast<int>(k); }
constexpr int NO_KEY = -1;  // a sequence that is known but stands for no BIOS key

constexpr int S = MOD_SHIFT, C = MOD_CTRL;

// How a form may be written. The letter forms (CSI A, SS3 P ...) carry the number 1 when a
// modifier follows ("CSI 1;5A"); BARE forms may also come without any number.
enum : unsigned char { WITH_NUMBER = 0, BARE = 1 };

struct Form {
  char intro;  // '[' after ESC [, 'O' after ESC O, 'L' after the Linux console's ESC [ [
  int number;  // the number before the final byte
  char final;  // final byte; the rxvt finals ^ $ @ are looked up as '~'
  int key;     // named(Key), an ASCII character or NO_KEY
  int mods;    // modifiers the form itself stands for
  unsigned char how;
};

// Every key sequence the decoder knows. Modifiers written as a parameter ("CSI 1;2P",
// "CSI 15;5~", "ESC O 2 P") and the rxvt finals ^ (Ctrl), $ (Shift) and @ (Ctrl+Shift) are
// added to the form's own; an Esc in front adds Alt.
const Form forms[] = {
    // xterm, VTE, Konsole, kitty, WezTerm, foot, Alacritty, tmux: cursor keys, Home and End.
    {'[', 1, 'A', named(Key::Up), 0, BARE},
    {'[', 1, 'B', named(Key::Down), 0, BARE},
    {'[', 1, 'C', named(Key::Right), 0, BARE},
    {'[', 1, 'D', named(Key::Left), 0, BARE},
    {'[', 1, 'H', named(Key::Home), 0, BARE},
    {'[', 1, 'F', named(Key::End), 0, BARE},
    {'[', 1, 'E', NO_KEY, 0, BARE},           // keypad 5 without Num Lock
    {'[', 1, 'G', NO_KEY, 0, BARE},           // keypad 5 on the Linux console
    {'[', 1, 'Z', named(Key::Tab), S, BARE},  // Shift+Tab
    // xterm F1-F4 with modifiers. A bare CSI P is the Linux console's Pause key.
    {'[', 1, 'P', named(Key::F1), 0, WITH_NUMBER},
    {'[', 1, 'Q', named(Key::F2), 0, WITH_NUMBER},
    {'[', 1, 'R', named(Key::F3), 0, WITH_NUMBER},
    {'[', 1, 'S', named(Key::F4), 0, WITH_NUMBER},
    // rxvt: Shift+cursor keys.
    {'[', 1, 'a', named(Key::Up), S, BARE},
    {'[', 1, 'b', named(Key::Down), S, BARE},
    {'[', 1, 'c', named(Key::Right), S, BARE},
    {'[', 1, 'd', named(Key::Left), S, BARE},
    // SS3: application cursor keys, F1-F4 (xterm, VTE, tmux, screen), "ESC O 2 P" (old xterm
    // and Konsole), rxvt Ctrl+cursor keys, the keypad in application mode.
    {'O', 1, 'A', named(Key::Up), 0, BARE},
    {'O', 1, 'B', named(Key::Down), 0, BARE},
    {'O', 1, 'C', named(Key::Right), 0, BARE},
    {'O', 1, 'D', named(Key::Left), 0, BARE},
    {'O', 1, 'H', named(Key::Home), 0, BARE},
    {'O', 1, 'F', named(Key::End), 0, BARE},
    {'O', 1, 'E', NO_KEY, 0, BARE},
    {'O', 1, 'P', named(Key::F1), 0, BARE},
    {'O', 1, 'Q', named(Key::F2), 0, BARE},
    {'O', 1, 'R', named(Key::F3), 0, BARE},
    {'O', 1, 'S', named(Key::F4), 0, BARE},
    {'O', 1, 'a', named(Key::Up), C, BARE},
    {'O', 1, 'b', named(Key::Down), C, BARE},
    {'O', 1, 'c', named(Key::Right), C, BARE},
    {'O', 1, 'd', named(Key::Left), C, BARE},
    {'O', 1, 'M', named(Key::Enter), 0, BARE},
    {'O', 1, 'j', '*', 0, BARE},
    {'O', 1, 'k', '+', 0, BARE},
    {'O', 1, 'l', ',', 0, BARE},
    {'O', 1, 'm', '-', 0, BARE},
    {'O', 1, 'n', '.', 0, BARE},
    {'O', 1, 'o', '/', 0, BARE},
    {'O', 1, 'p', '0', 0, BARE},
    {'O', 1, 'q', '1', 0, BARE},
    {'O', 1, 'r', '2', 0, BARE},
    {'O', 1, 's', '3', 0, BARE},
    {'O', 1, 't', '4', 0, BARE},
    {'O', 1, 'u', '5', 0, BARE},
    {'O', 1, 'v', '6', 0, BARE},
    {'O', 1, 'w', '7', 0, BARE},
    {'O', 1, 'x', '8', 0, BARE},
    {'O', 1, 'y', '9', 0, BARE},
    {'O', 1, 'X', '=', 0, BARE},
    // The Linux console: F1-F5 as ESC [ [ A .. E.
    {'L', 1, 'A', named(Key::F1), 0, BARE},
    {'L', 1, 'B', named(Key::F2), 0, BARE},
    {'L', 1, 'C', named(Key::F3), 0, BARE},
    {'L', 1, 'D', named(Key::F4), 0, BARE},
    {'L', 1, 'E', named(Key::F5), 0, BARE},
    // VT220 numbers, CSI n ~: everyone's editing keys and F5-F12, rxvt's and the old xterm's
    // F1-F4, rxvt's Home and End (7, 8). The Linux console sends Shift+F1..F8 as F13..F20
    // (25 .. 34); rxvt numbers its Shift+F3..F10 the same way, so there they arrive as
    // Shift+F1..F8, and its Shift+F1, Shift+F2 as F11, F12.
    {'[', 1, '~', named(Key::Home), 0, WITH_NUMBER},
    {'[', 2, '~', named(Key::Ins), 0, WITH_NUMBER},
    {'[', 3, '~', named(Key::Del), 0, WITH_NUMBER},
    {'[', 4, '~', named(Key::End), 0, WITH_NUMBER},
    {'[', 5, '~', named(Key::PgUp), 0, WITH_NUMBER},
    {'[', 6, '~', named(Key::PgDn), 0, WITH_NUMBER},
    {'[', 7, '~', named(Key::Home), 0, WITH_NUMBER},
    {'[', 8, '~', named(Key::End), 0, WITH_NUMBER},
    {'[', 11, '~', named(Key::F1), 0, WITH_NUMBER},
    {'[', 12, '~', named(Key::F2), 0, WITH_NUMBER},
    {'[', 13, '~', named(Key::F3), 0, WITH_NUMBER},
    {'[', 14, '~', named(Key::F4), 0, WITH_NUMBER},
    {'[', 15, '~', named(Key::F5), 0, WITH_NUMBER},
    {'[', 17, '~', named(Key::F6), 0, WITH_NUMBER},
    {'[', 18, '~', named(Key::F7), 0, WITH_NUMBER},
    {'[', 19, '~', named(Key::F8), 0, WITH_NUMBER},
    {'[', 20, '~', named(Key::F9), 0, WITH_NUMBER},
    {'[', 21, '~', named(Key::F10), 0, WITH_NUMBER},
    {'[', 23, '~', named(Key::F11), 0, WITH_NUMBER},
    {'[', 24, '~', named(Key::F12), 0, WITH_NUMBER},
    {'[', 25, '~', named(Key::F1), S, WITH_NUMBER},
    {'[', 26, '~', named(Key::F2), S, WITH_NUMBER},
    {'[', 28, '~', named(Key::F3), S, WITH_NUMBER},
    {'[', 29, '~', named(Key::F4), S, WITH_NUMBER},
    {'[', 31, '~', named(Key::F5), S, WITH_NUMBER},
    {'[', 32, '~', named(Key::F6), S, WITH_NUMBER},
    {'[', 33, '~', named(Key::F7), S, WITH_NUMBER},
    {'[', 34, '~', named(Key::F8), S, WITH_NUMBER},
};

// What the parser found before it is turned into a word.
struct Parsed {
  Decoded::Kind kind = Decoded::INCOMPLETE;
  size_t length = 0;
  int key = NO_KEY;
  int mods = 0;
  uint32_t attributes = 0;
};

Parsed incomplete() { return {}; }
Parsed ignored(size_t length) { return {Decoded::IGNORED, length, NO_KEY, 0, 0}; }
Parsed key(size_t length, int k, int mods) { return {Decoded::KEY, length, k, mods, 0}; }
Parsed report(size_t length) { return {Decoded::REPORT, length, NO_KEY, 0, 0}; }
// The Esc key alone: the byte after it is a key of its own.
Parsed esc_alone() { return key(1, named(Key::Esc), 0); }

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta); Meta counts as Alt.
int modifier_bits(int parameter) {
  if (parameter < 2) return 0;
  int bits = parameter - 1, mods = 0;
  if (bits & 1) mods |= MOD_SHIFT;
  if (bits & (2 | 8)) mods |= MOD_ALT;
  if (bits & 4) mods |= MOD_CTRL;
  return mods;
}

Parsed lookup(char intro, int number, bool bare, char final, int mods, size_t length) {
  for (const Form& f : forms) {
    if (f.intro != intro || f.final != final) continue;
    if (bare ? !(f.how & BARE) : f.number != number) continue;
    if (f.key == NO_KEY) return ignored(length);
    return key(length, f.key, f.mods | mods);
  }
  return ignored(length);
}

// A key typed as a character code (CSI u, CSI 27;m;c ~) or a byte.
Parsed character(size_t length, int code, int mods) {
  switch (code) {
    case 0x0D: return key(length, named(Key::Enter), mods);
    case 0x09: return key(length, named(Key::Tab), mods);
    case 0x1B: return key(length, named(Key::Esc), mods);
    case 0x08:
    case 0x7F: return key(length, named(Key::Backspace), mods);
    case 0x20: return key(length, named(Key::Space), mods);
    default: break;
  }
  if (code > 0x20 && code < 0x7F) return key(length, code, mods);
  return ignored(length);
}

// One control byte typed alone: Ctrl and a letter or sign.
Parsed control_byte(unsigned char c) {
  switch (c) {
    case 0x00: return key(1, '2', MOD_CTRL);
    case 0x08:
    case 0x09:
    case 0x0D:
    case 0x7F: return character(1, c, 0);
    case 0x0A: return key(1, named(Key::Enter), MOD_CTRL);
    case 0x1C: return key(1, '\\', MOD_CTRL);
    case 0x1D: return key(1, ']', MOD_CTRL);
    case 0x1E: return key(1, '6', MOD_CTRL);
    case 0x1F: return key(1, '-', MOD_CTRL);
    default: break;
  }
  if (c >= 0x01 && c <= 0x1A) return key(1, 'a' + c - 1, MOD_CTRL);
  return ignored(1);
}

// A UTF-8 character: the CP437 character it shows, typed with scan code 0 as DOS keyboard
// drivers deliver characters that have no key of their own.
Parsed utf8(const unsigned char* b, size_t n, bool final) {
  unsigned char lead = b[0];
  size_t need = lead >= 0xC2 && lead <= 0xDF   ? 2
                : lead >= 0xE0 && lead <= 0xEF ? 3
                : lead >= 0xF0 && lead <= 0xF4 ? 4
                                               : 0;
  if (need == 0) return ignored(1);
  char32_t cp = lead & (0x3F >> (need - 1));
  for (size_t i = 1; i < need; ++i) {
    if (i >= n) return final ? ignored(n) : incomplete();
    if ((b[i] & 0xC0) != 0x80) return ignored(i);
    cp = (cp << 6) | (b[i] & 0x3F);
  }
  if (unsigned char c = cp437_from_unicode(cp)) return {Decoded::KEY, need, 0x10000 | c, 0, 0};
  return ignored(need);
}

constexpr int MAX_PARAMS = 8;
constexpr int MAX_NUMBER = 100000;

// ESC [ ...: the control sequence grammar (private marker, parameters, intermediates, final
// byte), then the key it stands for.
Parsed csi(const unsigned char* b, size_t n, bool final) {
  size_t i = 2;
  if (i < n && b[i] == '[') {  // Linux console F1-F5
    if (n < 4) return final ? ignored(n) : incomplete();
    if (b[3] < 0x40 || b[3] > 0x7E) return ignored(3);
    return lookup('L', 1, true, static_cast<char>(b[3]), 0, 4);
  }
  unsigned char marker = 0;
  if (i < n && b[i] >= '<' && b[i] <= '?') marker = b[i++];
  int params[MAX_PARAMS] = {};
  int count = 0;
  for (; i < n && b[i] >= 0x30 && b[i] <= 0x3F; ++i) {
    if (count == 0) count = 1;
    unsigned char c = b[i];
    if (c >= '0' && c <= '9') {
      if (count <= MAX_PARAMS && params[count - 1] < MAX_NUMBER)
        params[count - 1] = params[count - 1] * 10 + (c - '0');
    } else if (c == ';') {
      ++count;
    } else if (c == ':') {
      // A sub-parameter (kitty): skip it up to the next ';'.
      while (i + 1 < n && b[i + 1] >= 0x30 && b[i + 1] <= 0x3F && b[i + 1] != ';') ++i;
    }
  }
  if (count > MAX_PARAMS) count = MAX_PARAMS;
  bool intermediates = false;
  char final_byte = 0;
  for (; i < n && b[i] >= 0x20 && b[i] <= 0x2F; ++i) {
    // rxvt ends Shift+key with '$', which the grammar counts as an intermediate byte.
    if (b[i] == '$' && !marker && !intermediates) {
      final_byte = '$';
      break;
    }
    intermediates = true;
  }
  if (!final_byte) {
    if (i >= n) return final ? ignored(n) : incomplete();
    if (b[i] < 0x40 || b[i] > 0x7E) return ignored(i);  // broken off: the odd byte comes next
    final_byte = static_cast<char>(b[i]);
  }
  size_t length = i + 1;
  if (marker == '?' && final_byte == 'c') {
    uint32_t attributes = 0;
    for (int k = 0; k < count; ++k)
      if (params[k] >= 0 && params[k] < 32) attributes |= 1u << params[k];
    return {Decoded::DEVICE_ATTRIBUTES, length, NO_KEY, 0, attributes};
  }
  if (marker || intermediates) return ignored(length);
  if (final_byte == 't') return report(length);  // the window and cell sizes in pixels
  int number = count >= 1 ? params[0] : 0;
  int mods = count >= 2 ? modifier_bits(params[1]) : 0;
  switch (final_byte) {
    case 'u':  // kitty, foot, WezTerm: CSI code ; modifiers u
      return character(length, number, mods);
    case '~':
      if (number == 27 && count >= 3) return character(length, params[2], mods);  // xterm
      return lookup('[', number, false, '~', mods, length);
    case '^': return lookup('[', number, false, '~', mods | MOD_CTRL, length);
    case '$': return lookup('[', number, false, '~', mods | MOD_SHIFT, length);
    case '@': return lookup('[', number, false, '~', mods | MOD_CTRL | MOD_SHIFT, length);
    default: break;
  }
  if (count == 0) return lookup('[', 1, true, final_byte, 0, length);
  return lookup('[', number == 0 ? 1 : number, false, final_byte, mods, length);
}

// ESC O ...: optional parameters, then the final byte.
Parsed ss3(const unsigned char* b, size_t n, bool final) {
  size_t i = 2;
  if (i >= n) return final ? esc_alone() : incomplete();
  int params[2] = {0, 0};
  int count = 0;
  for (; i < n && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';'); ++i) {
    if (count == 0) count = 1;
    if (b[i] == ';') {
      if (count < 2) ++count;
    } else if (params[count - 1] < MAX_NUMBER) {
      params[count - 1] = params[count - 1] * 10 + (b[i] - '0');
    }
  }
  if (i >= n) return final ? ignored(n) : incomplete();
  if (b[i] < 0x40 || b[i] > 0x7E) {
    if (count == 0) return esc_alone();  // Esc, O, then a control byte
    return ignored(i);
  }
  auto final_byte = static_cast<char>(b[i]);
  if (count == 0) return lookup('O', 1, true, final_byte, 0, i + 1);
  int mods = modifier_bits(count == 1 ? params[0] : params[1]);
  return lookup('O', 1, true, final_byte, mods, i + 1);
}

// ESC P (DCS) or ESC ] (OSC): one of the terminal's answers when a digit follows (for a DCS
// also '>', '=', '!', '+' or '$'), up to ST (ESC \) or, for an OSC, BEL. Otherwise the Esc key.
Parsed terminal_string(const unsigned char* b, size_t n, bool final) {
  if (n == 2) return final ? esc_alone() : incomplete();
  bool osc = b[1] == ']';
  unsigned char c = b[2];
  bool answer = (c >= '0' && c <= '9') ||
                (!osc && (c == '>' || c == '=' || c == '!' || c == '+' || c == '$'));
  if (!answer) return esc_alone();
  for (size_t i = 3; i < n; ++i) {
    if (osc && b[i] == 0x07) return report(i + 1);
    if (b[i] == 0x18 || b[i] == 0x1A) return ignored(i + 1);  // CAN, SUB: cancelled
    if (b[i] == ESC) {
      if (i + 1 >= n) break;
      if (b[i + 1] == '\\') return report(i + 2);
      return ignored(i);  // broken off: the Esc starts something new
    }
  }
  return final ? ignored(n) : incomplete();
}

Parsed parse(const unsigned char* b, size_t n, bool final);

// ESC and what follows it.
Parsed escape(const unsigned char* b, size_t n, bool final) {
  if (n == 1) return final ? esc_alone() : incomplete();
  unsigned char c = b[1];
  if (c == '[') {
    if (n == 2) return final ? esc_alone() : incomplete();
    return csi(b, n, final);
  }
  if (c == 'O') return ss3(b, n, final);
  if (c == 'P' || c == ']') return terminal_string(b, n, final);
  if (c == ESC) {
    // Alt with a key that itself starts with ESC (rxvt, and xterm with metaSendsEscape), or
    // Esc pressed twice.
    if (n == 2) return final ? esc_alone() : incomplete();
    if (b[2] != '[' && b[2] != 'O') return esc_alone();
    Parsed inner = parse(b + 1, n - 1, final);
    if (inner.kind == Decoded::INCOMPLETE) return inner;
    if (inner.kind == Decoded::KEY && inner.length == 1) return esc_alone();  // Esc, Esc, [
    if (inner.kind != Decoded::KEY)
      return {inner.kind, inner.length + 1, NO_KEY, 0, inner.attributes};
    return key(inner.length + 1, inner.key, inner.mods | MOD_ALT);
  }
  // Alt+1 .. Alt+8 stand for F1 .. F8; any other key after an Esc is a key of its own.
  if (c >= '1' && c <= '8') return key(2, c, MOD_ALT);
  return esc_alone();
}

Parsed parse(const unsigned char* b, size_t n, bool final) {
  if (n == 0) return incomplete();
  unsigned char c = b[0];
  if (c == ESC) return escape(b, n, final);
  if (c < 0x20 || c == 0x7F) return control_byte(c);
  if (c < 0x80) return character(1, c, 0);
  return utf8(b, n, final);
}

uint16_t word_of(int k, int mods) {
  if (k & 0x10000) return static_cast<uint16_t>(k & 0xFF);  // a CP437 character alone
  if (k >= 0x100) return key_word(static_cast<Key>(k - 0x100), mods);
  // Alt+1 .. Alt+8 stand in for F1 .. F8 in terminals that keep those keys for themselves.
  if ((mods & MOD_ALT) && k >= '1' && k <= '8')
    return key_word(static_cast<Key>(static_cast<int>(Key::F1) + (k - '1')), mods & ~MOD_ALT);
  return char_key_word(static_cast<unsigned char>(k), mods);
}

}  // namespace

Decoded decode_input(const unsigned char* bytes, size_t size, bool final) {
  Parsed p = parse(bytes, size, final);
  Decoded d;
  d.kind = p.kind;
  d.length = p.length;
  d.attributes = p.attributes;
  if (p.kind == Decoded::REPORT) d.report.assign(reinterpret_cast<const char*>(bytes), p.length);
  if (p.kind == Decoded::KEY) {
    d.word = word_of(p.key, p.mods);
    if (d.word == 0) d.kind = Decoded::IGNORED;
  }
  return d;
}

void KeyDecoder::feed(const unsigned char* data, size_t size, nanos now,
                      std::vector<Decoded>& out) {
  size_t i = 0;
  if (skipping_ == SKIPPING_SEQUENCE) {
    for (; i < size; ++i) {
      if (data[i] >= 0x40 && data[i] <= 0x7E) {
        skipping_ = NOT_SKIPPING;
        ++i;
        break;
      }
    }
  } else if (skipping_ == SKIPPING_STRING) {
    for (; i < size; ++i) {
      unsigned char c = data[i];
      if (c == 0x07 || (skip_saw_esc_ && c == '\\')) {
        skipping_ = NOT_SKIPPING;
        ++i;
        break;
      }
      skip_saw_esc_ = c == ESC;
    }
  }
  if (i >= size) return;
  pending_.append(reinterpret_cast<const char*>(data + i), size - i);
  last_byte_ = now;
  decode(false, out);
}

void KeyDecoder::expire(nanos now, std::vector<Decoded>& out) {
  if (!pending_.empty() && now >= deadline()) decode(true, out);
}

nanos KeyDecoder::deadline() const {
  if (pending_.empty()) return -1;
  bool short_escape = static_cast<unsigned char>(pending_[0]) == ESC && pending_.size() <= 2;
  return last_byte_ + (short_escape ? ESC_TIMEOUT : SEQUENCE_TIMEOUT);
}

void KeyDecoder::decode(bool final, std::vector<Decoded>& out) {
  // Longer than any key or answer: a control sequence that is skipped to its end.
  constexpr size_t MAX_PENDING = 256;
  size_t start = 0;
  while (start < pending_.size()) {
    auto* b = reinterpret_cast<const unsigned char*>(pending_.data()) + start;
    Decoded d = decode_input(b, pending_.size() - start, final);
    if (d.kind == Decoded::INCOMPLETE) {
      if (pending_.size() - start > MAX_PENDING) {
        bool string = pending_[start + 1] == 'P' || pending_[start + 1] == ']';
        skipping_ = string ? SKIPPING_STRING : SKIPPING_SEQUENCE;
        skip_saw_esc_ = static_cast<unsigned char>(pending_.back()) == ESC;
        out.push_back({Decoded::IGNORED, pending_.size() - start, 0, 0, {}});
        start = pending_.size();
      }
      break;
    }
    out.push_back(d);
    start += d.length;
  }
  pending_.erase(0, start);
}

}  // namespace pc::term
