// The web page's backends.
#include "web_backend.h"

#include <emscripten.h>

#include <cstdint>

#include "../keyboard.h"
#include "../machine.h"
#include "../window/renderer.h"
#include "web_keys.h"

namespace pc {

namespace {

Image image;
std::vector<uint8_t> rgba;

// Moves the keys the page has queued into the BIOS buffer; true when any came. The page hands
// a key as its DOM name and modifier bits; {stop: true} asks the program to end, because the
// page starts another one.
bool take_page_keys() {
  char key[64];
  bool any = false;
  for (;;) {
    int got = EM_ASM_INT(
        {
          var k = Module.oxilTakeKey();
          if (!k) return 0;
          if (k.stop) return -1;
          stringToUTF8(k.key, $0, $1);
          return k.mods + 1;
        },
        key, sizeof key);
    if (got == 0) return any;
    if (got < 0) pc_exit(0);
    uint16_t word = web_key_word(key, got - 1);
    if (word && keyboard_push(word)) any = true;
  }
}

class WebBackend : public Backend {
 public:
  const char* name() const override { return "web"; }
  bool wants_virtual_clock() const override { return false; }
  void present(const Frame& frame) override { web_show_frame(frame); }

  // Sleeps in the browser's event loop until the deadline, waking early for a key. A timer
  // of the browser fires at whole milliseconds and may fire late, never early.
  void wait(Clock& clock, nanos deadline) override {
    for (;;) {
      if (take_page_keys()) return;
      nanos left = deadline - clock.now();
      if (left <= 0) return;
      unsigned ms = static_cast<unsigned>((left + 999999) / 1000000);
      emscripten_sleep(ms > 4 ? 4 : ms);
    }
  }
  void key_wanted(Clock&) override { take_page_keys(); }
  void restore(const Frame& final, bool) override { web_show_frame(final); }
};

class WebScriptBackend : public HeadlessBackend {
 public:
  explicit WebScriptBackend(std::vector<KeyScriptItem> script)
      : HeadlessBackend(std::move(script)) {}
  const char* name() const override { return "web-script"; }
  // The run does not yield to the browser, so only its last screen is drawn.
  void restore(const Frame& final, bool keep_screen) override {
    HeadlessBackend::restore(final, keep_screen);
    web_show_frame(final);
  }
};

}  // namespace

void web_show_frame(const Frame& frame) {
  render_frame(frame, image);
  // 0xAARRGGBB words to the canvas's R, G, B, A bytes.
  rgba.resize(image.pixels.size() * 4);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    uint32_t p = image.pixels[i];
    rgba[4 * i] = static_cast<uint8_t>(p >> 16);
    rgba[4 * i + 1] = static_cast<uint8_t>(p >> 8);
    rgba[4 * i + 2] = static_cast<uint8_t>(p);
    rgba[4 * i + 3] = 0xFF;
  }
  EM_ASM({ Module.oxilShow(HEAPU8.subarray($0, $0 + $1 * $2 * 4), $1, $2); }, rgba.data(),
         image.width, image.height);
}

std::unique_ptr<Backend> make_web_backend() { return std::make_unique<WebBackend>(); }

std::unique_ptr<Backend> make_web_script_backend(std::vector<KeyScriptItem> script) {
  return std::make_unique<WebScriptBackend>(std::move(script));
}

}  // namespace pc
