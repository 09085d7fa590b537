// fontconv: converts Linux console fonts (PSF 1 or 2, optionally gzip-compressed) into C++
// glyph tables in code page 437 order, for the window backend's VGA text modes.
//
//   fontconv --table CP437.txt --out FILE.cpp
//            --font NAME FONT.psf.gz [--replace HEX,HEX.. --from DONOR.psf.gz DONOR.sfm.gz] ...
//
// Each --font adds one table `const unsigned char NAME[256][height]` (8 dots wide, the top bit is
// the left dot). A font that carries a Unicode table must show the CP437 glyph at every byte;
// the build fails otherwise. A font without one is taken as CP437 except at the bytes listed in
// --replace, whose glyphs come from the donor font at the byte that the donor's Unicode map
// (a console-data .sfm file) gives for the same character.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "fontconv: %s\n", message.c_str());
  std::exit(1);
}

std::vector<unsigned char> read_gz(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");  // reads plain files as they are, too
  if (!f) fail("cannot open " + path);
  std::vector<unsigned char> data;
  unsigned char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
  bool bad = n < 0;
  gzclose(f);
  if (bad) fail("cannot read " + path);
  return data;
}

struct Font {
  int height = 0;
  std::vector<std::vector<unsigned char>> glyphs;  // 256 or more glyphs, one byte per row
  std::map<int, std::set<char32_t>> unicode;       // glyph -> characters it shows (may be empty)
};

uint32_t le32(const std::vector<unsigned char>& d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// Decodes one UTF-8 sequence at d[p]; advances p.
char32_t utf8_at(const std::vector<unsigned char>& d, size_t& p) {
  unsigned char b = d[p++];
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t c = more == 3 ? b & 0x07 : more == 2 ? b & 0x0F : more == 1 ? b & 0x1F : b;
  for (; more > 0 && p < d.size(); --more) c = (c << 6) | (d[p++] & 0x3F);
  return c;
}

Font load_psf(const std::string& path) {
  std::vector<unsigned char> d = read_gz(path);
  Font font;
  size_t count, bytes_per_glyph, header, width;
  bool has_table, psf2;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    psf2 = false;
    count = (d[2] & 1) ? 512 : 256;
    has_table = (d[2] & 6) != 0;
    font.height = d[3];
    bytes_per_glyph = font.height;
    header = 4;
    width = 8;
  } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
    psf2 = true;
    header = le32(d, 8);
    has_table = (le32(d, 12) & 1) != 0;
    count = le32(d, 16);
    bytes_per_glyph = le32(d, 20);
    font.height = static_cast<int>(le32(d, 24));
    width = le32(d, 28);
  } else {
    fail(path + " is not a PSF font");
  }
  if (width != 8 || font.height < 1 || bytes_per_glyph != static_cast<size_t>(font.height))
    fail(path + ": only fonts 8 dots wide are supported");
  if (count < 256 || header + count * bytes_per_glyph > d.size()) fail(path + " is truncated");
  for (size_t g = 0; g < count; ++g)
    font.glyphs.emplace_back(d.begin() + header + g * bytes_per_glyph,
                             d.begin() + header + (g + 1) * bytes_per_glyph);
  if (!has_table) return font;

  // The Unicode table: per glyph, its characters, then a terminator (PSF1: 0xFFFF words with
  // 0xFFFE starting sequences; PSF2: UTF-8 with 0xFF and 0xFE).
  size_t p = header + count * bytes_per_glyph;
  for (size_t g = 0; g < count && p < d.size(); ++g) {
    bool in_sequence = false;
    std::set<char32_t>& chars = font.unicode[static_cast<int>(g)];
    for (;;) {
      if (psf2) {
        if (p >= d.size()) break;
        if (d[p] == 0xFF) {
          ++p;
          break;
        }
        if (d[p] == 0xFE) {
          ++p;
          in_sequence = true;
          continue;
        }
        char32_t c = utf8_at(d, p);
        if (!in_sequence) chars.insert(c);
      } else {
        if (p + 1 >= d.size()) {
          p = d.size();
          break;
        }
        unsigned w = d[p] | d[p + 1] << 8;
        p += 2;
        if (w == 0xFFFF) break;
        if (w == 0xFFFE) {
          in_sequence = true;
          continue;
        }
        if (!in_sequence) chars.insert(w);
      }
    }
  }
  return font;
}

// CP437 byte -> Unicode, from the project's reference table ("XX U+YYYY c" per line).
std::vector<char32_t> load_cp437(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot open " + path);
  std::vector<char32_t> table(256, 0);
  std::vector<bool> seen(256, false);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    unsigned byte, cp;
    if (std::sscanf(line.c_str(), "%x U+%x", &byte, &cp) != 2 || byte > 255)
      fail(path + ": bad line: " + line);
    table[byte] = cp;
    seen[byte] = true;
  }
  for (int b = 0; b < 256; ++b)
    if (!seen[b]) fail(path + " has no entry for every byte");
  return table;
}

// A console-data .sfm map: "0xNN U+XXXX [U+YYYY ...]" -> character -> first byte showing it.
std::map<char32_t, int> load_sfm(const std::string& path) {
  std::vector<unsigned char> d = read_gz(path);
  std::istringstream in(std::string(d.begin(), d.end()));
  std::map<char32_t, int> byte_of;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string first, word;
    fields >> first;
    int byte = static_cast<int>(std::strtol(first.c_str(), nullptr, 0));
    while (fields >> word)
      if (word.size() > 2 && word[0] == 'U' && word[1] == '+')
        byte_of.emplace(static_cast<char32_t>(std::strtoul(word.c_str() + 2, nullptr, 16)), byte);
  }
  return byte_of;
}

struct Output {
  std::string name, path, source;  // source: where the glyphs come from, for the comment
  std::string replace, donor_font, donor_map;
  Font font;
};

void write_table(std::ostream& out, const Output& o) {
  int h = o.font.height;
  out << "\n// " << o.name << ": 256 glyphs of 8 x " << h << " dots from " << o.source << "\n";
  out << "extern const unsigned char " << o.name << "[256][" << h << "];\n";
  out << "const unsigned char " << o.name << "[256][" << h << "] = {\n";
  for (int g = 0; g < 256; ++g) {
    out << "    {";
    for (int r = 0; r < h; ++r) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X", o.font.glyphs[g][r]);
      out << (r ? ", " : "") << buf;
    }
    char comment[16];
    std::snprintf(comment, sizeof comment, "  // %02X", g);
    out << "}," << comment << "\n";
  }
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string table_path, out_path;
  std::vector<Output> outputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto need = [&](int n) {
      if (i + n >= argc) fail("option " + a + " needs " + std::to_string(n) + " value(s)");
    };
    if (a == "--table") {
      need(1);
      table_path = argv[++i];
    } else if (a == "--out") {
      need(1);
      out_path = argv[++i];
    } else if (a == "--font") {
      need(2);
      Output o;
      o.name = argv[++i];
      o.path = o.source = argv[++i];
      outputs.push_back(o);
    } else if (a == "--replace") {
      need(4);
      if (outputs.empty() || std::string(argv[i + 2]) != "--from")
        fail("usage: --font NAME FONT --replace HEX,.. --from DONOR MAP");
      Output& o = outputs.back();
      o.replace = argv[i + 1];
      o.donor_font = argv[i + 3];
      o.donor_map = argv[i + 4];
      o.source += " with the glyphs of " + o.donor_font + " at " + o.replace;
      i += 4;
    } else {
      fail("unknown argument " + a);
    }
  }
  if (table_path.empty() || out_path.empty() || outputs.empty())
    fail("usage: fontconv --table CP437.txt --out FILE.cpp --font NAME FONT.psf.gz ...");
  std::vector<char32_t> cp437 = load_cp437(table_path);

  for (Output& o : outputs) {
    const std::string& path = o.path;
    o.font = load_psf(path);

    if (!o.font.unicode.empty()) {
      // 0x00 and 0xFF are blanks; every other byte must show its CP437 character.
      for (int b = 1; b < 255; ++b)
        if (!o.font.unicode[b].count(cp437[b])) {
          char msg[96];
          std::snprintf(msg, sizeof msg, ": byte %02X does not show U+%04X", b,
                        static_cast<unsigned>(cp437[b]));
          fail(path + msg);
        }
    }
    if (!o.replace.empty()) {
      Font donor = load_psf(o.donor_font);
      if (donor.height != o.font.height) fail(o.donor_font + " differs in height from " + path);
      std::map<char32_t, int> donor_byte = load_sfm(o.donor_map);
      std::istringstream list(o.replace);
      std::string item;
      while (std::getline(list, item, ',')) {
        int b = static_cast<int>(std::strtol(item.c_str(), nullptr, 16));
        if (b < 0 || b > 255) fail("bad byte " + item);
        auto it = donor_byte.find(cp437[b]);
        if (it == donor_byte.end()) fail(o.donor_map + " has no glyph for byte " + item);
        o.font.glyphs[b] = donor.glyphs[it->second];
      }
    }
  }

  std::ostringstream out;
  out << "// Generated by tools/fontconv from console-data fonts (GPL-2+); do not edit.\n"
      << "// CP437 glyph tables of the window backend's text modes.\n"
      << "namespace pc {\n";
  for (const Output& o : outputs) write_table(out, o);
  out << "\n}  // namespace pc\n";
  std::ofstream file(out_path);
  file << out.str();
  if (!file) fail("cannot write " + out_path);
  return 0;
}
