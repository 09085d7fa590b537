// The questions asked of the terminal and the reading of its answers.
#include "terminal_queries.h"

#include <cstring>
#include <vector>

namespace pc::term {

namespace {

// The 24-bit colour that the SGR read-back sets: unlikely to be anyone's palette colour, so that
// a terminal that rounds it to its palette says so.
const char READ_BACK_SGR[] = "\x1b[48;2;1;2;3m";

// The numbers of a parameter string ("0;48:2::1:2:3"), -1 for an empty one.
std::vector<int> numbers(const std::string& s, size_t from, size_t to) {
  std::vector<int> out;
  int value = -1;
  for (size_t i = from; i < to; ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      if (value < 100000) value = (value < 0 ? 0 : value * 10) + (c - '0');
    } else if (c == ';' || c == ':') {
      out.push_back(value);
      value = -1;
    } else {
      return {};
    }
  }
  out.push_back(value);
  return out;
}

bool starts_with(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The text of a DCS or OSC string between its introducer (2 bytes) and its terminator.
std::string string_body(const std::string& report) {
  size_t end = report.size();
  if (end >= 2 && report[end - 2] == '\x1b' && report[end - 1] == '\\')
    end -= 2;
  else if (end >= 1 && report[end - 1] == '\x07')
    end -= 1;
  return end > 2 ? report.substr(2, end - 2) : std::string();
}

// DECRPSS of the SGR: "1$r" and the SGR that is set. 24-bit colour when it names the colour
// set, as "48;2;1;2;3" or "48:2::1:2:3" (ISO 8613-6, with the colour space left empty).
bool read_back_keeps_24_bit(const std::string& body) {
  if (!starts_with(body, "1$r") || body.empty() || body.back() != 'm') return false;
  std::vector<int> n = numbers(body, 3, body.size() - 1);
  for (size_t i = 0; i + 4 < n.size(); ++i) {
    if (n[i] != 48 || n[i + 1] != 2) continue;
    size_t k = i + 2;
    if (k + 3 < n.size() && n[k] == -1 && n[k + 1] == 1) ++k;  // the empty colour space
    if (k + 2 < n.size() && n[k] == 1 && n[k + 1] == 2 && n[k + 2] == 3) return true;
  }
  return false;
}

// XTGETTCAP: "1+r" and the hex-coded name (with "=" and its value); "0+r" when not known.
bool capability_says_24_bit(const std::string& body) {
  if (!starts_with(body, "1+r")) return false;
  std::string name =
      body.substr(3, body.find('=') == std::string::npos ? std::string::npos : body.find('=') - 3);
  for (char& c : name)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return name == "524742" || name == "5463";  // RGB, Tc
}

}  // namespace

std::string questions(unsigned which) {
  std::string q;
  if (which & ASK_COLOUR) {
    // XTGETTCAP RGB and Tc; the SGR read back; two colours of the palette; the SGR reset.
    q += "\x1bP+q524742\x1b\\\x1bP+q5463\x1b\\";
    q += READ_BACK_SGR;
    q += "\x1bP$qm\x1b\\";
    q += "\x1b]4;1;?\x1b\\\x1b]4;255;?\x1b\\";
    q += "\x1b[0m";
  }
  if (which & ASK_CELL_SIZE) q += "\x1b[16t\x1b[14t";
  q += "\x1b[c";
  return q;
}

bool take_report(const std::string& report, TerminalAnswers& answers) {
  if (starts_with(report, "\x1bP")) {
    std::string body = string_body(report);
    if (read_back_keeps_24_bit(body) || capability_says_24_bit(body)) {
      answers.direct_colour = true;
      return true;
    }
    return starts_with(body, "1$r") || starts_with(body, "0$r") || starts_with(body, "1+r") ||
           starts_with(body, "0+r");
  }
  if (starts_with(report, "\x1b]4;")) {
    std::string body = string_body(report);
    size_t semicolon = body.find(';', 2);
    if (semicolon == std::string::npos || body.compare(semicolon + 1, 4, "rgb:") != 0) return false;
    std::vector<int> index = numbers(body, 2, semicolon);
    if (index.size() != 1 || index[0] < 0 || index[0] > 255) return false;
    answers.palette = true;
    if (index[0] == 255) answers.palette_256 = true;
    return true;
  }
  if (starts_with(report, "\x1b[") && report.size() > 3 && report.back() == 't') {
    std::vector<int> n = numbers(report, 2, report.size() - 1);
    if (n.size() != 3 || n[1] <= 0 || n[2] <= 0) return false;
    if (n[0] == 6) {
      answers.cell_height = n[1];
      answers.cell_width = n[2];
      return true;
    }
    if (n[0] == 4) {
      answers.area_height = n[1];
      answers.area_width = n[2];
      return true;
    }
  }
  return false;
}

ColourSetting colours_from_answers(const ColourSetting& from_environment,
                                   const TerminalAnswers& answers) {
  ColourSetting s = from_environment;
  if (!s.ask) return s;
  s.ask = false;
  if (answers.direct_colour) {
    s.depth = ColourDepth::Truecolor;
    s.palette = PaletteControl::None;
  } else if (answers.palette) {
    if (answers.palette_256) s.depth = ColourDepth::Palette256;
    if (s.depth == ColourDepth::Truecolor) s.depth = ColourDepth::Palette256;
    s.palette = PaletteControl::Osc4;
  }
  return s;
}

}  // namespace pc::term
