// Code page 437 as a VGA shows it: the glyph of every byte as a Unicode code point.
// 0x00 and 0xFF show blank; 0x01-0x1F and 0x7F are the picture glyphs, never control codes.
#pragma once

#include <cstdint>

extern const char32_t cp437_unicode[256];

// The glyph of `ch` as UTF-8 (1 to 3 bytes, NUL-terminated); blanks come out as a space, so
// the result never holds a control character.
const char* cp437_utf8(unsigned char ch);

// The byte 0x80-0xFE whose glyph is `cp`, or 0 when no such byte shows it: how text typed or
// named in Unicode beyond ASCII reaches a program that knows only code page 437.
unsigned char cp437_from_unicode(char32_t cp);
