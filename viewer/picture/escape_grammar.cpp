// The ANSI escape grammar shared by the decoder and the paced replay.
#include "escape_grammar.h"

#include <array>

namespace {

// What a byte of a sequence is: one test per byte instead of five.
enum ByteKind : unsigned char { PARAMETER_TEXT_BYTE, LETTER, SEPARATOR };
constexpr std::array<ByteKind, 256> KIND = [] {
  std::array<ByteKind, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = t[c - 'A' + 'a'] = LETTER;
  t[';'] = SEPARATOR;
  return t;
}();

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to text colours.
constexpr unsigned char ansi_to_text[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

int16_t ansi_atoi(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Unsigned arithmetic wraps like the 32-bit long of the DOS library; only the low 16 bits
  // are kept in the end, and those are the same either way.
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

void begin_escape(EscapeCollector& col, EscapeSequence& seq) {
  seq.curval = 0;
  seq.letter = 0;
  col.spos = 0;
  col.bracket_dropped = false;
}

bool collect_escape(EscapeCollector& col, EscapeSequence& seq, unsigned char c) {
  auto store = [&] {
    col.string[col.spos] = '\0';
    if (seq.curval < ESCAPE_PARAMETERS) seq.values[seq.curval++] = ansi_atoi(col.string);
    col.spos = 0;
  };
  if (!col.bracket_dropped) {
    col.bracket_dropped = true;  // the '['
    return false;
  }
  switch (KIND[c]) {
    case LETTER:
      seq.letter = c;
      if (col.spos > 0) store();
      return true;
    case SEPARATOR: store(); break;
    case PARAMETER_TEXT_BYTE:
      if (col.spos < PARAMETER_TEXT - 1) col.string[col.spos++] = static_cast<char>(c);
      break;
  }
  return false;
}

void read_escape_sequence(FILE* fp, EscapeSequence& seq) {
  EscapeCollector col;
  begin_escape(col, seq);
  for (;;) {
    int c = std::fgetc(fp);
    if (c == EOF) return;  // cut off: the sequence does nothing
    if (collect_escape(col, seq, static_cast<unsigned char>(c))) return;
  }
}

void apply_attributes(const EscapeSequence& seq, AnsiPen& pen) {
  for (int i = 0; i < seq.curval; ++i) {
    int v = seq.values[i];
    if (v == 0) {
      pen.BoldFlag = 0;
      pen.current_attribute = 0x07;
    } else if (v == 1) {
      pen.BoldFlag = 1;
      pen.current_attribute |= 0x08;
    } else if (v >= 30 && v <= 37) {
      unsigned char fg = ansi_to_text[v - 30] + (pen.BoldFlag ? 8 : 0);
      pen.current_attribute = static_cast<unsigned char>((pen.current_attribute & 0xF0) | fg);
    } else if (v >= 40 && v <= 47) {
      unsigned char bg = ansi_to_text[v - 40];
      unsigned char keep = pen.blink_attribute ? 0x8F : 0x0F;
      pen.current_attribute =
          static_cast<unsigned char>((pen.current_attribute & keep) | (bg << 4));
    } else if (pen.blink_attribute && v == 5) {
      pen.current_attribute |= 0x80;
    } else if (pen.blink_attribute && v == 25) {
      pen.current_attribute &= 0x7F;
    }
  }
}

bool move_cursor(const EscapeSequence& seq, AnsiCursor& cur, int last_row, int last_column) {
  switch (seq.letter) {
    case 'A': cur.y -= escape_count(seq); break;
    case 'C': cur.x += escape_count(seq); break;
    case 'D': cur.x -= escape_count(seq); break;
    case 'H':
    case 'f':
      if (seq.curval == 0) {
        cur.x = cur.y = 1;
      } else {
        cur.y = seq.values[0];
        cur.x = seq.curval >= 2 ? seq.values[1] : 1;
      }
      break;
    case 's':
      cur.saved_x = cur.x;
      cur.saved_y = cur.y;
      break;
    case 'u':
      cur.x = cur.saved_x;
      cur.y = cur.saved_y;
      break;
    default: return false;
  }
  bound_cursor(cur, last_row, last_column);
  return true;
}
