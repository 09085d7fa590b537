// Art for the picture benchmarks.
#include "bench_art.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench_art {

std::string picture_row(int n) {
  std::string row = "\x1b[1;3" + std::to_string(n % 8) + "m";
  std::string text = "row " + std::to_string(1000 + n % 9000) + " of the bench";
  row += text;
  row += "\x1b[0;3" + std::to_string((n + 3) % 8) + ";4" + std::to_string(n % 8) + "m";
  for (int i = 0; i < 20; ++i) row += static_cast<char>(0xB0 + (i + n) % 3);  // shades
  row += "\x1b[4C";
  for (int i = 0; i < 28; ++i) row += static_cast<char>(i % 2 ? 0xDC : 0xDF);  // half blocks
  // 79 cells in all, so that the CR LF ends the row without a wrap before it.
  size_t cells = text.size() + 20 + 4 + 28;
  row += "\x1b[0m" + std::string(79 - cells, ' ') + "\r\n";
  return row;
}

std::string overwriting_art(size_t bytes) {
  std::string out;
  for (int n = 0; out.size() < bytes; ++n) {
    out += picture_row(n);
    if (n % 20 == 19) out += "\x1b[20A";
  }
  return out;
}

std::string tall_art(int rows) {
  std::string out;
  for (int n = 0; n < rows; ++n) out += picture_row(n);
  return out;
}

std::string wide_art(int width, int rows) {
  std::string out;
  for (int n = 0; n < rows; ++n) {
    // Whole picture rows of 79 cells each (their CR LF left out), then blanks up to the
    // row's last cell.
    int cells = 0;
    for (int k = 0; cells + 79 <= width - 1; ++k, cells += 79) {
      std::string row = picture_row(n + k);
      out += row.substr(0, row.size() - 2);
    }
    out += std::string(static_cast<size_t>(width - 1 - cells), ' ') + "\r\n";
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> bundled_art() {
  std::vector<std::pair<std::string, std::string>> art;
  auto add = [&](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    art.emplace_back(p.filename().string(), s.str());
  };
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(PROJECT_ROOT "/examples/art", ec)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (e.is_regular_file() && (ext == ".ans" || ext == ".dbl")) add(e.path());
  }
  if (art.empty()) add(PROJECT_ROOT "/tests/picture/fixtures/harbour.ans");
  return art;
}

}  // namespace bench_art
