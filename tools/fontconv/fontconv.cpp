// fontconv: converts the TrueType remakes of the IBM PC's ROM fonts (the Ultimate Oldschool PC
// Font Pack, Debian's fonts-pc and fonts-pc-extra) into C++ glyph tables in code page 437 order,
// for the window backend's VGA text modes.
//
//   fontconv --table CP437.txt [--rom-shapes MAP.txt] --out FILE.cpp
//            --font NAME FONT.ttf HEIGHT [--font ...]
//
// Each --font adds one table `const unsigned char NAME[256][HEIGHT]` (8 dots wide, the top bit is
// the left dot). The pack draws every ROM dot as a square of the font's design grid, so the font
// is rasterised through FreeType at its native size (one grid square per pixel), monochrome and
// unhinted, and each pixel is one dot; the glyph is placed in its cell by the font's ascent.
//
// The byte -> character mapping is CP437.txt ("XX U+YYYY" per line). The pack's extended fonts
// draw true Greek letters at the Greek code points and keep the ROM's own shapes of those CP437
// characters at look-alike code points; MAP.txt (same format) names them, and overrides the table
// for those bytes.
//
// Checked, or the build fails: the outlines lie on the dot grid, the cell is 8 dots wide and
// HEIGHT dots high, every byte has a glyph, every glyph fits its cell, and exactly the bytes 00,
// 20 and FF are blank.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "fontconv: %s\n", message.c_str());
  std::exit(1);
}

std::string hex_byte(int b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

std::string code_point(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// Reads "XX U+YYYY ..." lines (comments start with '#') into table; with `complete`, every byte
// must have a line.
void load_map(const std::string& path, std::vector<char32_t>& table, bool complete) {
  std::ifstream in(path);
  if (!in) fail("cannot open " + path);
  std::vector<bool> seen(256, false);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    unsigned byte, cp;
    if (std::sscanf(line.c_str(), "%x U+%x", &byte, &cp) != 2 || byte > 255 || cp > 0x10FFFF)
      fail(path + ": bad line: " + line);
    if (seen[byte]) fail(path + ": byte " + hex_byte(static_cast<int>(byte)) + " given twice");
    table[byte] = cp;
    seen[byte] = true;
  }
  if (complete)
    for (int b = 0; b < 256; ++b)
      if (!seen[b]) fail(path + " has no entry for byte " + hex_byte(b));
}

struct Output {
  std::string name, path;
  int height = 0;
  std::vector<std::vector<unsigned char>> glyphs;  // 256 glyphs, one byte per row
};

// True when every point of the glyph's outline lies on the grid of `unit` font units.
bool outline_on_grid(const FT_Outline& outline, long unit) {
  for (int i = 0; i < outline.n_points; ++i)
    if (outline.points[i].x % unit != 0 || outline.points[i].y % unit != 0) return false;
  return true;
}

void convert(FT_Library library, const std::vector<char32_t>& cp437, Output& o) {
  const std::string& path = o.path;
  const int h = o.height;
  FT_Face face;
  if (FT_New_Face(library, path.c_str(), 0, &face)) fail("cannot open the font " + path);
  if (!FT_IS_SCALABLE(face)) fail(path + " is not an outline font");
  // The design grid: the cell's width (every glyph's advance) is 8 dots; its height (ascent +
  // descent) must then be h dots.
  const long unit = face->max_advance_width / 8;
  const long cell_units = face->ascender - face->descender;
  if (unit < 1 || face->max_advance_width % 8 != 0) fail(path + ": its cell is not 8 dots wide");
  if (cell_units % unit != 0) fail(path + ": its cell is not a whole number of dots high");
  if (cell_units / unit != h)
    fail(path + ": its cell is 8 x " + std::to_string(cell_units / unit) + " dots, not 8 x " +
         std::to_string(h));
  if (face->units_per_EM % unit != 0) fail(path + ": the em is not a whole number of dots");
  const int native = static_cast<int>(face->units_per_EM / unit);
  const int ascent = static_cast<int>(face->ascender / unit);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(native)))
    fail(path + ": cannot be set to " + std::to_string(native) + " pixels");

  o.glyphs.assign(256, std::vector<unsigned char>(static_cast<size_t>(h), 0));
  for (int b = 0; b < 256; ++b) {
    const std::string what = path + ": byte " + hex_byte(b) + " (" + code_point(cp437[b]) + ")";
    FT_UInt index = FT_Get_Char_Index(face, cp437[b]);
    if (index == 0) fail(what + " has no glyph");

    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
      fail(what + ": cannot load the outline");
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) fail(what + " is not an outline");
    if (!outline_on_grid(face->glyph->outline, unit))
      fail(what + ": the outline is not on the font's dot grid");
    if (face->glyph->metrics.horiAdvance != 8 * unit) fail(what + " is not 8 dots wide");

    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_HINTING))
      fail(what + ": cannot be rendered");
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.rows > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
      fail(what + ": not rendered as a monochrome bitmap");
    bool lit = false;
    for (unsigned r = 0; r < bitmap.rows; ++r)
      for (unsigned c = 0; c < bitmap.width; ++c) {
        const unsigned char* line = bitmap.buffer + static_cast<long>(r) * bitmap.pitch;
        if (!((line[c / 8] >> (7 - c % 8)) & 1)) continue;
        const int y = ascent - slot->bitmap_top + static_cast<int>(r);
        const int x = slot->bitmap_left + static_cast<int>(c);
        if (y < 0 || y >= h || x < 0 || x >= 8)
          fail(what + " does not fit its 8 x " + std::to_string(h) + " cell");
        o.glyphs[b][static_cast<size_t>(y)] |= static_cast<unsigned char>(0x80 >> x);
        lit = true;
      }
    const bool blank_byte = b == 0x00 || b == 0x20 || b == 0xFF;
    if (lit == blank_byte) fail(what + (lit ? " is not blank" : " is blank"));
  }
  FT_Done_Face(face);
}

void write_table(std::ostream& out, const Output& o) {
  int h = o.height;
  out << "\n// " << o.name << ": 256 glyphs of 8 x " << h << " dots from " << o.path << "\n";
  out << "extern const unsigned char " << o.name << "[256][" << h << "];\n";
  out << "const unsigned char " << o.name << "[256][" << h << "] = {\n";
  for (int g = 0; g < 256; ++g) {
    out << "    {";
    for (int r = 0; r < h; ++r) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X", o.glyphs[g][r]);
      out << (r ? ", " : "") << buf;
    }
    out << "},  // " << hex_byte(g) << "\n";
  }
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string table_path, rom_shapes_path, out_path;
  std::vector<Output> outputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto need = [&](int n) {
      if (i + n >= argc) fail("option " + a + " needs " + std::to_string(n) + " value(s)");
    };
    if (a == "--table") {
      need(1);
      table_path = argv[++i];
    } else if (a == "--rom-shapes") {
      need(1);
      rom_shapes_path = argv[++i];
    } else if (a == "--out") {
      need(1);
      out_path = argv[++i];
    } else if (a == "--font") {
      need(3);
      Output o;
      o.name = argv[++i];
      o.path = argv[++i];
      char* end = nullptr;
      long h = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || h < 1 || h > 32) fail(std::string("bad cell height ") + argv[i]);
      o.height = static_cast<int>(h);
      outputs.push_back(o);
    } else {
      fail("unknown argument " + a);
    }
  }
  if (table_path.empty() || out_path.empty() || outputs.empty())
    fail(
        "usage: fontconv --table CP437.txt [--rom-shapes MAP.txt] --out FILE.cpp "
        "--font NAME FONT.ttf HEIGHT ...");
  std::vector<char32_t> cp437(256, 0);
  load_map(table_path, cp437, true);
  if (!rom_shapes_path.empty()) load_map(rom_shapes_path, cp437, false);

  FT_Library library;
  if (FT_Init_FreeType(&library)) fail("cannot start FreeType");
  for (Output& o : outputs) convert(library, cp437, o);
  FT_Done_FreeType(library);

  std::ostringstream out;
  out << "// Generated by tools/fontconv; do not edit. CP437 glyph tables of the window backend's\n"
      << "// text modes, converted to bitmaps from the Ultimate Oldschool PC Font Pack by VileR\n"
      << "// (int10h.org), licensed under CC BY-SA 4.0; see NOTICE.\n"
      << "namespace pc {\n";
  for (const Output& o : outputs) write_table(out, o);
  out << "\n}  // namespace pc\n";
  std::ofstream file(out_path);
  file << out.str();
  if (!file) fail("cannot write " + out_path);
  return 0;
}
