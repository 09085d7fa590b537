// The emulated VGA: text memory, mode-13h memory, video modes, DAC, CRTC and status port.
//
// Program code reaches the hardware exactly as a DOS program would: it writes cells into
// `text_memory` (the B800h segment), pixels into `vga_memory` (A000h), talks to the ports through
// outportb/inportb (platform/machine/ports.h, which answer with the port functions below) and
// sets modes through the BIOS calls below. Nothing here waits: the card is data and rules.
#pragma once

#include <cstdint>

#include "clock.h"
#include "video_modes.h"

// Text memory, B800h:0000. Cell (x, y), counted from 1, is at (y - 1) * 160 + (x - 1) * 2:
// the character byte, then the attribute byte. 32 KiB as on the card.
constexpr int TEXT_MEMORY_SIZE = 0x8000;
extern unsigned char text_memory[TEXT_MEMORY_SIZE];

// The offset of cell (x, y), counted from 1, in text memory or in any image laid out like it
// (a text-screen image of 80 columns, a picture buffer): rows 160 bytes apart, 2 bytes a cell.
constexpr long cell_offset(int x, int y) { return (y - 1) * 160L + (x - 1) * 2L; }
// Cell (x, y) of text memory: its character byte, the attribute byte after it.
inline unsigned char* text_cell(int x, int y) { return text_memory + cell_offset(x, y); }

// Mode-13h memory, A000h:0000: one palette index per pixel, 320 x 200.
constexpr int VGA_WIDTH = 320;
constexpr int VGA_HEIGHT = 200;
extern unsigned char vga_memory[VGA_WIDTH * VGA_HEIGHT];

// MODE_TEXT80 (3), MODE_TEXT80X50 (64) and MODE_VGA13 (0x13).

int video_mode();
int text_rows();  // 25 or 50 in the text modes

// Interrupt 10h, function 00h: set the mode. Clears the mode's memory, loads the mode's default
// DAC, programs the normal cursor shape (which makes the cursor visible again) and homes it.
// Accepts the three modes above; other values are ignored.
void bios_set_mode(int mode);

// Interrupt 10h, function 01h: cursor shape. Bit 5 of `start` hides the cursor.
void bios_set_cursor_shape(int start, int end);

// Interrupt 10h, function 02h: cursor position, counted from 0.
void bios_set_cursor_pos(int col, int row);
int cursor_col();  // from 0
int cursor_row();  // from 0
bool cursor_visible();

// Attribute controller, mode control register (index 10h): bit 3 blink enable (set: attribute
// bit 7 blinks the character; cleared: it selects background colours 8-15, "iCE colours"),
// bit 2 line graphics enable (the ninth dot column of 0xC0-0xDF repeats the eighth). A mode set
// loads 0x0C in the text modes (blink on) and 0x41 in mode 13h.
unsigned char attribute_mode_control();
bool blink_enabled();
// Interrupt 10h, AX = 1003h, toggle intensity/blinking: BL = 1 blink, BL = 0 intensity.
void bios_set_blink(bool blink);

// Sequencer clocking mode register (index 01h), bit 0: 8-dot character cells when set, 9-dot
// when cleared (the text modes' default). Reached through ports 0x3C4 (index) and 0x3C5.
int character_width();  // 8 or 9 dots

// Character generator: the ROM font loaded, named by its height in scan lines (16: the VGA's
// 8x16, 14: the EGA's 8x14, 8: the 8x8), and the rows' height with it. A mode set loads the
// mode's font (8x16 for 25 rows, 8x8 for 50). Unlike a VGA, loading a font keeps the mode's rows
// and the scan lines follow (25 rows of 14 lines are the 350 lines of an EGA); a font taller
// than 400 lines / rows is not loaded.
int character_height();
// Interrupt 10h, AX = 1114h (16), 1111h (14), 1112h (8): load a ROM font. Other heights are
// ignored.
void bios_load_rom_font(int height);

// The monitor's picture shape (SHAPE_AS_SET, SHAPE_4_3, SHAPE_SQUARE; video_modes.h): not part
// of the card, so a mode set keeps it.
int monitor_shape();
void set_monitor_shape(int shape);

// I/O ports. Handled: 0x3C4/0x3C5 (sequencer index/data; register 01h bit 0 = 8-dot cells),
// 0x3C7 (DAC read index), 0x3C8 (DAC write index), 0x3C9 (DAC data),
// 0x3D4/0x3D5 (CRTC index/data; register 0x0A bit 5 = cursor off, 0x0E/0x0F cursor location),
// 0x3DA (input status 1; bit 3 = vertical retrace, bit 0 = display disabled). Other ports read
// 0xFF and ignore writes.
constexpr unsigned INPUT_STATUS_PORT = 0x3DA;
void write_port(unsigned port, unsigned char value);
// A read of any port but the input status port.
unsigned char read_port(unsigned port);
// A read of the input status port at time `now`. A program that polls it sees the same value
// again and again until the retrace starts or ends; so a read that repeats the value of the
// read before it answers with the value after the retrace bit's next change, and sets
// `ready_at` to that moment (else -1), which the machine waits for: the poll costs no CPU and
// works on the virtual clock.
unsigned char read_input_status(pc::nanos now, pc::nanos& ready_at);

// The DAC: 256 entries of red, green, blue, 6 bits each.
extern unsigned char dac[256][3];

// Attribute controller: text colour n (0-15) is drawn with DAC entry attr_palette[n].
extern const unsigned char attr_palette[16];

// Default DAC tables: the EGA 64-colour layout of the text modes (entries 64-255 black) and the
// BIOS default 256-colour table of mode 13h.
const unsigned char (&text_default_dac())[256][3];
const unsigned char (&vga13_default_dac())[256][3];

// Blink phase of the attribute controller in frame `frame`: true while blinking characters are
// shown. Character blink toggles every 16 frames, the cursor every 8.
bool blink_visible(int64_t frame);
bool cursor_blink_visible(int64_t frame);

// Puts the whole card back to its power-on state (mode 3, blank screen, default DAC, blink on,
// 9-dot cells, the 8x16 font) and the monitor's shape to as set.
void video_reset();
