// Pictures as drawn: the look of a picture from --ice, --sauce and its SAUCE record.
#include "as_drawn.h"

#include <cstring>

#include "platform/machine/ports.h"
#include "platform/pc/video.h"

namespace {

// Sequencer: index port, data port, clocking mode register and its 8-dot bit.
constexpr unsigned SEQUENCER_INDEX = 0x3C4;
constexpr unsigned SEQUENCER_DATA = 0x3C5;
constexpr unsigned char CLOCKING_MODE = 0x01;
constexpr unsigned char EIGHT_DOTS = 0x01;

void set_eight_dots(bool eight) {
  outportb(SEQUENCER_INDEX, CLOCKING_MODE);
  unsigned char v = inportb(SEQUENCER_DATA);
  outportb(SEQUENCER_DATA, static_cast<unsigned char>(eight ? v | EIGHT_DOTS : v & ~EIGHT_DOTS));
}

int mode_font_height() { return text_rows() == 50 ? 8 : 16; }

const PictureLook OWN_LOOK = {false, false, false, 80, 0, 9, 16, SHAPE_AS_SET, false};

}  // namespace

int font_height_of(const char* name) {
  static const struct {
    const char* name;
    int height;
  } fonts[] = {{"", 16}, {"IBM VGA", 16}, {"IBM VGA50", 8}, {"IBM EGA", 14}, {"IBM EGA43", 8}};
  size_t length = std::strlen(name);
  if (length > 4 && std::strcmp(name + length - 4, " 437") == 0) length -= 4;
  for (const auto& f : fonts)
    if (std::strlen(f.name) == length && std::strncmp(name, f.name, length) == 0) return f.height;
  return 0;
}

void look_as_drawn(bool text) {
  look = OWN_LOOK;
  if (sauceoption && sauce.found) {
    look.as_drawn = true;
    look.ice = sauce.ice;
    look.follows_sauce = true;
    look.width = sauce.width < 1 ? 80 : sauce.width > WIDE_COLUMNS ? WIDE_COLUMNS : sauce.width;
    look.height = sauce.height > LONG_ROWS ? LONG_ROWS : sauce.height;
    look.cell_width = sauce.letter_spacing == 8 ? 8 : 9;
    look.shape = sauce.aspect;
    int height = font_height_of(sauce.font);
    look.font_replaced = height == 0;
    look.font_height = height == 0 ? 16 : height;
  } else if (iceoption) {
    look.as_drawn = true;
    look.ice = true;
  }
  if (!text || !look.as_drawn) return;
  if (look.ice) bios_set_blink(false);
  if (look.cell_width == 8) set_eight_dots(true);
  // The 50-row mode keeps its 8x8: no taller font gives 50 rows.
  if (look.font_height != mode_font_height()) bios_load_rom_font(look.font_height);
  set_monitor_shape(look.shape);
}

void look_as_set() {
  // After a VGA overview these are the mode's already; putting them again changes nothing.
  if (look.as_drawn) {
    bios_set_blink(true);
    set_eight_dots(false);
    bios_load_rom_font(mode_font_height());
    set_monitor_shape(SHAPE_AS_SET);
  }
  look = OWN_LOOK;
}

AnsiLayout look_layout() {
  if (look.follows_sauce) return long_layout(look.width, true);
  AnsiLayout layout;
  layout.blink_attribute = look.as_drawn;
  return layout;
}

int look_height(int lines) {
  if (!look.follows_sauce) return lines;
  return look.height > lines ? look.height : lines;
}
