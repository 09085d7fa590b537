// PNG and animated PNG (APNG) files of the renderer's images: written with 8-bit palette
// colours when a picture has at most 256 of them (always, for the emulated VGA's text
// screens), otherwise 8-bit RGB; read back as the writer writes them, to compare pictures.
#pragma once

#include <string>
#include <vector>

#include "platform/render/renderer.h"

namespace shots {

// One frame of an animation and how long it shows, in 1/`delay_den` s.
struct Frame {
  pc::Image image;
  int delay_num = 0;
  int delay_den = 100;
};

// A still picture: `frames` holds one frame with no delay. All frames have the same size.
bool write_png(const std::string& path, const std::vector<Frame>& frames);
// Reads a file written by write_png; false (with a reason) for anything else.
bool read_png(const std::string& path, std::vector<Frame>& frames, std::string& error);

}  // namespace shots
