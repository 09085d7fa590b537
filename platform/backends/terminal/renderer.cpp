// Frames to terminal output.
//
// The renderer keeps a grid of what the terminal shows (glyph, colours, blink per cell) and of
// what it should show, and sends only the cells that differ: a cursor move where the next cell
// to draw is not the next one along, colour codes only where the pen changes. A space shows only
// its background and a full block only its foreground, so the other colour of those cells is
// left as the pen has it. Everything of one frame is wrapped in a synchronized update (mode
// 2026) so that terminals show the frame whole.
//
// With a palette control the terminal's 16 colours are set to the frame's text colours, and
// text cells name them by number: the colours are exact at any depth, and a fade changes only
// the palette entries, not the cells. In a charset other than UTF-8 each glyph is one ASCII or
// DEC special graphics character (ascii_glyphs.h).
#include "renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/pc/cp437.h"
#include "platform/dos/final_screen.h"
#include "ascii_glyphs.h"
#include "sixel_picture.h"

namespace pc::term {

namespace {

constexpr TermColour DONT_CARE = 0xFFFFFFFFu;  // the cell does not show this colour
constexpr char32_t FULL_BLOCK = 0x2588;
constexpr char32_t UPPER_HALF = 0x2580;

const char SYNC_BEGIN[] = "\x1b[?2026h";
const char SYNC_END[] = "\x1b[?2026l";

// A glyph of the DEC special graphics set in a cell (AsciiGraphics): a code point of the
// private use area that no CP437 glyph has.
constexpr char32_t GRAPHICS_BASE = 0xE000;
constexpr char32_t CHECKERBOARD = GRAPHICS_BASE + 'a';

void append_number(std::string& out, int n) {
  char digits[12];
  int len = 0;
  unsigned v = n < 0 ? 0u : static_cast<unsigned>(n);
  do {
    digits[len++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (len) out.push_back(digits[--len]);
}

// The colour of text colour n through the attribute mapping and the DAC.
Rgb text_rgb(const Frame& frame, int n) { return dac_rgb(frame.dac[frame.attr_palette[n] & 0xFF]); }

// The 16 colours the terminal's palette holds for a frame, by ANSI number.
void wanted_palette(const Frame& frame, Rgb out[16]) {
  for (int n = 0; n < 16; ++n)
    out[vga_to_ansi(n)] = frame.mode == MODE_VGA13 ? vga_text_rgb(n) : text_rgb(frame, n);
}

// A glyph as a cell holds it in a charset: the code point (UTF-8), or an ASCII character or a
// DEC graphics one at GRAPHICS_BASE.
char32_t narrow(const NarrowGlyph& g) {
  return g.graphics ? GRAPHICS_BASE + static_cast<unsigned char>(g.ch)
                    : static_cast<char32_t>(g.ch);
}

}  // namespace

char32_t glyph_of(unsigned char ch) {
  char32_t cp = cp437_unicode[ch];
  if (cp < 0x20 || cp == 0xA0) return ' ';
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
    cp = ' ';
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

PictureFit fit_half_blocks(const TerminalSize& size) {
  PictureFit fit;
  if (size.cols < 1 || size.rows < 1) return fit;
  // Shape of one half-block pixel, width over height; square when the cell size is unknown
  // (cells are about twice as tall as wide).
  double pixel_shape = 1.0;
  if (size.cell_width > 0 && size.cell_height > 0)
    pixel_shape = 2.0 * size.cell_width / size.cell_height;
  int max_height = size.rows * 2;
  int width = size.cols;
  int height = static_cast<int>(std::lround(width * pixel_shape * 3.0 / 4.0));
  if (height > max_height) {
    height = max_height;
    width = std::min(size.cols, static_cast<int>(std::lround(height * 4.0 / (3.0 * pixel_shape))));
  }
  height &= ~1;
  if (width < 1 || height < 2) return fit;
  fit.width = width;
  fit.height = height;
  fit.left = (size.cols - width) / 2;
  fit.top = (size.rows - height / 2) / 2;
  return fit;
}

PictureFit fit_sixel(const TerminalSize& size) {
  PictureFit fit;
  int cw = size.cell_width, ch = size.cell_height;
  if (cw <= 0 || ch <= 0 || size.cols < 1 || size.rows < 1) return fit;
  // The program's 80x25 area, scaled down in its shape where the terminal is smaller.
  double scale = std::min(1.0, std::min(size.cols / 80.0, size.rows / 25.0));
  int width = static_cast<int>(80 * cw * scale), height = static_cast<int>(25 * ch * scale);
  if (width < 32 || height < 20) return fit;
  int cells_w = std::min(size.cols, (width + cw - 1) / cw);
  int cells_h = std::min(size.rows, (height + ch - 1) / ch);
  int left = (size.cols - cells_w) / 2, top = (size.rows - cells_h) / 2;
  fit.picture_width = width;
  fit.picture_height = height;
  if (top + cells_h < size.rows) {
    fit.left = left;
    fit.top = top;
    fit.width = width;
    fit.height = height;
    return fit;
  }
  // It reaches the last row: an image from the top left across the terminal, the picture
  // where it belongs in it.
  fit.no_scrolling = true;
  fit.width = size.cols * cw;
  fit.height = top * ch + height;
  fit.picture_x = left * cw + (cells_w * cw - width) / 2;
  fit.picture_y = top * ch;
  return fit;
}

Renderer::Renderer(ColourDepth depth, PaletteControl palette) : depth_(depth), palette_(palette) {
  set_size(size_);
}

void Renderer::set_colours(ColourDepth depth, PaletteControl palette) {
  if (depth == depth_ && palette == palette_) return;
  depth_ = depth;
  palette_ = palette;
  invalidate();
}

void Renderer::set_charset(Charset charset) {
  if (charset == charset_) return;
  charset_ = charset;
  invalidate();
}

void Renderer::set_size(const TerminalSize& size) {
  size_ = size;
  if (size_.cols < 0) size_.cols = 0;
  if (size_.rows < 0) size_.rows = 0;
  invalidate();
}

void Renderer::set_sixel(bool available) {
  available = available && sixel_encoder_available();
  if (available == sixel_) return;
  sixel_ = available;
  invalidate();
}

void Renderer::invalidate() {
  full_redraw_ = true;
  have_last_ = false;
  // After a stop the shell may have set the palette; after a change of control it is another.
  std::fill(std::begin(palette_known_), std::end(palette_known_), false);
}

void Renderer::text_colours(const Frame& frame, TermColour out[16]) const {
  for (int i = 0; i < 16; ++i)
    out[i] = palette_ != PaletteControl::None ? palette_entry_colour(i)
                                              : term_colour(text_rgb(frame, i), depth_);
}

TermColour Renderer::margin_colour(const Frame& frame) const {
  Rgb border = dac_rgb(frame.dac[0]);
  // The border is DAC entry 0, which text colour 0 shows unless the attribute mapping moved.
  if (palette_ != PaletteControl::None && frame.mode != MODE_VGA13 && border == text_rgb(frame, 0))
    return palette_entry_colour(0);
  return term_colour(border, depth_);
}

void Renderer::update_palette(const Frame& frame, std::string& body) {
  if (palette_ == PaletteControl::None) return;
  Rgb want[16];
  bool change[16];
  wanted_palette(frame, want);
  bool any = false;
  for (int n = 0; n < 16; ++n) {
    change[n] = !palette_known_[n] || !(palette_shown_[n] == want[n]);
    any = any || change[n];
  }
  if (!any) return;
  append_palette(body, palette_, want, change);
  for (int n = 0; n < 16; ++n) {
    palette_shown_[n] = want[n];
    palette_known_[n] = true;
  }
}

bool Renderer::unchanged(const Frame& frame) const {
  if (!have_last_ || full_redraw_) return false;
  if (frame.mode != last_mode_ || frame.rows != last_rows_) return false;
  if (frame.blink_enabled != last_blink_enabled_) return false;
  if (std::memcmp(frame.dac, last_dac_, sizeof last_dac_) != 0) return false;
  if (std::memcmp(frame.attr_palette, last_attr_palette_, sizeof last_attr_palette_) != 0)
    return false;
  if (frame.mode == MODE_VGA13)
    return std::memcmp(frame.pixels, last_pixels_.data(), last_pixels_.size()) == 0;
  return frame.cursor_col == last_cursor_col_ && frame.cursor_row == last_cursor_row_ &&
         frame.cursor_visible == last_cursor_visible_ &&
         std::memcmp(frame.text, last_text_.data(), last_text_.size()) == 0;
}

void Renderer::remember(const Frame& frame) {
  have_last_ = true;
  last_mode_ = frame.mode;
  last_rows_ = frame.rows;
  last_blink_enabled_ = frame.blink_enabled;
  std::memcpy(last_dac_, frame.dac, sizeof last_dac_);
  std::memcpy(last_attr_palette_, frame.attr_palette, sizeof last_attr_palette_);
  if (frame.mode == MODE_VGA13) {
    last_pixels_.assign(frame.pixels, frame.pixels + 320 * 200);
    last_text_.clear();
  } else {
    last_text_.assign(frame.text, frame.text + frame.rows * 160);
    last_pixels_.clear();
  }
  last_cursor_col_ = frame.cursor_col;
  last_cursor_row_ = frame.cursor_row;
  last_cursor_visible_ = frame.cursor_visible;
}

bool Renderer::render(const Frame& frame, std::string& out) {
  if (unchanged(frame)) return false;
  std::string body;
  size_t cells = static_cast<size_t>(size_.cols) * static_cast<size_t>(size_.rows);
  bool sixel_picture = frame.mode == MODE_VGA13 && sixel_ && fit_sixel(size_).width > 0;
  bool notice = frame.mode != MODE_VGA13 && (size_.cols < 80 || size_.rows < frame.rows);
  // Around the picture the terminal shows the border colour, as a monitor showed the VGA's
  // overscan (DAC entry 0, black), not the terminal's own background; a notice shows on the
  // terminal's own colours.
  TermColour margin = notice ? TERMINAL_DEFAULT : margin_colour(frame);
  picture_ = {};
  target_.assign(cells, Cell{' ', DONT_CARE, margin, false});
  if (!sixel_picture) {
    if (frame.mode == MODE_VGA13)
      build_half_blocks(frame);
    else if (notice)
      build_notice(frame.rows);
    else
      build_text(frame);
  }
  // The palette first, so that a terminal that draws as the bytes come never shows a cell in
  // the colour the entry had before.
  update_palette(frame, body);
  if (full_redraw_) {
    // A known start: a cleared screen, the cursor hidden.
    clear_screen(margin, body);
    body += "\x1b[?25l";
    cur_x_ = cur_y_ = -1;
    cursor_shown_ = false;
    sixel_shown_ = false;
    full_redraw_ = false;
  }
  if (sixel_picture) {
    draw_sixel(frame, margin, body);
  } else {
    // Cells written over an image do not reliably remove all of it: start afresh.
    if (sixel_shown_) clear_screen(margin, body);
    sixel_shown_ = false;
    draw_cells(body);
  }
  place_cursor(frame, body);
  remember(frame);
  if (body.empty()) return false;
  out += SYNC_BEGIN;
  out += body;
  out += SYNC_END;
  return true;
}

void Renderer::clear_screen(TermColour margin, std::string& body) {
  if (charset_ == Charset::AsciiGraphics) {
    body += "\x1b(B";
    graphics_set_ = false;
  }
  body += "\x1b[0m";
  if (margin != TERMINAL_DEFAULT) {
    body += "\x1b[";
    append_sgr_colour(body, margin, true);
    body.push_back('m');
  }
  body += "\x1b[2J";
  pen_fg_ = TERMINAL_DEFAULT;
  pen_bg_ = margin;
  pen_blink_ = false;
  // Terminals clear in the current background (xterm and most others; where one does not, the
  // margin keeps the terminal's own colour). The picture's cells are drawn whatever the clear
  // left there.
  shown_.assign(static_cast<size_t>(size_.cols) * size_.rows, Cell{' ', DONT_CARE, margin, false});
  for (int y = picture_.top; y < picture_.top + picture_.height; ++y)
    for (int x = picture_.left; x < picture_.left + picture_.width; ++x)
      shown_[static_cast<size_t>(y) * size_.cols + x] =
          Cell{' ', DONT_CARE, TERMINAL_DEFAULT, false};
}

// ---- Building the target grid ----------------------------------------------------------------

void Renderer::build_text(const Frame& frame) {
  TermColour colour[16];
  text_colours(frame, colour);
  bool ascii = charset_ == Charset::AsciiGraphics;
  int left = (size_.cols - 80) / 2, top = (size_.rows - frame.rows) / 2;
  picture_ = {left, top, 80, frame.rows};
  for (int y = 0; y < frame.rows; ++y) {
    const unsigned char* row = frame.text + y * 160;
    Cell* to = &target_[static_cast<size_t>(top + y) * size_.cols + left];
    for (int x = 0; x < 80; ++x) {
      unsigned char ch = row[x * 2], attr = row[x * 2 + 1];
      // With blinking off, bit 7 is the background's bright bit and nothing blinks (no SGR 5).
      Cell c{glyph_of(ch), colour[attr & 0x0F], colour[text_background(frame, attr)],
             text_blinks(frame, attr)};
      if (ascii && c.glyph != ' ') {
        NarrowGlyph g = ascii_glyph(ch);
        // The full block: a space in the foreground colour, as exact as the block.
        if (g.solid)
          c = Cell{' ', DONT_CARE, c.fg, false};
        else
          c.glyph = narrow(g);
      }
      if (c.glyph == ' ') {
        c.fg = DONT_CARE;
        c.blink = false;
      } else if (c.glyph == FULL_BLOCK) {
        c.bg = DONT_CARE;
      }
      to[x] = c;
    }
  }
}

void Renderer::build_notice(int needed_rows) {
  std::string need = std::to_string(80) + " x " + std::to_string(needed_rows);
  std::string now = std::to_string(size_.cols) + " x " + std::to_string(size_.rows);
  std::string lines[2] = {"This screen needs a terminal of " + need + " characters.",
                          "This one is " + now + ": please make it larger."};
  if (static_cast<int>(lines[0].size()) > size_.cols ||
      static_cast<int>(lines[1].size()) > size_.cols) {
    lines[0] = "Needs " + need;
    lines[1] = "Now " + now;
  }
  int top = std::max(0, (size_.rows - 2) / 2);
  for (int i = 0; i < 2 && top + i < size_.rows; ++i) {
    const std::string& text = lines[i];
    int len = std::min(static_cast<int>(text.size()), size_.cols);
    int left = (size_.cols - len) / 2;
    for (int k = 0; k < len; ++k) {
      Cell& c = target_[static_cast<size_t>(top + i) * size_.cols + left + k];
      c.glyph = static_cast<unsigned char>(text[k]);
      c.fg = c.glyph == ' ' ? DONT_CARE : TERMINAL_DEFAULT;
      c.bg = TERMINAL_DEFAULT;
    }
  }
}

void Renderer::build_half_blocks(const Frame& frame) {
  PictureFit fit = fit_half_blocks(size_);
  if (fit.width == 0) return;
  picture_ = {fit.left, fit.top, fit.width, fit.height / 2};
  Rgb palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = dac_rgb(frame.dac[i]);
  // Each half-block pixel is the average of the picture pixels it covers.
  std::vector<int> xs(static_cast<size_t>(fit.width) + 1), ys(static_cast<size_t>(fit.height) + 1);
  for (int i = 0; i <= fit.width; ++i) xs[i] = i * 320 / fit.width;
  for (int i = 0; i <= fit.height; ++i) ys[i] = i * 200 / fit.height;
  std::vector<TermColour> pixel(static_cast<size_t>(fit.width) * fit.height);
  for (int py = 0; py < fit.height; ++py) {
    int y0 = ys[py], y1 = std::max(ys[py + 1], y0 + 1);
    for (int px = 0; px < fit.width; ++px) {
      int x0 = xs[px], x1 = std::max(xs[px + 1], x0 + 1);
      unsigned r = 0, g = 0, b = 0, n = 0;
      for (int y = y0; y < y1; ++y) {
        const unsigned char* row = frame.pixels + y * 320;
        for (int x = x0; x < x1; ++x) {
          const Rgb& c = palette[row[x]];
          r += c.r, g += c.g, b += c.b, ++n;
        }
      }
      Rgb avg{static_cast<uint8_t>((r + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
              static_cast<uint8_t>((b + n / 2) / n)};
      pixel[static_cast<size_t>(py) * fit.width + px] = term_colour(avg, depth_);
    }
  }
  for (int cy = 0; cy < fit.height / 2; ++cy) {
    Cell* to = &target_[static_cast<size_t>(fit.top + cy) * size_.cols + fit.left];
    const TermColour* upper = &pixel[static_cast<size_t>(cy * 2) * fit.width];
    const TermColour* lower = upper + fit.width;
    for (int x = 0; x < fit.width; ++x) {
      if (upper[x] == lower[x])
        to[x] = Cell{' ', DONT_CARE, upper[x], false};
      else if (charset_ == Charset::AsciiGraphics)
        to[x] = Cell{CHECKERBOARD, upper[x], lower[x], false};  // the two mixed
      else
        to[x] = Cell{UPPER_HALF, upper[x], lower[x], false};
    }
  }
}

// ---- Output ----------------------------------------------------------------------------------

void Renderer::move_to(int x, int y, std::string& body) {
  if (cur_y_ == y && cur_x_ == x) return;
  body += "\x1b[";
  if (cur_y_ == y && cur_x_ >= 0 && x > cur_x_) {
    if (x - cur_x_ > 1) append_number(body, x - cur_x_);
    body.push_back('C');
  } else {
    append_number(body, y + 1);
    if (x > 0) {
      body.push_back(';');
      append_number(body, x + 1);
    }
    body.push_back('H');
  }
  cur_x_ = x;
  cur_y_ = y;
}

void Renderer::put_cell(const Cell& c, std::string& body) {
  bool fg = c.fg != DONT_CARE && c.fg != pen_fg_;
  bool bg = c.bg != DONT_CARE && c.bg != pen_bg_;
  bool blink = c.blink != pen_blink_;
  if (fg || bg || blink) {
    body += "\x1b[";
    bool first = true;
    auto sep = [&] {
      if (!first) body.push_back(';');
      first = false;
    };
    if (fg) {
      sep();
      append_sgr_colour(body, c.fg, false);
      pen_fg_ = c.fg;
    }
    if (bg) {
      sep();
      append_sgr_colour(body, c.bg, true);
      pen_bg_ = c.bg;
    }
    if (blink) {
      sep();
      body += c.blink ? "5" : "25";
      pen_blink_ = c.blink;
    }
    body.push_back('m');
  }
  put_glyph(c.glyph, body);
}

void Renderer::put_glyph(char32_t glyph, std::string& body) {
  if (charset_ == Charset::Utf8) {
    append_utf8(body, glyph);
    return;
  }
  bool graphics = glyph > GRAPHICS_BASE && glyph < GRAPHICS_BASE + 0x7F;
  // Letters and signs of ASCII look the same in both sets only below 0x5F.
  if (graphics != graphics_set_ && (graphics || glyph >= 0x5F)) {
    body += graphics ? "\x1b(0" : "\x1b(B";
    graphics_set_ = graphics;
  }
  char c = static_cast<char>(graphics ? glyph - GRAPHICS_BASE : glyph);
  body.push_back(c >= 0x20 && c < 0x7F ? c : ' ');
}

void Renderer::draw_cells(std::string& body) {
  int cols = size_.cols;
  for (int y = 0; y < size_.rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      size_t i = static_cast<size_t>(y) * cols + x;
      const Cell& want = target_[i];
      if (want == shown_[i]) continue;
      move_to(x, y, body);
      put_cell(want, body);
      shown_[i] = want;
      // With autowrap off the cursor stays in the last column; treat it as unknown there.
      if (++cur_x_ >= cols) cur_x_ = cur_y_ = -1;
    }
  }
}

void Renderer::draw_sixel(const Frame& frame, TermColour margin, std::string& body) {
  PictureFit fit = fit_sixel(size_);
  if (!sixel_shown_) clear_screen(margin, body);
  move_to(fit.left, fit.top, body);
  SixelCanvas canvas;
  if (fit.no_scrolling) canvas = {fit.width, fit.height, fit.picture_x, fit.picture_y};
  std::string image;
  if (!encode_sixel(frame.pixels, frame.dac, fit.no_scrolling ? fit.picture_width : fit.width,
                    fit.no_scrolling ? fit.picture_height : fit.height, image, canvas))
    return;
  // Sixel display mode only around this image: set, a terminal would keep it for the shell.
  if (fit.no_scrolling) {
    body += "\x1b[?80h";
    used_display_mode_ = true;
  }
  body += image;
  if (fit.no_scrolling) body += "\x1b[?80l";
  // The cells under the image are no longer known; the cursor has moved.
  std::fill(shown_.begin(), shown_.end(), Cell{0, DONT_CARE, DONT_CARE, false});
  sixel_shown_ = true;
  cur_x_ = cur_y_ = -1;
}

void Renderer::place_cursor(const Frame& frame, std::string& body) {
  int left = (size_.cols - 80) / 2, top = (size_.rows - frame.rows) / 2;
  bool fits = frame.mode != MODE_VGA13 && size_.cols >= 80 && size_.rows >= frame.rows;
  bool visible = fits && frame.cursor_visible && frame.cursor_col >= 0 && frame.cursor_col < 80 &&
                 frame.cursor_row >= 0 && frame.cursor_row < frame.rows;
  if (visible) {
    move_to(left + frame.cursor_col, top + frame.cursor_row, body);
    if (!cursor_shown_) body += "\x1b[?25h";
    cursor_shown_ = true;
  } else if (cursor_shown_) {
    body += "\x1b[?25l";
    cursor_shown_ = false;
  }
}

// ---- The final screen left behind ------------------------------------------------------------

std::string final_screen_text(const Frame& frame, ColourDepth depth, Charset charset) {
  if (frame.mode == MODE_VGA13 || !frame.dac || !frame.attr_palette) return {};
  TextColourCodes codes;
  for (int i = 0; i < 16; ++i) {
    TermColour c = term_colour(text_rgb(frame, i), depth);
    append_sgr_colour(codes.fg[i], c, false);
    append_sgr_colour(codes.bg[i], c, true);
  }
  if (charset == Charset::Utf8) return pc::final_screen_text(frame, &codes, "\r\n");
  // Each glyph on its own, the graphics set chosen for it and left at once; the full block as
  // the graphics set's checkerboard.
  struct AsciiTexts {
    std::string glyphs[256];
    const char* texts[256];
    AsciiTexts() {
      for (int b = 0; b < 256; ++b) {
        NarrowGlyph g = ascii_glyph(static_cast<unsigned char>(b));
        if (g.solid) g = {'a', true, false};
        glyphs[b] = g.graphics ? std::string("\x1b(0") + g.ch + "\x1b(B" : std::string(1, g.ch);
        texts[b] = glyphs[b].c_str();
      }
    }
  };
  static const AsciiTexts ascii;
  return pc::final_screen_text(frame, &codes, "\r\n", ascii.texts);
}

}  // namespace pc::term
