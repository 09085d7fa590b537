// The console library on the emulated PC.
#include "conio.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/pc/video.h"

namespace {

unsigned char text_attribute = 0x07;

// getch hands out an extended key in two calls: 0, then the scan code kept here.
int pending_scan = -1;

// End of the previous delay, and the platform's wait count just after it. Pauses that follow
// each other directly are laid end to end on this deadline, so that the time the program
// spends between them (and a sleep's overshoot) is not added to each: many short pauses do not
// drift. A pause after any other wait (a retrace, a key) starts from now, as on a PC.
pc::nanos delay_deadline = -1;
uint64_t delay_wait_count = 0;

bool on_screen(int x, int y) { return x >= 1 && x <= 80 && y >= 1 && y <= text_rows(); }

void scroll_up_one() {
  int rows = text_rows();
  std::memmove(text_memory, text_memory + 160, static_cast<size_t>(rows - 1) * 160);
  unsigned char* last = text_memory + (rows - 1) * 160;
  for (int i = 0; i < 80; ++i) {
    last[i * 2] = 0x20;
    last[i * 2 + 1] = text_attribute;
  }
}

void put_byte(unsigned char ch) {
  int col = cursor_col(), row = cursor_row();
  int rows = text_rows();
  if (row >= rows) row = rows - 1;
  switch (ch) {
    case '\r': col = 0; break;
    case '\n': ++row; break;
    case '\b':
      if (col > 0) --col;
      break;
    case '\a': break;
    default:
      text_memory[row * 160 + col * 2] = ch;
      text_memory[row * 160 + col * 2 + 1] = text_attribute;
      if (++col >= 80) {
        col = 0;
        ++row;
      }
      break;
  }
  if (row >= rows) {
    scroll_up_one();
    row = rows - 1;
  }
  bios_set_cursor_pos(col, row);
}

}  // namespace

int gettext(int left, int top, int right, int bottom, void* dest) {
  auto* out = static_cast<unsigned char*>(dest);
  int width = right - left + 1;
  if (width <= 0 || bottom < top) return 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (on_screen(x, y)) {
        unsigned char* o = out + ((y - top) * width + (x - left)) * 2;
        std::memcpy(o, text_cell(x, y), 2);
      }
  return 1;
}

int puttext(int left, int top, int right, int bottom, const void* source) {
  const auto* in = static_cast<const unsigned char*>(source);
  int width = right - left + 1;
  if (width <= 0 || bottom < top) return 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (on_screen(x, y))
        std::memcpy(text_cell(x, y), in + ((y - top) * width + (x - left)) * 2, 2);
  return 1;
}

int movetext(int left, int top, int right, int bottom, int destleft, int desttop) {
  int width = right - left + 1, height = bottom - top + 1;
  if (width <= 0 || height <= 0) return 1;
  // Through a copy, so that overlapping rectangles move correctly. Cells whose source lies off
  // the screen are not moved.
  std::vector<unsigned char> image(static_cast<size_t>(width) * height * 2);
  std::vector<bool> valid(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (on_screen(left + x, top + y)) {
        std::memcpy(&image[(y * width + x) * 2], text_cell(left + x, top + y), 2);
        valid[y * width + x] = true;
      }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (valid[y * width + x] && on_screen(destleft + x, desttop + y))
        std::memcpy(text_cell(destleft + x, desttop + y), &image[(y * width + x) * 2], 2);
  return 1;
}

void clrscr() {
  int cells = text_rows() * 80;
  for (int i = 0; i < cells; ++i) {
    text_memory[i * 2] = 0x20;
    text_memory[i * 2 + 1] = text_attribute;
  }
  bios_set_cursor_pos(0, 0);
}

void gotoxy(int x, int y) {
  if (!on_screen(x, y)) return;
  bios_set_cursor_pos(x - 1, y - 1);
}

int wherex() { return cursor_col() + 1; }
int wherey() { return cursor_row() + 1; }

void textmode(int mode) {
  if (mode == C4350)
    bios_set_mode(MODE_TEXT80X50);
  else
    bios_set_mode(MODE_TEXT80);
  text_attribute = 0x07;
}

void _setcursortype(int type) {
  switch (type) {
    case _NOCURSOR: bios_set_cursor_shape(0x20, 0x00); break;
    case _SOLIDCURSOR: bios_set_cursor_shape(0, 7); break;
    default: bios_set_cursor_shape(6, 7); break;
  }
}

void textcolor(int color) {
  text_attribute = static_cast<unsigned char>((text_attribute & 0x70) | (color & 0x8F));
}
void textbackground(int color) {
  text_attribute = static_cast<unsigned char>((text_attribute & 0x8F) | ((color & 0x07) << 4));
}
void textattr(int attribute) { text_attribute = static_cast<unsigned char>(attribute); }

void putch(int ch) { put_byte(static_cast<unsigned char>(ch)); }

int cputs(const char* text) {
  for (const char* p = text; *p; ++p) put_byte(static_cast<unsigned char>(*p));
  return 0;
}

int cprintf(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  cputs(buf);
  return n;
}

void con_writeln(const char* text) {
  cputs(text);
  put_byte('\r');
  put_byte('\n');
}

int kbhit() {
  if (pending_scan >= 0) return 1;
  return pc::poll_for_key() ? 1 : 0;
}

int getch() {
  if (pending_scan >= 0) {
    int s = pending_scan;
    pending_scan = -1;
    return s;
  }
  uint16_t w = bios_read_key();
  int ch = w & 0xFF;
  if (ch == 0 || ch == 0xE0) {
    pending_scan = w >> 8;
    return 0;
  }
  return ch;
}

int bioskey(int cmd) {
  switch (cmd) {
    case 0: return bios_read_key();
    case 1: return pc::peek_key();
    default: return 0;
  }
}

void delay(unsigned ms) {
  pc::nanos now = pc::now();
  bool follows_previous = delay_deadline >= 0 && pc::wait_count() == delay_wait_count &&
                          now - delay_deadline <= pc::frame_start(1);
  if (!follows_previous) delay_deadline = now;
  delay_deadline += static_cast<pc::nanos>(ms) * 1000000;
  pc::wait_until(delay_deadline);
  delay_wait_count = pc::wait_count();
}

namespace pc {
void conio_reset() {
  text_attribute = 0x07;
  pending_scan = -1;
  delay_deadline = -1;
  delay_wait_count = 0;
}
}  // namespace pc
