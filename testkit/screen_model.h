// A small terminal for the tests: it runs the output of the renderer and records the screen
// that results, and it refuses anything the renderer must never send (a control character
// outside a known sequence, an unknown sequence, a C1 character). It keeps a palette of 16
// colours that OSC 4 and the Linux console's ESC ] P set and OSC 104 and ESC ] R give back, the
// DEC special graphics set (ESC ( 0, shown as the Unicode glyphs), and counts the questions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace termtest {

// A colour as the SGR set it.
struct Colour {
  enum Kind { DEFAULT, RGB, INDEX256, ANSI16 } kind = DEFAULT;
  uint32_t value = 0;  // RGB: r << 16 | g << 8 | b
  bool operator==(const Colour&) const = default;
};

// The 16 colours a terminal starts with (xterm's), as the model's palette holds them.
inline uint32_t default_palette(int n) {
  static const uint32_t xterm[16] = {0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd,
                                     0x00cdcd, 0xe5e5e5, 0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00,
                                     0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff};
  return xterm[n & 15];
}

struct ModelCell {
  char32_t glyph = ' ';
  Colour fg, bg;
  bool blink = false;
};

class ScreenModel {
 public:
  ScreenModel(int cols, int rows)
      : cols_(cols), rows_(rows), cells_(static_cast<size_t>(cols) * rows) {}

  // Runs `bytes`; returns false and says why in error() at the first thing it refuses.
  bool run(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B) {
        if (!escape(bytes, i)) return false;
      } else if (line_ends_ && c == '\r') {
        x_ = 0;
        ++i;
      } else if (line_ends_ && c == '\n') {
        if (y_ < rows_ - 1) ++y_;
        ++i;
      } else if (c == 0x18) {  // CAN: ends an unfinished sequence; nothing to do here
        ++i;
      } else if (c < 0x20 || c == 0x7F) {
        return fail("control byte " + std::to_string(c) + " at " + std::to_string(i));
      } else {
        char32_t cp = 0;
        size_t len = 0;
        if (!utf8(bytes, i, cp, len)) {
          // A character cut short by dropped output, then CAN: shown as nothing here.
          size_t cancel = bytes.find('\x18', i);
          if (cancel != std::string::npos && cancel - i < 4) {
            i = cancel;
            continue;
          }
          return fail("bad UTF-8 at " + std::to_string(i));
        }
        if (cp >= 0x80 && cp < 0xA0) return fail("C1 character at " + std::to_string(i));
        if (cp >= 0x80) non_ascii_ += static_cast<int>(len);
        if (graphics_ && cp >= 0x5F && cp <= 0x7E) cp = dec_graphics(static_cast<char>(cp));
        if (!put(cp)) return false;
        ++glyphs_written_;
        i += len;
      }
    }
    return true;
  }

  const ModelCell& at(int x, int y) const { return cells_[static_cast<size_t>(y) * cols_ + x]; }
  std::string row_text(int y) const {
    std::string s;
    for (int x = 0; x < cols_; ++x) append(s, at(x, y).glyph);
    return s;
  }
  const std::string& error() const { return error_; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_x() const { return x_; }
  int cursor_y() const { return y_; }
  bool in_sync() const { return sync_; }
  bool alternate() const { return alternate_; }
  bool autowrap() const { return autowrap_; }
  int sixel_images() const { return sixels_; }
  int sync_updates() const { return sync_updates_; }
  // How many times SGR 5 (blink) was sent.
  int blink_codes() const { return blink_codes_; }
  int glyphs_written() const { return glyphs_written_; }
  // The sixel image drawn last: its size by its raster attributes ("Pan;Pad;Ph;Pv), and the
  // cell it was drawn at; whether sixel display mode (no scrolling) was on for it and is now.
  int sixel_width() const { return sixel_width_; }
  int sixel_height() const { return sixel_height_; }
  int sixel_x() const { return sixel_x_; }
  int sixel_y() const { return sixel_y_; }
  bool sixel_no_scrolling() const { return sixel_no_scrolling_; }
  bool display_mode() const { return display_mode_; }
  // The palette as OSC 4 or ESC ] P left it, as 0xRRGGBB; which entries were set since the
  // start or the last reset; how many resets (OSC 104, ESC ] R) came.
  uint32_t palette(int n) const { return palette_[n & 15]; }
  bool palette_set(int n) const { return palette_changed_[n & 15]; }
  int palette_resets() const { return palette_resets_; }
  int palette_sets() const { return palette_sets_; }
  // The RGB a cell's colour shows: 24-bit as it is, 0-15 through the palette, 16-255 as
  // xterm's; -1 for the terminal's default.
  long shown_rgb(const Colour& c) const {
    if (c.kind == Colour::RGB) return c.value;
    if (c.kind == Colour::ANSI16 || (c.kind == Colour::INDEX256 && c.value < 16))
      return palette_[c.value & 15];
    if (c.kind == Colour::INDEX256) {
      static const int cube[6] = {0, 95, 135, 175, 215, 255};
      if (c.value >= 232) {
        uint32_t v = 8 + 10 * (c.value - 232);
        return v << 16 | v << 8 | v;
      }
      uint32_t i = c.value - 16;
      return static_cast<uint32_t>(cube[i / 36]) << 16 | cube[i / 6 % 6] << 8 | cube[i % 6];
    }
    return -1;
  }
  // Questions seen: the DCS ones (XTGETTCAP, DECRQSS), OSC 4 ones, and CSI t / CSI c.
  const std::vector<std::string>& questions() const { return questions_; }
  bool graphics_set() const { return graphics_; }
  // Bytes of 0x80 and above that came as glyphs (UTF-8).
  int non_ascii_bytes() const { return non_ascii_; }
  // Lets CR and LF through, as on the normal screen after the program.
  void allow_line_ends() { line_ends_ = true; }

  static void append(std::string& s, char32_t cp) {
    if (cp < 0x80) {
      s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

 private:
  bool fail(const std::string& why) {
    error_ = why;
    return false;
  }

  static bool utf8(const std::string& b, size_t i, char32_t& cp, size_t& len) {
    auto c = static_cast<unsigned char>(b[i]);
    if (c < 0x80) {
      cp = c;
      len = 1;
      return true;
    }
    len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > b.size()) return false;
    cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      auto d = static_cast<unsigned char>(b[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    return true;
  }

  bool put(char32_t cp) {
    if (x_ < 0 || y_ < 0 || x_ >= cols_ || y_ >= rows_) return fail("glyph outside the screen");
    ModelCell& cell = cells_[static_cast<size_t>(y_) * cols_ + x_];
    cell.glyph = cp;
    cell.fg = fg_;
    cell.bg = bg_;
    cell.blink = blink_;
    if (x_ < cols_ - 1) ++x_;  // autowrap off: the last column keeps the cursor
    return true;
  }

  static char32_t dec_graphics(char c) {
    static const char32_t set[32] = {
        ' ',    0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
        0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
        0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};
    return set[c - 0x5F];
  }

  static uint32_t hex_colour(const std::string& s, size_t at, size_t digits_each) {
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) {
      uint32_t c =
          static_cast<uint32_t>(std::stoul(s.substr(at + k * (digits_each + 1), 2), nullptr, 16));
      v = v << 8 | c;
    }
    return v;
  }

  // OSC ... ST or BEL: the palette (4, 104) only.
  bool osc(const std::string& b, size_t& i) {
    size_t end = i + 2;
    while (end < b.size() && b[end] != '\x07' && b[end] != '\x1b' && b[end] != '\x18') ++end;
    if (end < b.size() && b[end] == '\x18') {
      i = end + 1;
      return true;
    }
    if (end >= b.size()) return fail("unterminated OSC");
    std::string body = b.substr(i + 2, end - i - 2);
    i = end + (b[end] == '\x07' ? 1 : 2);
    if (b[end] == '\x1b' && (end + 1 >= b.size() || b[end + 1] != '\\'))
      return fail("OSC not ended by ST");
    if (body == "104") {
      reset_palette();
      return true;
    }
    if (body.rfind("4;", 0) != 0) return fail("unknown OSC " + body);
    // 4;n;colour[;n;colour...]
    size_t p = 2;
    while (p < body.size()) {
      size_t semi = body.find(';', p);
      if (semi == std::string::npos) return fail("bad OSC 4 " + body);
      int n = std::atoi(body.substr(p, semi - p).c_str());
      size_t next = body.find(';', semi + 1);
      std::string colour =
          body.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
      if (colour == "?") {
        questions_.push_back("OSC 4;" + std::to_string(n) + ";?");
      } else if (colour.size() == 12 && colour.rfind("rgb:", 0) == 0 && n >= 0 && n < 256) {
        if (n < 16) {
          palette_[n] = hex_colour(colour, 4, 2);
          palette_changed_[n] = true;
          ++palette_sets_;
        }
      } else {
        return fail("bad OSC 4 colour " + colour);
      }
      p = next == std::string::npos ? body.size() : next + 1;
    }
    return true;
  }

  void reset_palette() {
    for (int n = 0; n < 16; ++n) {
      palette_[n] = default_palette(n);
      palette_changed_[n] = false;
    }
    ++palette_resets_;
  }

  bool escape(const std::string& b, size_t& i) {
    if (i + 1 >= b.size()) return fail("lone ESC at the end");
    char kind = b[i + 1];
    if (kind == '\x18') {  // an escape cut short
      i += 2;
      return true;
    }
    if (kind == 'P') {  // DCS ... ESC \ : sixel images and the questions
      size_t end = b.find("\x1b\\", i + 2);
      size_t cancel = b.find('\x18', i + 2);
      if (cancel != std::string::npos && (end == std::string::npos || cancel < end)) {
        i = cancel + 1;  // CAN: the string was cut short (output dropped on a slow link)
        return true;
      }
      if (end == std::string::npos) return fail("unterminated DCS");
      std::string body = b.substr(i + 2, end - i - 2);
      i = end + 2;
      if (body.rfind("+q", 0) == 0 || body.rfind("$q", 0) == 0) {
        questions_.push_back("DCS " + body);
        return true;
      }
      size_t q = body.find('q');
      if (body.empty() || q == std::string::npos) return fail("DCS that is no sixel image");
      for (char c : body)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
          return fail("control byte inside the sixel image");
      ++sixels_;
      sixel_width_ = sixel_height_ = 0;
      if (q + 1 < body.size() && body[q + 1] == '"') {
        int pan = 0, pad = 0, w = 0, h = 0;
        if (std::sscanf(body.c_str() + q + 2, "%d;%d;%d;%d", &pan, &pad, &w, &h) == 4) {
          sixel_width_ = w;
          sixel_height_ = h;
        }
      }
      sixel_x_ = x_;
      sixel_y_ = y_;
      sixel_no_scrolling_ = display_mode_;
      return true;
    }
    if (kind == ']') {
      if (i + 2 < b.size() && b[i + 2] == 'P') {  // the Linux console: ESC ] P n RR GG BB
        if (i + 10 > b.size()) return fail("short ESC ] P");
        int n = static_cast<int>(std::stoul(b.substr(i + 3, 1), nullptr, 16));
        palette_[n] = static_cast<uint32_t>(std::stoul(b.substr(i + 4, 6), nullptr, 16));
        palette_changed_[n] = true;
        ++palette_sets_;
        i += 10;
        return true;
      }
      if (i + 2 < b.size() && b[i + 2] == 'R') {
        reset_palette();
        i += 3;
        return true;
      }
      return osc(b, i);
    }
    if (kind == '(') {
      if (i + 2 >= b.size() || (b[i + 2] != '0' && b[i + 2] != 'B'))
        return fail("unknown charset designation");
      graphics_ = b[i + 2] == '0';
      i += 3;
      return true;
    }
    if (kind != '[') return fail(std::string("unknown escape ESC ") + kind);
    size_t j = i + 2;
    bool priv = j < b.size() && b[j] == '?';
    if (priv) ++j;
    std::vector<int> params;
    int value = -1;
    for (; j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';' || b[j] == 0x18); ++j) {
      if (b[j] == 0x18) {  // CAN: the sequence was cut short
        i = j + 1;
        return true;
      }
      if (b[j] == ';') {
        params.push_back(value);
        value = -1;
      } else {
        value = (value < 0 ? 0 : value * 10) + (b[j] - '0');
      }
    }
    params.push_back(value);
    if (j >= b.size()) return fail("unterminated CSI");
    char final = b[j];
    i = j + 1;
    auto p = [&](size_t k, int def) {
      return k < params.size() && params[k] >= 0 ? params[k] : def;
    };
    if (priv) {
      bool on = final == 'h';
      if (final != 'h' && final != 'l') return fail("unknown private sequence");
      switch (p(0, -1)) {
        case 25: cursor_visible_ = on; return true;
        case 7: autowrap_ = on; return true;
        case 1049: alternate_ = on; return true;
        case 2026:
          if (on) ++sync_updates_;
          sync_ = on;
          return true;
        case 80: display_mode_ = on; return true;
        default: return fail("unknown private mode " + std::to_string(p(0, -1)));
      }
    }
    switch (final) {
      case 'H':
        y_ = p(0, 1) - 1;
        x_ = p(1, 1) - 1;
        return true;
      case 'C': x_ = std::min(cols_ - 1, x_ + p(0, 1)); return true;
      case 'J':
        if (p(0, 0) != 2) return fail("only ED 2 is expected");
        for (ModelCell& c : cells_) c = ModelCell{' ', fg_, bg_, false};
        return true;
      case 'm': return sgr(params);
      case 'c':  // the device attribute question
        questions_.push_back("CSI c");
        return true;
      case 't':
        if (p(0, 0) != 14 && p(0, 0) != 16) return fail("unknown CSI t");
        questions_.push_back("CSI " + std::to_string(p(0, 0)) + " t");
        return true;
      default: return fail(std::string("unknown CSI final ") + final);
    }
  }

  bool sgr(const std::vector<int>& params) {
    for (size_t k = 0; k < params.size(); ++k) {
      int v = params[k] < 0 ? 0 : params[k];
      auto colour = [&](Colour& target) {
        if (k + 1 >= params.size()) return false;
        if (params[k + 1] == 2 && k + 4 < params.size()) {
          target = {Colour::RGB, static_cast<uint32_t>(params[k + 2] << 16 | params[k + 3] << 8 |
                                                       params[k + 4])};
          k += 4;
          return true;
        }
        if (params[k + 1] == 5 && k + 2 < params.size()) {
          target = {Colour::INDEX256, static_cast<uint32_t>(params[k + 2])};
          k += 2;
          return true;
        }
        return false;
      };
      if (v == 0) {
        fg_ = bg_ = Colour{};
        blink_ = false;
      } else if (v == 5) {
        blink_ = true;
        ++blink_codes_;
      } else if (v == 25) {
        blink_ = false;
      } else if (v >= 30 && v <= 37) {
        fg_ = {Colour::ANSI16, static_cast<uint32_t>(v - 30)};
      } else if (v >= 90 && v <= 97) {
        fg_ = {Colour::ANSI16, static_cast<uint32_t>(v - 90 + 8)};
      } else if (v >= 40 && v <= 47) {
        bg_ = {Colour::ANSI16, static_cast<uint32_t>(v - 40)};
      } else if (v >= 100 && v <= 107) {
        bg_ = {Colour::ANSI16, static_cast<uint32_t>(v - 100 + 8)};
      } else if (v == 39) {
        fg_ = Colour{};
      } else if (v == 49) {
        bg_ = Colour{};
      } else if (v == 38) {
        if (!colour(fg_)) return fail("bad SGR 38");
      } else if (v == 48) {
        if (!colour(bg_)) return fail("bad SGR 48");
      } else {
        return fail("unexpected SGR " + std::to_string(v));
      }
    }
    return true;
  }

  int cols_, rows_;
  std::vector<ModelCell> cells_;
  int x_ = 0, y_ = 0;
  Colour fg_, bg_;
  bool blink_ = false;
  int blink_codes_ = 0;
  bool cursor_visible_ = true, sync_ = false, alternate_ = false, autowrap_ = true;
  int sixels_ = 0, sync_updates_ = 0, glyphs_written_ = 0;
  int sixel_width_ = 0, sixel_height_ = 0, sixel_x_ = 0, sixel_y_ = 0;
  bool sixel_no_scrolling_ = false, display_mode_ = false;
  uint32_t palette_[16] = {0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd,
                           0x00cdcd, 0xe5e5e5, 0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00,
                           0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff};
  bool palette_changed_[16] = {};
  int palette_resets_ = 0, palette_sets_ = 0;
  bool graphics_ = false;
  int non_ascii_ = 0;
  std::vector<std::string> questions_;
  bool line_ends_ = false;
  std::string error_;
};

}  // namespace termtest
