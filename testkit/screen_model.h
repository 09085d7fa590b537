// A small terminal for the tests: it runs the output of the renderer and records the screen
// that results, and it refuses anything the renderer must never send (a control character
// outside a known sequence, an unknown sequence, a C1 character).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace termtest {

// A colour as the SGR set it.
struct Colour {
  enum Kind { DEFAULT, RGB, INDEX256, ANSI16 } kind = DEFAULT;
  uint32_t value = 0;  // RGB: r << 16 | g << 8 | b
  bool operator==(const Colour&) const = default;
};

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
        if (!utf8(bytes, i, cp, len)) return fail("bad UTF-8 at " + std::to_string(i));
        if (cp >= 0x80 && cp < 0xA0) return fail("C1 character at " + std::to_string(i));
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

  bool escape(const std::string& b, size_t& i) {
    if (i + 1 >= b.size()) return fail("lone ESC at the end");
    char kind = b[i + 1];
    if (kind == 'P') {  // DCS ... ESC \ : only sixel images
      size_t end = b.find("\x1b\\", i + 2);
      if (end == std::string::npos) return fail("unterminated DCS");
      std::string body = b.substr(i + 2, end - i - 2);
      if (body.empty() || body.find('q') == std::string::npos)
        return fail("DCS that is no sixel image");
      for (char c : body)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
          return fail("control byte inside the sixel image");
      ++sixels_;
      i = end + 2;
      return true;
    }
    if (kind != '[') return fail(std::string("unknown escape ESC ") + kind);
    size_t j = i + 2;
    bool priv = j < b.size() && b[j] == '?';
    if (priv) ++j;
    std::vector<int> params;
    int value = -1;
    for (; j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';'); ++j) {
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
      case 'c': return true;  // the device attribute question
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
  bool line_ends_ = false;
  std::string error_;
};

}  // namespace termtest
