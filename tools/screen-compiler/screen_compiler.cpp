// screen-compiler: turns an editable screen source into the exact bytes of a text-screen image
// (cells row after row, character byte then attribute byte), written as a C++ array definition.
//
// SOURCE FORMAT (UTF-8 text; a line whose first character is '#' is a comment everywhere)
//
//   screen NAME WxH        the image's name and size in cells (width x height); first directive
//   stored N               optional: the stored size in bytes, at least W*H*2; the bytes after
//                          the drawn cells are filled with `pad` cells
//   pad CC AA              optional: character and attribute (hex) of padding cells; default 20 07
//   key K AA               attribute key: the one character K in an attrs grid means attribute AA
//                          (hex). Built in: the hex digits 0-9 a-f mean that foreground colour on
//                          black (attribute 00-0f); they cannot be redefined.
//   base FILE              optional: start from the cells of another source (same W and H), path
//                          relative to this file; its chars and attrs sections may then be left out
//   chars [R]              followed by R grid lines (default H) of W glyphs: the characters of
//                          rows 1 to R; rows not given stay blanks (20 07) or those of the base
//   attrs [R]              followed by R grid lines of W keys: the attributes of rows 1 to R
//   insert FILE X Y        draws the image of another source with its top-left cell at column X,
//                          row Y (cells outside this image are dropped), in source order with
//                          recolor and cell
//   recolor [rows A-B] [cols C-D] AA=BB ...
//                          maps attribute AA to BB (hex) in every cell of the (optional) rows and
//                          columns, counted from 1; the pairs of one line apply together, lines
//                          apply in order, after the grids
//   cell X Y G AA          sets the cell in column X, row Y to glyph G and attribute AA (hex)
//   sweep N AA AA ...      makes N frames NAME1..NAMEn instead of one image, plus the array
//                          `const unsigned char* const NAME[N]`. In frame n the band of L given
//                          attributes covers cells n-L+1 .. n (cells counted from 1 row after row;
//                          the cells outside the image are dropped): cell n-L+1+i gets band[i].
//
// A grid line is the W cells between two '|' characters: "|" + W code points + "|", so trailing
// blanks survive editors and a wrong width is caught. Glyphs are the Unicode forms of code page
// 437 as a VGA shows them (the table in platform/pc/cp437.cpp): a blank is 0x20, U+2400 (the symbol
// for NUL) stands for byte 0x00 and U+00A0 (no-break space) for 0xFF.
//
// USAGE
//   screen-compiler [--name NAME] [--size N] [--include HEADER] [-o OUT.cpp] [--depfile D] SRC
//       Compiles SRC. --name and --size check the source's name and stored size; --include
//       adds #include "HEADER" so that the compiler checks the definition against its
//       declaration; --depfile writes a make-style dependency file (SRC and its base files).
//   screen-compiler --decompile NAME WxH [--stored N] [-o OUT.src] IMAGE.bin
//       Writes a source for the raw image bytes, for editing an existing image.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/pc/cp437.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "screen-compiler: %s\n", message.c_str());
  std::exit(1);
}

// ---- UTF-8 and code page 437 ------------------------------------------------------------

bool decode_utf8(const std::string& s, std::vector<char32_t>& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80             ? 0
                : (c & 0xE0) == 0xC0 ? 1
                : (c & 0xF0) == 0xE0 ? 2
                : (c & 0xF8) == 0xF0 ? 3
                                     : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) return false;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

std::string encode_utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

constexpr char32_t NUL_SYMBOL = 0x2400;

// The glyph written for byte `b` in a source.
char32_t glyph_of(unsigned char b) { return b == 0 ? NUL_SYMBOL : cp437_unicode[b]; }

int byte_of(char32_t glyph) {
  static const std::unordered_map<char32_t, int> table = [] {
    std::unordered_map<char32_t, int> t;
    for (int b = 1; b < 256; ++b) t.emplace(cp437_unicode[b], b);
    t[NUL_SYMBOL] = 0;
    return t;
  }();
  auto it = table.find(glyph);
  return it == table.end() ? -1 : it->second;
}

// ---- the parsed source -------------------------------------------------------------------

struct Image {
  std::string name;
  int width = 0, height = 0;
  long stored = -1;  // -1: width * height * 2
  unsigned char pad_char = 0x20, pad_attr = 0x07;
  std::vector<unsigned char> chars, attrs;  // width * height each
  bool have_chars = false, have_attrs = false;
  std::vector<unsigned char> band;  // sweep colours
  int frames = 0;                   // 0: one image
  std::vector<std::string> files;   // this source and its bases, for the dependency file
};

struct Reader {
  std::string path;
  std::vector<std::string> lines;
  size_t next = 0;

  explicit Reader(const std::string& p) : path(p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) fail("cannot open " + p);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
  }
  [[noreturn]] void error(const std::string& message) const {
    fail(path + ":" + std::to_string(next) + ": " + message);
  }
};

int parse_hex_byte(const Reader& r, const std::string& word) {
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 16);
  if (word.empty() || *end != '\0' || v < 0 || v > 255) r.error("not a hex byte: \"" + word + "\"");
  return static_cast<int>(v);
}

int parse_int(const Reader& r, const std::string& word, long lo, long hi) {
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  if (word.empty() || *end != '\0' || v < lo || v > hi)
    r.error("expected a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ": \"" +
            word + "\"");
  return static_cast<int>(v);
}

void parse_range(const Reader& r, const std::string& word, int limit, int& lo, int& hi) {
  size_t dash = word.find('-');
  if (dash == std::string::npos) {
    lo = hi = parse_int(r, word, 1, limit);
  } else {
    lo = parse_int(r, word.substr(0, dash), 1, limit);
    hi = parse_int(r, word.substr(dash + 1), lo, limit);
  }
}

std::vector<std::string> split_words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// Reads the H grid lines of a section into code points.
std::vector<std::vector<char32_t>> read_grid(Reader& r, const Image& img, int rows) {
  std::vector<std::vector<char32_t>> grid;
  std::vector<char32_t> cps;
  while (static_cast<int>(grid.size()) < rows) {
    if (r.next >= r.lines.size())
      r.error("the grid ends after " + std::to_string(grid.size()) + " of " + std::to_string(rows) +
              " rows");
    const std::string& line = r.lines[r.next++];
    if (!line.empty() && line[0] == '#') continue;
    if (!decode_utf8(line, cps)) r.error("not UTF-8");
    if (cps.size() < 2 || cps.front() != U'|' || cps.back() != U'|')
      r.error("a grid row is written between two '|'");
    if (static_cast<int>(cps.size()) != img.width + 2)
      r.error("the row has " + std::to_string(cps.size() - 2) + " cells, not " +
              std::to_string(img.width));
    grid.emplace_back(cps.begin() + 1, cps.end() - 1);
  }
  return grid;
}

Image parse(const std::string& path, int depth = 0);

void parse_into(Image& img, Reader& r, int depth) {
  std::map<char32_t, unsigned char> keys;
  for (char c = '0'; c <= '9'; ++c)
    keys[static_cast<char32_t>(c)] = static_cast<unsigned char>(c - '0');
  for (char c = 'a'; c <= 'f'; ++c)
    keys[static_cast<char32_t>(c)] = static_cast<unsigned char>(c - 'a' + 10);
  std::vector<std::vector<std::vector<char32_t>>> attr_grids;
  // Recolours and cell edits run after the attrs grid is resolved, in source order.
  struct Edit {
    size_t line;
    std::vector<std::string> words;
  };
  std::vector<Edit> edits;

  while (r.next < r.lines.size()) {
    const std::string& line = r.lines[r.next++];
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> w = split_words(line);
    if (w.empty()) continue;
    const std::string& d = w[0];
    if (img.name.empty() && d != "screen") r.error("the first directive is \"screen NAME WxH\"");
    if (d == "screen") {
      if (!img.name.empty()) r.error("a second \"screen\"");
      if (w.size() != 3) r.error("usage: screen NAME WxH");
      img.name = w[1];
      for (char c : img.name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
          r.error("the name is a C++ identifier");
      size_t x = w[2].find('x');
      if (x == std::string::npos) r.error("the size is written WxH, as in 80x25");
      img.width = parse_int(r, w[2].substr(0, x), 1, 80);
      img.height = parse_int(r, w[2].substr(x + 1), 1, 400);
      img.chars.assign(static_cast<size_t>(img.width * img.height), 0x20);
      img.attrs.assign(static_cast<size_t>(img.width * img.height), 0x07);
    } else if (d == "stored") {
      if (w.size() != 2) r.error("usage: stored N");
      img.stored = parse_int(r, w[1], 1, 1 << 20);
    } else if (d == "pad") {
      if (w.size() != 3) r.error("usage: pad CC AA");
      img.pad_char = static_cast<unsigned char>(parse_hex_byte(r, w[1]));
      img.pad_attr = static_cast<unsigned char>(parse_hex_byte(r, w[2]));
    } else if (d == "key") {
      std::vector<char32_t> k;
      if (w.size() != 3 || !decode_utf8(w[1], k) || k.size() != 1)
        r.error("usage: key K AA (K one character)");
      if ((k[0] >= U'0' && k[0] <= U'9') || (k[0] >= U'a' && k[0] <= U'f'))
        r.error("the hex digits 0-9 a-f are built-in keys");
      if (k[0] == U'|') r.error("'|' cannot be a key");
      keys[k[0]] = static_cast<unsigned char>(parse_hex_byte(r, w[2]));
    } else if (d == "base") {
      if (w.size() != 2) r.error("usage: base FILE");
      if (depth > 8) r.error("bases nest too deep");
      fs::path base = fs::path(r.path).parent_path() / w[1];
      Image b = parse(base.string(), depth + 1);
      if (b.width != img.width || b.height != img.height) r.error("the base has another size");
      if (b.frames) r.error("the base is a set of frames");
      img.chars = b.chars;
      img.attrs = b.attrs;
      img.have_chars = img.have_attrs = true;
      img.files.insert(img.files.end(), b.files.begin(), b.files.end());
    } else if (d == "chars") {
      if (w.size() > 2) r.error("usage: chars [ROWS]");
      const int rows = w.size() == 2 ? parse_int(r, w[1], 1, img.height) : img.height;
      auto grid = read_grid(r, img, rows);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < img.width; ++x) {
          int b = byte_of(grid[y][x]);
          if (b < 0) {
            r.next = r.next - static_cast<size_t>(rows) + static_cast<size_t>(y) + 1;
            r.error("column " + std::to_string(x + 1) + ": U+" + [&] {
              char buf[16];
              std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(grid[y][x]));
              return std::string(buf);
            }() + " is not a code page 437 glyph");
          }
          img.chars[static_cast<size_t>(y * img.width + x)] = static_cast<unsigned char>(b);
        }
      img.have_chars = true;
    } else if (d == "attrs") {
      if (w.size() > 2) r.error("usage: attrs [ROWS]");
      attr_grids.push_back(
          read_grid(r, img, w.size() == 2 ? parse_int(r, w[1], 1, img.height) : img.height));
      // Keys may be defined after the grid: resolve it at the end, remembering where it was.
      edits.push_back({r.next, {"@attrs", std::to_string(attr_grids.size() - 1)}});
    } else if (d == "recolor" || d == "cell") {
      edits.push_back({r.next, w});
    } else if (d == "insert") {
      if (w.size() != 4) r.error("usage: insert FILE X Y");
      if (depth > 8) r.error("inserts nest too deep");
      edits.push_back({r.next, w});
    } else if (d == "sweep") {
      if (w.size() < 3) r.error("usage: sweep N AA AA ...");
      img.frames = parse_int(r, w[1], 1, 999);
      for (size_t i = 2; i < w.size(); ++i)
        img.band.push_back(static_cast<unsigned char>(parse_hex_byte(r, w[i])));
    } else {
      r.error("unknown directive \"" + d + "\"");
    }
  }
  if (img.name.empty()) r.error("no \"screen\" directive");

  for (const Edit& e : edits) {
    r.next = e.line;
    const auto& w = e.words;
    if (w[0] == "@attrs") {
      const auto& attr_grid = attr_grids[std::stoul(w[1])];
      const int rows = static_cast<int>(attr_grid.size());
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < img.width; ++x) {
          auto it = keys.find(attr_grid[y][x]);
          if (it == keys.end()) {
            r.next = e.line - static_cast<size_t>(rows) + static_cast<size_t>(y) + 1;
            r.error("column " + std::to_string(x + 1) + ": \"" + encode_utf8(attr_grid[y][x]) +
                    "\" is not a key");
          }
          img.attrs[static_cast<size_t>(y * img.width + x)] = it->second;
        }
      img.have_attrs = true;
    } else if (w[0] == "recolor") {
      int r0 = 1, r1 = img.height, c0 = 1, c1 = img.width;
      size_t i = 1;
      while (i + 1 < w.size() && (w[i] == "rows" || w[i] == "cols")) {
        if (w[i] == "rows")
          parse_range(r, w[i + 1], img.height, r0, r1);
        else
          parse_range(r, w[i + 1], img.width, c0, c1);
        i += 2;
      }
      if (i >= w.size()) r.error("usage: recolor [rows A-B] [cols C-D] AA=BB ...");
      int map[256];
      for (int a = 0; a < 256; ++a) map[a] = a;
      for (; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        if (eq == std::string::npos) r.error("a recolour pair is written AA=BB");
        map[parse_hex_byte(r, w[i].substr(0, eq))] = parse_hex_byte(r, w[i].substr(eq + 1));
      }
      for (int y = r0; y <= r1; ++y)
        for (int x = c0; x <= c1; ++x) {
          unsigned char& a = img.attrs[static_cast<size_t>((y - 1) * img.width + x - 1)];
          a = static_cast<unsigned char>(map[a]);
        }
    } else if (w[0] == "insert") {
      Image part = parse((fs::path(r.path).parent_path() / w[1]).string(), depth + 1);
      if (part.frames) r.error("the inserted source is a set of frames");
      const int x0 = parse_int(r, w[2], 1, img.width), y0 = parse_int(r, w[3], 1, img.height);
      for (int y = 0; y < part.height && y0 + y <= img.height; ++y)
        for (int x = 0; x < part.width && x0 + x <= img.width; ++x) {
          size_t from = static_cast<size_t>(y * part.width + x);
          size_t to = static_cast<size_t>((y0 + y - 1) * img.width + x0 + x - 1);
          img.chars[to] = part.chars[from];
          img.attrs[to] = part.attrs[from];
        }
      img.files.insert(img.files.end(), part.files.begin(), part.files.end());
    } else {  // cell X Y G AA
      std::vector<char32_t> g;
      if (w.size() != 5 || !decode_utf8(w[3], g) || g.size() != 1) r.error("usage: cell X Y G AA");
      int x = parse_int(r, w[1], 1, img.width), y = parse_int(r, w[2], 1, img.height);
      int b = byte_of(g[0]);
      if (b < 0) r.error("not a code page 437 glyph: " + w[3]);
      size_t at = static_cast<size_t>((y - 1) * img.width + x - 1);
      img.chars[at] = static_cast<unsigned char>(b);
      img.attrs[at] = static_cast<unsigned char>(parse_hex_byte(r, w[4]));
    }
  }
  if (!img.have_chars) r.error("no \"chars\" section and no base");
  if (!img.have_attrs) r.error("no \"attrs\" section and no base");
  long drawn = static_cast<long>(img.width) * img.height * 2;
  if (img.stored < 0) img.stored = drawn;
  if (img.stored < drawn)
    r.error("stored " + std::to_string(img.stored) + " bytes is less than the " +
            std::to_string(drawn) + " drawn");
}

Image parse(const std::string& path, int depth) {
  Reader r(path);
  Image img;
  img.files.push_back(fs::absolute(path).lexically_normal().string());
  parse_into(img, r, depth);
  return img;
}

// ---- output ----------------------------------------------------------------------------------

std::vector<unsigned char> bytes_of(const Image& img, const std::vector<unsigned char>& attrs) {
  std::vector<unsigned char> out;
  out.reserve(static_cast<size_t>(img.stored));
  for (size_t i = 0; i < img.chars.size(); ++i) {
    out.push_back(img.chars[i]);
    out.push_back(attrs[i]);
  }
  while (static_cast<long>(out.size()) < img.stored)
    out.push_back(out.size() % 2 == 0 ? img.pad_char : img.pad_attr);
  return out;
}

void write_array(std::ostream& out, const std::string& name,
                 const std::vector<unsigned char>& bytes) {
  out << "extern const unsigned char " << name << "[" << bytes.size() << "];\n";
  out << "const unsigned char " << name << "[" << bytes.size() << "] = {";
  char buf[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    std::snprintf(buf, sizeof buf, " 0x%02X,", bytes[i]);
    out << buf;
  }
  out << "\n};\n";
}

std::string compile(const Image& img, const std::string& source, const std::string& include) {
  std::ostringstream out;
  out << "// Generated by screen-compiler from " << fs::path(source).filename().string()
      << ": edit the source, not this file.\n";
  if (!include.empty()) out << "#include \"" << include << "\"\n";
  out << "\n";
  if (img.frames == 0) {
    write_array(out, img.name, bytes_of(img, img.attrs));
    return out.str();
  }
  const int cells = img.width * img.height;
  const int band = static_cast<int>(img.band.size());
  for (int n = 1; n <= img.frames; ++n) {
    std::vector<unsigned char> attrs = img.attrs;
    for (int i = 0; i < band; ++i) {
      int cell = n - band + 1 + i;  // counted from 1
      if (cell >= 1 && cell <= cells)
        attrs[static_cast<size_t>(cell - 1)] = img.band[static_cast<size_t>(i)];
    }
    write_array(out, img.name + std::to_string(n), bytes_of(img, attrs));
  }
  out << "extern const unsigned char* const " << img.name << "[" << img.frames << "];\n";
  out << "const unsigned char* const " << img.name << "[" << img.frames << "] = {";
  for (int n = 1; n <= img.frames; ++n)
    out << (n % 8 == 1 ? "\n    " : " ") << img.name << n << ",";
  out << "\n};\n";
  return out.str();
}

void write_file(const std::string& path, const std::string& text) {
  if (path.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) fail("cannot write " + path);
}

// A source for raw image bytes. Attributes below 0x10 use the built-in hex keys; the others get
// letters in order of first use, then letters of Latin Extended-A and beyond when those run out.
std::string decompile(const std::string& name, int width, int height, long stored,
                      const std::vector<unsigned char>& bytes) {
  const long drawn = static_cast<long>(width) * height * 2;
  if (static_cast<long>(bytes.size()) < drawn) fail("the image holds fewer bytes than WxH cells");
  static const std::string ascii = "ABCDEFGHIJKLMNOPQRSTUVWXYZghijklmnopqrstuvwxyz";
  std::map<int, std::string> key_of;
  std::string keylines;
  for (long i = 1; i < drawn; i += 2) {
    int a = bytes[static_cast<size_t>(i)];
    if (a < 0x10 || key_of.count(a)) continue;
    const size_t n = key_of.size();
    std::string k = n < ascii.size() ? std::string(1, ascii[n])
                                     : encode_utf8(static_cast<char32_t>(0x100 + n - ascii.size()));
    key_of[a] = k;
    char buf[32];
    std::snprintf(buf, sizeof buf, " %02x\n", a);
    keylines += "key " + k + buf;
  }
  std::ostringstream out;
  out << "# Decompiled by screen-compiler.\nscreen " << name << " " << width << "x" << height
      << "\n";
  if (stored != drawn) {
    out << "stored " << stored << "\n";
    if (static_cast<long>(bytes.size()) >= drawn + 2) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "pad %02x %02x\n", bytes[static_cast<size_t>(drawn)],
                    bytes[static_cast<size_t>(drawn + 1)]);
      out << buf;
    }
  }
  out << keylines << "chars\n";
  for (int y = 0; y < height; ++y) {
    out << '|';
    for (int x = 0; x < width; ++x)
      out << encode_utf8(glyph_of(bytes[static_cast<size_t>((y * width + x) * 2)]));
    out << "|\n";
  }
  out << "attrs\n";
  for (int y = 0; y < height; ++y) {
    out << '|';
    for (int x = 0; x < width; ++x) {
      int a = bytes[static_cast<size_t>((y * width + x) * 2 + 1)];
      if (a < 0x10)
        out << "0123456789abcdef"[a];
      else
        out << key_of[a];
    }
    out << "|\n";
  }
  return out.str();
}

// The usage text: on stdout with status 0 when asked for, else on stderr with status 1.
[[noreturn]] void usage(bool asked = false) {
  std::fputs(
      "usage: screen-compiler [--name NAME] [--size N] [--include HEADER] [-o OUT] [--depfile D] "
      "SRC\n"
      "       screen-compiler --decompile NAME WxH [--stored N] [-o OUT] IMAGE.bin\n"
      "The source format is described at the top of tools/screen-compiler/screen_compiler.cpp.\n",
      asked ? stdout : stderr);
  std::exit(asked ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, depfile, include, name, source, decompile_name, decompile_size;
  long size = -1, stored = -1;
  bool decompiling = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (a == "-o")
      output = value();
    else if (a == "--depfile")
      depfile = value();
    else if (a == "--include")
      include = value();
    else if (a == "--name")
      name = value();
    else if (a == "--size")
      size = std::strtol(value().c_str(), nullptr, 10);
    else if (a == "--stored")
      stored = std::strtol(value().c_str(), nullptr, 10);
    else if (a == "--decompile") {
      decompiling = true;
      decompile_name = value();
      decompile_size = value();
    } else if (a == "-h" || a == "--help")
      usage(true);
    else if (!a.empty() && a[0] == '-')
      usage();
    else if (source.empty())
      source = a;
    else
      usage();
  }
  if (source.empty()) usage();

  if (decompiling) {
    int w = 0, h = 0;
    if (std::sscanf(decompile_size.c_str(), "%dx%d", &w, &h) != 2 || w < 1 || w > 80 || h < 1 ||
        h > 400)
      fail("the size is written WxH, as in 80x25");
    std::ifstream in(source, std::ios::binary);
    if (!in) fail("cannot open " + source);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (stored < 0) stored = static_cast<long>(bytes.size());
    write_file(output, decompile(decompile_name, w, h, stored, bytes));
    return 0;
  }

  Image img = parse(source);
  if (!name.empty() && name != img.name)
    fail(source + ": the image is " + img.name + ", not " + name);
  if (size >= 0 && size != img.stored)
    fail(source + ": " + img.name + " is stored in " + std::to_string(img.stored) + " bytes, not " +
         std::to_string(size));
  write_file(output, compile(img, source, include));
  if (!depfile.empty()) {
    std::string deps =
        fs::absolute(output.empty() ? "-" : output).lexically_normal().string() + ":";
    for (const std::string& f : img.files) deps += " " + f;
    deps += "\n";
    write_file(depfile, deps);
  }
  return 0;
}
