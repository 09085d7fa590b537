// Golden pictures for the window tests: minimal PNG writing and reading (8-bit RGB), and a
// check that compares an image with tests/render/golden/NAME.png, writing the file when it is
// missing and NAME-ACTUAL.png beside it on a mismatch.
#pragma once

#include <string>

#include "platform/render/renderer.h"

namespace pc_test {

bool write_png(const std::string& path, const pc::Image& image);
bool read_png(const std::string& path, pc::Image& image);

// Empty when the image matches the golden (or the golden was just written); otherwise what
// differs.
std::string compare_with_golden(const std::string& name, const pc::Image& image);

}  // namespace pc_test
