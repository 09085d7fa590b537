// Art for the picture benchmarks: a scratch directory, synthetic pictures, the bundled pack.
#pragma once

#include <string>
#include <vector>

#include "testkit/scratch_dir.h"

namespace bench_art {

// Makes a scratch directory current until the object ends.
using ScratchDir = testkit::ScratchDir;

// One row of coloured text, shades and half blocks, 79 cells wide, ended by CR LF.
std::string picture_row(int n);
// About `bytes` bytes of picture rows that go back up every 20 rows (ESC[20A), so that the
// decoder reads all of it without reaching row 400.
std::string overwriting_art(size_t bytes);
// `rows` picture rows: a full 400-line picture when rows is 399.
std::string tall_art(int rows);
// `rows` rows of a picture `width` columns wide (80 to 255): picture rows side by side, the
// last cell of each row left blank, so that the CR LF ends it without a wrap before it.
std::string wide_art(int width, int rows);
// The bundled art pack (examples/art/*.ans, *.dbl) read into memory, with names; when the
// pack holds no picture, the test picture of tests/picture/fixtures stands in.
std::vector<std::pair<std::string, std::string>> bundled_art();

}  // namespace bench_art
