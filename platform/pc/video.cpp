// The emulated VGA: memory, modes, DAC, CRTC cursor registers and the input status port.
#include "video.h"

#include <cstring>

#include "clock.h"

unsigned char text_memory[TEXT_MEMORY_SIZE];
unsigned char vga_memory[VGA_WIDTH * VGA_HEIGHT];
unsigned char dac[256][3];

// Attribute controller palette registers as the BIOS loads them in the colour text modes.
const unsigned char attr_palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

namespace {

int current_mode = MODE_TEXT80;

// CRTC registers. 0x0A cursor start (bit 5: cursor off), 0x0B cursor end,
// 0x0E/0x0F cursor location high/low (cell index from the start of text memory).
unsigned char crtc[0x19];
unsigned char crtc_index = 0;

// Attribute controller mode control (index 10h), sequencer clocking mode (index 01h) and the
// sequencer's index register; the height of the ROM font loaded; the monitor's shape.
constexpr unsigned char MODE_CONTROL_BLINK = 0x08;
constexpr unsigned char CLOCKING_EIGHT_DOTS = 0x01;
unsigned char mode_control = 0x0C;
unsigned char clocking_mode = 0x00;
unsigned char sequencer_index = 0;
int font_height = 16;
int shape = SHAPE_AS_SET;

// DAC port state: the index that the next read or write of 0x3C9 uses, and which of the three
// components comes next.
int dac_read_index = 0;
int dac_write_index = 0;
int dac_read_component = 0;
int dac_write_component = 0;

// The status port's poll detection (read_input_status): whether the last port access was a
// read of it, and the value it gave.
bool last_access_was_status = false;
unsigned char last_status = 0;

// EGA 64-colour layout: bits 0-2 are the 2/3 intensities of blue, green, red, bits 3-5 the 1/3
// intensities.
struct TextDac {
  unsigned char t[256][3] = {};
  TextDac() {
    for (int i = 0; i < 64; ++i) {
      t[i][0] = static_cast<unsigned char>(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
      t[i][1] = static_cast<unsigned char>(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
      t[i][2] = static_cast<unsigned char>((i & 1) * 42 + ((i >> 3) & 1) * 21);
    }
  }
};

// The BIOS default table of mode 13h: the 16 CGA colours, 16 greys, then nine rings of 24 hues
// (three brightnesses times three saturations), then 8 blacks.
struct Vga13Dac {
  unsigned char t[256][3] = {};
  Vga13Dac() {
    for (int i = 0; i < 16; ++i) {
      int r = ((i >> 2) & 1) * 42, g = ((i >> 1) & 1) * 42, b = (i & 1) * 42;
      if (i == 6) g = 21;  // brown
      if (i >= 8) r += 21, g += 21, b += 21;
      t[i][0] = static_cast<unsigned char>(r);
      t[i][1] = static_cast<unsigned char>(g);
      t[i][2] = static_cast<unsigned char>(b);
    }
    static const unsigned char greys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                            28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) t[16 + i][0] = t[16 + i][1] = t[16 + i][2] = greys[i];
    // Five steps from the ring's low to its high value, for each brightness and saturation.
    static const unsigned char levels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    int n = 32;
    for (const auto& v : levels) {
      // Around the colour wheel from blue: red rises, blue falls, green rises, red falls,
      // blue rises, green falls; four steps each.
      for (int s = 0; s < 24; ++s) {
        int seg = s / 4, k = s % 4;
        int r = 0, g = 0, b = 0;
        switch (seg) {
          case 0: r = v[k], g = v[0], b = v[4]; break;
          case 1: r = v[4], g = v[0], b = v[4 - k]; break;
          case 2: r = v[4], g = v[k], b = v[0]; break;
          case 3: r = v[4 - k], g = v[4], b = v[0]; break;
          case 4: r = v[0], g = v[4], b = v[k]; break;
          default: r = v[0], g = v[4 - k], b = v[4]; break;
        }
        t[n][0] = static_cast<unsigned char>(r);
        t[n][1] = static_cast<unsigned char>(g);
        t[n][2] = static_cast<unsigned char>(b);
        ++n;
      }
    }
    // Entries 248-255 stay black.
  }
};

const TextDac text_dac_table;
const Vga13Dac vga13_dac_table;

int cursor_offset() { return (crtc[0x0E] << 8) | crtc[0x0F]; }

}  // namespace

const unsigned char (&text_default_dac())[256][3] { return text_dac_table.t; }
const unsigned char (&vga13_default_dac())[256][3] { return vga13_dac_table.t; }

int video_mode() { return current_mode; }

unsigned char attribute_mode_control() { return mode_control; }
bool blink_enabled() { return (mode_control & MODE_CONTROL_BLINK) != 0; }
void bios_set_blink(bool blink) {
  mode_control = static_cast<unsigned char>(blink ? mode_control | MODE_CONTROL_BLINK
                                                  : mode_control & ~MODE_CONTROL_BLINK);
}

int character_width() { return (clocking_mode & CLOCKING_EIGHT_DOTS) ? 8 : 9; }

int character_height() { return font_height; }
void bios_load_rom_font(int height) {
  if (current_mode == MODE_VGA13) return;
  if (height != 16 && height != 14 && height != 8) return;
  if (height * text_rows() > 400) return;
  font_height = height;
}

int monitor_shape() { return shape; }
void set_monitor_shape(int s) {
  if (s == SHAPE_AS_SET || s == SHAPE_4_3 || s == SHAPE_SQUARE) shape = s;
}
int text_rows() { return current_mode == MODE_TEXT80X50 ? 50 : 25; }

void bios_set_mode(int mode) {
  if (mode != MODE_TEXT80 && mode != MODE_TEXT80X50 && mode != MODE_VGA13) return;
  current_mode = mode;
  // The mode's parameter table: attribute mode control, 9-dot cells in text, the mode's font.
  mode_control = mode == MODE_VGA13 ? 0x41 : 0x0C;
  clocking_mode = mode == MODE_VGA13 ? CLOCKING_EIGHT_DOTS : 0x00;
  font_height = mode == MODE_TEXT80X50 ? 8 : 16;
  if (mode == MODE_VGA13) {
    std::memset(vga_memory, 0, sizeof vga_memory);
    std::memcpy(dac, vga13_dac_table.t, sizeof dac);
  } else {
    for (int i = 0; i < TEXT_MEMORY_SIZE; i += 2) {
      text_memory[i] = 0x20;
      text_memory[i + 1] = 0x07;
    }
    std::memcpy(dac, text_dac_table.t, sizeof dac);
  }
  bios_set_cursor_shape(6, 7);
  bios_set_cursor_pos(0, 0);
  dac_read_index = dac_write_index = 0;
  dac_read_component = dac_write_component = 0;
}

void bios_set_cursor_shape(int start, int end) {
  crtc[0x0A] = static_cast<unsigned char>(start & 0x3F);
  crtc[0x0B] = static_cast<unsigned char>(end & 0x1F);
}

void bios_set_cursor_pos(int col, int row) {
  int offset = row * 80 + col;
  crtc[0x0E] = static_cast<unsigned char>((offset >> 8) & 0xFF);
  crtc[0x0F] = static_cast<unsigned char>(offset & 0xFF);
}

int cursor_col() { return cursor_offset() % 80; }
int cursor_row() { return cursor_offset() / 80; }
bool cursor_visible() { return (crtc[0x0A] & 0x20) == 0 && (crtc[0x0A] & 0x1F) <= crtc[0x0B]; }

void write_port(unsigned port, unsigned char value) {
  last_access_was_status = false;
  switch (port) {
    case 0x3C7:
      dac_read_index = value;
      dac_read_component = 0;
      break;
    case 0x3C8:
      dac_write_index = value;
      dac_write_component = 0;
      break;
    case 0x3C9:
      dac[dac_write_index][dac_write_component] = value & 0x3F;
      if (++dac_write_component == 3) {
        dac_write_component = 0;
        dac_write_index = (dac_write_index + 1) & 0xFF;
      }
      break;
    case 0x3C4: sequencer_index = value; break;
    case 0x3C5:
      if (sequencer_index == 0x01) clocking_mode = value;
      break;
    case 0x3D4: crtc_index = value; break;
    case 0x3D5:
      if (crtc_index < sizeof crtc) crtc[crtc_index] = value;
      break;
    default: break;
  }
}

unsigned char read_port(unsigned port) {
  last_access_was_status = false;
  switch (port) {
    case 0x3C9: {
      unsigned char v = dac[dac_read_index][dac_read_component];
      if (++dac_read_component == 3) {
        dac_read_component = 0;
        dac_read_index = (dac_read_index + 1) & 0xFF;
      }
      return v;
    }
    case 0x3C4: return sequencer_index;
    case 0x3C5: return sequencer_index == 0x01 ? clocking_mode : 0xFF;
    case 0x3D5: return crtc_index < sizeof crtc ? crtc[crtc_index] : 0xFF;
    default: return 0xFF;
  }
}

unsigned char read_input_status(pc::nanos t, pc::nanos& ready_at) {
  // Bit 3: vertical retrace. Bit 0: display disabled (true during the retrace, too).
  bool retrace = pc::in_retrace(t);
  unsigned char value = retrace ? 0x09 : 0x00;
  ready_at = -1;
  if (last_access_was_status && value == last_status) {
    // Polling: the answer is the one after the next change of the retrace bit.
    int64_t k = pc::frame_at(t);
    ready_at = retrace ? pc::frame_start(k) + pc::retrace_length() : pc::frame_start(k + 1);
    value = retrace ? 0x00 : 0x09;
  }
  last_access_was_status = true;
  last_status = value;
  return value;
}

bool blink_visible(int64_t frame) { return (frame / 16) % 2 == 0; }
bool cursor_blink_visible(int64_t frame) { return (frame / 8) % 2 == 0; }

void video_reset() {
  std::memset(crtc, 0, sizeof crtc);
  crtc_index = 0;
  sequencer_index = 0;
  shape = SHAPE_AS_SET;
  last_access_was_status = false;
  bios_set_mode(MODE_TEXT80);
  std::memset(vga_memory, 0, sizeof vga_memory);
}
