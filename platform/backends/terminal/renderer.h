// Frames to terminal output: the emulated screen as Unicode glyphs and colour sequences, sent as
// the difference to what the terminal already shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/backend.h"
#include "colour.h"

namespace pc::term {

struct TerminalSize {
  int cols = 80;
  int rows = 25;
  int cell_width = 0;  // pixels of one cell, 0 when the terminal does not say
  int cell_height = 0;
};

// Where a picture goes on the terminal, in cells, and how large it is in its own units
// (half-block pixels or sixel pixels).
struct PictureFit {
  int left = 0, top = 0;  // cells
  int width = 0, height = 0;
  // Sixel only: the picture inside the image (the rest of the image is in the border colour),
  // and whether the image goes out in sixel display mode (DECSDM).
  int picture_x = 0, picture_y = 0, picture_width = 0, picture_height = 0;
  bool no_scrolling = false;
};
// The 320x200 picture as half-block pixels (one cell = 1 x 2 of them) at the 4:3 shape of a
// monitor, as large as the terminal allows, centred. Height is even.
PictureFit fit_half_blocks(const TerminalSize& size);
// The same for sixel pixels; needs the cell size. A zero width means it cannot be placed.
// The picture covers the program's 80x25 area, as mode 13h covered the same screen as the text
// modes on a VGA (640x400 on 8x16 cells, 800x500 on 10x20), or as much of it as a smaller
// terminal shows, in its shape. An image that reaches the terminal's last row would scroll the
// screen in terminals that put the cursor below an image: it goes out in sixel display mode
// (no scrolling; the image at the top left), as wide as the terminal, the picture in it.
PictureFit fit_sixel(const TerminalSize& size);

// How glyphs go out: as UTF-8, or for a terminal whose locale is another charset, as ASCII and
// the DEC special graphics set (ascii_glyphs.h).
enum class Charset { Utf8, AsciiGraphics };

// The glyph that a VGA shows for a CP437 byte, as a code point that is never a control
// character: 0x00, 0x20 and 0xFF are spaces, 0x01-0x1F and 0x7F the picture glyphs.
char32_t glyph_of(unsigned char ch);
// Appends `cp` as UTF-8. Control characters (C0, DEL, C1) come out as a space.
void append_utf8(std::string& out, char32_t cp);

class Renderer {
 public:
  explicit Renderer(ColourDepth depth, PaletteControl palette = PaletteControl::None);

  void set_size(const TerminalSize& size);  // the next frame is drawn in full
  const TerminalSize& size() const { return size_; }
  // The terminal shows sixel graphics: mode 13h goes out as a sixel image when the cell size
  // is known, else as half blocks.
  void set_sixel(bool available);
  // What the terminal shows is unknown (after a resize, a stop, a mode change): clear it and
  // draw the next frame in full.
  void invalidate();
  ColourDepth depth() const { return depth_; }
  PaletteControl palette() const { return palette_; }
  // Other colours (the terminal's answers came): the next frame is drawn in full. With a
  // palette control the text colours are the terminal's 16, set to the frame's: the VGA text
  // colours through the DAC (so that fades follow it), or in mode 13h the VGA's standard ones.
  void set_colours(ColourDepth depth, PaletteControl palette);
  void set_charset(Charset charset);
  Charset charset() const { return charset_; }
  // A sixel image has gone out in sixel display mode (DECSDM), which the end must leave.
  bool used_sixel_display_mode() const { return used_display_mode_; }

  // Appends to `out` what brings the terminal from the frame drawn last to `frame`, inside one
  // synchronized update. Returns false and appends nothing when the terminal already shows it.
  bool render(const Frame& frame, std::string& out);

 private:
  struct Cell {
    char32_t glyph = ' ';
    TermColour fg = 0, bg = 0;
    bool blink = false;
    bool operator==(const Cell&) const = default;
  };

  bool unchanged(const Frame& frame) const;
  void remember(const Frame& frame);
  void text_colours(const Frame& frame, TermColour out[16]) const;
  TermColour margin_colour(const Frame& frame) const;
  void update_palette(const Frame& frame, std::string& body);
  void build_text(const Frame& frame);
  void build_notice(int needed_rows);
  void build_half_blocks(const Frame& frame);
  void draw_cells(std::string& body);
  void draw_sixel(const Frame& frame, TermColour margin, std::string& body);
  void clear_screen(TermColour margin, std::string& body);
  void place_cursor(const Frame& frame, std::string& body);
  void move_to(int x, int y, std::string& body);
  void put_cell(const Cell& c, std::string& body);
  void put_glyph(char32_t glyph, std::string& body);

  ColourDepth depth_;
  PaletteControl palette_;
  Charset charset_ = Charset::Utf8;
  // The terminal's 16 colours as set (palette control only), each known or not.
  Rgb palette_shown_[16] = {};
  bool palette_known_[16] = {};
  bool graphics_set_ = false;  // G0 is the DEC special graphics set (ESC ( 0)
  bool used_display_mode_ = false;
  TerminalSize size_;
  bool sixel_ = false;
  bool full_redraw_ = true;

  std::vector<Cell> shown_;   // what the terminal shows, size_.cols * size_.rows
  std::vector<Cell> target_;  // what it should show
  bool sixel_shown_ = false;  // a sixel image covers the screen (the cells are not known)
  struct Area {
    int left = 0, top = 0, width = 0, height = 0;  // cells
  } picture_;                                      // where the frame's picture goes
  // Terminal state: pen colours and blink, cursor position (-1: unknown) and visibility.
  TermColour pen_fg_ = 0, pen_bg_ = 0;
  bool pen_blink_ = false;
  int cur_x_ = -1, cur_y_ = -1;
  bool cursor_shown_ = false;
  // The frame drawn last, to see quickly that nothing changed.
  bool have_last_ = false;
  int last_mode_ = 0, last_rows_ = 0;
  bool last_blink_enabled_ = true;
  std::vector<unsigned char> last_text_, last_pixels_;
  unsigned char last_dac_[256][3] = {};
  unsigned char last_attr_palette_[16] = {};
  int last_cursor_col_ = 0, last_cursor_row_ = 0;
  bool last_cursor_visible_ = false;
};

// The final text screen for the terminal's normal screen after the program: the lines of
// pc::final_screen_text (final_screen.h) in this depth's colours (the terminal's own 16 are
// given back first), ended by CR LF, the glyphs in `charset`.
std::string final_screen_text(const Frame& frame, ColourDepth depth,
                              Charset charset = Charset::Utf8);

}  // namespace pc::term
