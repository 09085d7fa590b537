// Code page 437 as ASCII and DEC special graphics.
#include "ascii_glyphs.h"

namespace pc::term {

namespace {

// Bytes 0x00-0x1F and 0x7F-0xFF, one character each; '@' before a character takes it from the
// DEC special graphics set, '#' at 0xDB is the solid block. The DEC set's letters: ` diamond,
// a checkerboard, f degree, g plus-minus, j-n and t-x the corners, crossing and lines, y less or
// equal, z greater or equal, { pi, } pound, ~ centred dot.
const char* const low[32] = {
    " ", "o", "o", "v", "@`", "*", "*", "@~",  // 00-07: blank ☺ ☻ ♥ ♦ ♣ ♠ •
    "#", "o", "O", "o", "+",  "d", "d", "*",   // 08-0F: ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    ">", "<", "|", "!", "P",  "S", "_", "|",   // 10-17: ► ◄ ↕ ‼ ¶ § ▬ ↨
    "^", "v", ">", "<", "L",  "-", "^", "v",   // 18-1F: ↑ ↓ → ← ∟ ↔ ▲ ▼
};

const char* const high[129] = {
    "^",                                             // 7F ⌂
    "C",  "u",  "e",  "a",  "a",  "a",  "a",  "c",   // 80-87 Ç ü é â ä à å ç
    "e",  "e",  "e",  "i",  "i",  "i",  "A",  "A",   // 88-8F ê ë è ï î ì Ä Å
    "E",  "a",  "A",  "o",  "o",  "o",  "u",  "u",   // 90-97 É æ Æ ô ö ò û ù
    "y",  "O",  "U",  "c",  "@}", "Y",  "P",  "f",   // 98-9F ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "a",  "i",  "o",  "u",  "n",  "N",  "a",  "o",   // A0-A7 á í ó ú ñ Ñ ª º
    "?",  "-",  "-",  "/",  "/",  "!",  "<",  ">",   // A8-AF ¿ ⌐ ¬ ½ ¼ ¡ « »
    "@a", "@a", "@a", "@x", "@u", "@u", "@u", "@k",  // B0-B7 ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    "@k", "@u", "@x", "@k", "@j", "@j", "@j", "@k",  // B8-BF ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "@m", "@v", "@w", "@t", "@q", "@n", "@t", "@t",  // C0-C7 └ ┴ ┬ ├ ─ ┼ ╞ ╟
    "@m", "@l", "@v", "@w", "@t", "@q", "@n", "@v",  // C8-CF ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "@v", "@w", "@w", "@m", "@m", "@l", "@l", "@n",  // D0-D7 ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    "@n", "@j", "@l", "#",  "@a", "@a", "@a", "@a",  // D8-DF ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    "a",  "B",  "G",  "@{", "S",  "s",  "u",  "t",   // E0-E7 α ß Γ π Σ σ µ τ
    "O",  "O",  "O",  "d",  "8",  "o",  "e",  "n",   // E8-EF Φ Θ Ω δ ∞ φ ε ∩
    "=",  "@g", "@z", "@y", "|",  "|",  "/",  "~",   // F0-F7 ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    "@f", "@~", "@~", "v",  "n",  "2",  "#",  " ",   // F8-FF ° ∙ · √ ⁿ ² ■ blank
};

}  // namespace

NarrowGlyph ascii_glyph(unsigned char ch) {
  const char* s = ch < 0x20 ? low[ch] : ch >= 0x7F ? high[ch - 0x7F] : nullptr;
  NarrowGlyph g;
  if (!s) {
    g.ch = static_cast<char>(ch);
  } else if (ch == 0xDB) {
    g.solid = true;
  } else if (s[0] == '@') {
    g.ch = s[1];
    g.graphics = true;
  } else {
    g.ch = s[0];
  }
  return g;
}

}  // namespace pc::term
