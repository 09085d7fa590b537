// Direct text-screen writes, the retrace wait, cursor hiding and the options panel's pages.
#include "screen_primitives.h"

#include "platform/dos/conio.h"
#include "platform/pc/video.h"
#include "platform/machine/ports.h"

namespace {
// Cell (x, y) of text memory, or -1 when it lies outside the 32 KiB.
long offset_inside(int x, int y) {
  long offset = cell_offset(x, y);
  return offset >= 0 && offset + 1 < TEXT_MEMORY_SIZE ? offset : -1;
}
}  // namespace

void putmsg(int16_t x, int16_t y, const char* message, int16_t color) {
  long offset = offset_inside(x, y);
  if (offset < 0) return;
  // Cells follow each other linearly: text past column 80 would go on in the next row.
  for (const char* p = message; *p && offset + 1 < TEXT_MEMORY_SIZE; ++p, offset += 2) {
    text_memory[offset] = static_cast<unsigned char>(*p);
    text_memory[offset + 1] = static_cast<unsigned char>(color);
  }
}

void putmsg2(int16_t x, int16_t y, unsigned char ch, int16_t color) {
  long offset = offset_inside(x, y);
  if (offset < 0) return;
  text_memory[offset] = ch;
  text_memory[offset + 1] = static_cast<unsigned char>(color);
}

void retrace() {
  // Input status register 1, bit 3: vertical retrace active.
  while (inportb(0x3DA) & 0x08) {
  }
  while (!(inportb(0x3DA) & 0x08)) {
  }
}

void setcursor() {
  // CRTC register 0x0A, cursor start: bit 5 switches the cursor off.
  outportb(0x3D4, 0x0A);
  outportb(0x3D5, 0x20);
}

void scrollWindow(int16_t window) {
  if (window != 0) {
    gettext(1, 2, 80, 2, Windowcap);
    gettext(1, 4, 80, 4, infocap);
    puttext(1, 2, 80, 2, Windowcap1);
    puttext(1, 4, 80, 4, infocap1);
  } else {
    gettext(1, 2, 80, 2, Windowcap1);
    gettext(1, 4, 80, 4, infocap1);
    puttext(1, 2, 80, 2, Windowcap);
    puttext(1, 4, 80, 4, infocap);
  }
}

void show_options_page(int16_t page) {
  if ((Window != 0) == (page != 0)) return;
  Window = page != 0 ? 1 : 0;
  scrollWindow(Window);
}
