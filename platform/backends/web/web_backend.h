// The web page's backends (emscripten): frames drawn by the pixel renderer and put on
// the page's <canvas>, keys from the page's key events and buttons.
//
// The programs stay procedural: a wait yields to the browser (emscripten_sleep, with Asyncify)
// until its deadline or a key, so the page stays responsive and an idle menu costs little CPU.
// The page's script (web/oxil.js) owns the canvas and the key queue; the backend reaches them
// through the emscripten Module object: Module.oxilShow(bytes, width, height, shape, x, y, w, h)
// draws the RGBA bytes of the w x h part at x, y of a frame (the whole frame, or only the cells
// that changed since the last one), Module.oxilTakeKey() gives the next queued key word or 0.
#pragma once

#include <memory>
#include <vector>

#include "platform/machine/backend.h"

namespace pc {

// Draws a frame on the page's canvas through the pixel renderer.
void web_show_frame(const Frame& frame);

// The interactive page: the real clock, keys from the page.
std::unique_ptr<Backend> make_web_backend();

}  // namespace pc
