// The web page's backends (emscripten): frames drawn by the window's pixel renderer and put on
// the page's <canvas>, keys from the page's key events and buttons.
//
// The programs stay procedural: a wait yields to the browser (emscripten_sleep, with Asyncify)
// until its deadline or a key, so the page stays responsive and an idle menu costs little CPU.
// The page's script (web/oxil.js) owns the canvas and the key queue; the backend reaches them
// through the emscripten Module object: Module.oxilShow(pointer, width, height) draws a frame
// of RGBA bytes, Module.oxilTakeKey() gives the next queued key word or 0.
#pragma once

#include <memory>
#include <vector>

#include "../backend.h"
#include "../headless/headless_backend.h"

namespace pc {

// Draws a frame on the page's canvas through the window's renderer.
void web_show_frame(const Frame& frame);

// The interactive page: the real clock, keys from the page.
std::unique_ptr<Backend> make_web_backend();

// A scripted run in the page (the address's keys=SCRIPT): the headless backend's virtual clock
// and key script, each frame drawn as it is presented. When the script is used up and the
// program asks for a key, the run ends (status 124) with that screen on the canvas: the same
// picture that render-screenshots takes of the same script.
std::unique_ptr<Backend> make_web_script_backend(std::vector<KeyScriptItem> script);

}  // namespace pc
