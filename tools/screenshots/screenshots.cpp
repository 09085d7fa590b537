// render-screenshots: the README's pictures, drawn by the window backend's renderer from
// headless runs of the programs on the bundled art pack. Each picture is one scripted run in a
// child process of its own (the programs keep their state in globals and end through exit);
// the picture is the screen at the moment the program asks for a key after its script, as
// `--headless --dump` prints it. The animation holds every frame shown until then.
//
//   render-screenshots --art DIR --out DIR               writes every picture into --out
//   render-screenshots --art DIR --out DIR --check DIR   and compares them with those in --check
// The art pack may also be an archive (--art PACK.zip), read as the programs read one.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "loader/loader.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/machine/machine.h"
#include "png.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/frontend/menu.h"
#include "platform/dos/archive_volume.h"
#include "platform/dos/session.h"

namespace {

enum Program { VIEWER, LOADER };

struct Scene {
  const char* file;  // in the output folder
  Program program;
  const char* keys;  // key script
  bool animation;    // every frame from the start, not only the last
  bool ice = false;  // the viewer runs with --ice
};

// The ten files of the pack in the menu's order: ARTPACK, LAKE, PLANET, RAMPS, CAT, DIVE,
// FIRE, NIGHTC~1, PASTEL and SCENE.DBL.
const Scene scenes[] = {
    {"menu.png", VIEWER, "", false},
    // PLANET.ANS replayed, "Push a key to continue" sweeping below it.
    {"replay.png", VIEWER, "Down,Down,Enter,wait:200", false},
    // The 180-row DIVE.ANS in the scrolling view, one window down.
    {"scrolling.png", VIEWER, "F2,Down,Down,Down,Down,Down,Enter,PgDn", false},
    // F4 twice: the 320x200 overview, of the 180-row DIVE.ANS in four strips.
    {"vga-overview.png", VIEWER, "F4,F4,Down,Down,Down,Down,Down,Enter,wait:10", false},
    {"help.png", VIEWER, "F1", false},
    {"exit.png", VIEWER, "Esc", false},
    // The default output chosen, the picture shows while the tune plays.
    {"loader.png", LOADER, "a", false},
    {"menu-rising.png", VIEWER, "", true},
    // PASTEL.ANS, drawn in iCE colours, replayed as the program always shows it (it ignores the
    // blink code, so the bright backgrounds show dark) and with --ice.
    {"ice-before.png", VIEWER, "Down,Down,Down,Down,Down,Down,Down,Down,Enter,wait:200", false},
    {"ice-after.png", VIEWER, "Down,Down,Down,Down,Down,Down,Down,Down,Enter,wait:200", false,
     true},
};

constexpr int FRAME_DELAY_DEN = 7009;  // a frame is 100/7009 s (70.09 Hz)
constexpr int HOLD_FRAMES = 210;       // the animation's last frame shows for 3 s

// The headless PC with a camera: it renders the frames shown (for an animation) and, when the
// program is ended for having run out of script, the screen of that moment.
class Camera : public pc::HeadlessBackend {
 public:
  Camera(std::vector<pc::KeyScriptItem> script, const Scene& scene, std::string path)
      : HeadlessBackend(std::move(script)), scene_(scene), path_(std::move(path)) {}

  void present(const pc::Frame& frame) override {
    HeadlessBackend::present(frame);
    if (scene_.animation) add(frame);
  }
  void restore(const pc::Frame& final, bool keep_screen) override {
    HeadlessBackend::restore(final, keep_screen);
    add(final);
    if (!scene_.animation) frames_.erase(frames_.begin(), frames_.end() - 1);
    frames_.back().delay_num = scene_.animation ? 100 * HOLD_FRAMES : 0;
    if (!scene_.animation) frames_.back().delay_den = 100;
    written = shots::write_png(path_, frames_);
  }

  static inline bool written = false;

 private:
  // A frame like the one before only makes that one last longer; the screen at the end
  // replaces a frame shown at the same moment.
  void add(const pc::Frame& frame) {
    shots::Frame f;
    pc::render_frame(frame, f.image);
    f.delay_den = FRAME_DELAY_DEN;
    if (!frames_.empty() && frame.number == last_number_) {
      frames_.back().image = std::move(f.image);
    } else if (!frames_.empty() && frames_.back().image.pixels == f.image.pixels) {
      frames_.back().delay_num += 100 * static_cast<int>(frame.number - last_number_);
    } else {
      if (!frames_.empty())
        frames_.back().delay_num = 100 * static_cast<int>(frame.number - last_number_);
      frames_.push_back(std::move(f));
    }
    last_number_ = frame.number;
  }

  const Scene& scene_;
  std::string path_;
  std::vector<shots::Frame> frames_;
  int64_t last_number_ = 0;
};

[[noreturn]] void scene_ended(int status) {
  // 124: the script was used up and the picture taken; anything else ended the run early.
  if (status != 124) std::fprintf(stderr, "the program ended with status %d first\n", status);
  std::fflush(stderr);
  _exit(status == 124 && Camera::written ? 0 : 1);
}

// Runs one scene in a child process; true when its picture was written.
bool shoot(const Scene& scene, const std::string& art, const std::string& path) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // A pack as a folder, which the run changes into, or as an archive, read as the volume
    // (the browser tests draw a pack the page unzipped against the same ZIP read here).
    std::error_code not_a_file;
    std::string error;
    if (std::filesystem::is_regular_file(art, not_a_file)) {
      if (!pc::mount_archive(art.c_str(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        _exit(1);
      }
    } else if (chdir(art.c_str()) != 0) {
      std::perror(art.c_str());
      _exit(1);
    }
    // The loader offers the sound devices SDL finds; the dummy driver makes that the same
    // everywhere and plays nothing.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<pc::KeyScriptItem> script;
    if (!pc::parse_key_script(scene.keys, script, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      _exit(1);
    }
    pc::set_exit_handler(scene_ended);
    if (scene.program == VIEWER && alloc_lists() != 0) _exit(1);
    iceoption = scene.ice ? 1 : 0;
    pc::start_with(std::make_unique<Camera>(std::move(script), scene, path));
    if (scene.program == VIEWER) {
      startup();
      for (;;) menu();
    }
    pc::keep_screen_on_exit(true);
    loader();
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Empty when the two files hold the same pictures and timing; otherwise what differs.
std::string compare(const std::string& fresh, const std::string& kept) {
  std::vector<shots::Frame> a, b;
  std::string error;
  if (!shots::read_png(fresh, a, error) || !shots::read_png(kept, b, error)) return error;
  if (a.size() != b.size())
    return std::to_string(a.size()) + " frames, " + std::to_string(b.size()) + " kept";
  for (size_t n = 0; n < a.size(); ++n) {
    const pc::Image &x = a[n].image, &y = b[n].image;
    std::string at = a.size() > 1 ? "frame " + std::to_string(n) + ": " : "";
    if (x.width != y.width || x.height != y.height)
      return at + "size " + std::to_string(x.width) + "x" + std::to_string(x.height) + ", kept " +
             std::to_string(y.width) + "x" + std::to_string(y.height);
    if (a[n].delay_num * b[n].delay_den != b[n].delay_num * a[n].delay_den)
      return at + "another delay";
    for (size_t i = 0; i < x.pixels.size(); ++i)
      if (x.pixels[i] != y.pixels[i]) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "first difference at (%zu, %zu): %06X, kept %06X",
                      i % static_cast<size_t>(x.width), i / static_cast<size_t>(x.width),
                      x.pixels[i] & 0xFFFFFF, y.pixels[i] & 0xFFFFFF);
        return at + buf;
      }
  }
  return {};
}

int usage() {
  std::fprintf(stderr, "usage: render-screenshots --art DIR|ARCHIVE --out DIR [--check DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string art, out, check;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    if (a == "--art")
      art = argv[++i];
    else if (a == "--out")
      out = argv[++i];
    else if (a == "--check")
      check = argv[++i];
    else
      return usage();
  }
  if (art.empty() || out.empty()) return usage();
  // Each run changes into the art pack's folder.
  out = std::filesystem::absolute(out).string();

  int failures = 0;
  for (const Scene& scene : scenes) {
    const std::string path = out + "/" + scene.file;
    if (!shoot(scene, art, path)) {
      std::fprintf(stderr, "render-screenshots: %s: no picture (keys '%s')\n", scene.file,
                   scene.keys);
      ++failures;
      continue;
    }
    if (check.empty()) continue;
    std::string diff = compare(path, check + "/" + scene.file);
    if (!diff.empty()) {
      std::fprintf(stderr, "render-screenshots: %s/%s is not the picture the programs show: %s\n",
                   check.c_str(), scene.file, diff.c_str());
      ++failures;
    }
  }
  if (failures && !check.empty())
    std::fprintf(stderr,
                 "The fresh pictures are in %s; look at them, then run `make screenshots` to "
                 "take them into %s.\n",
                 out.c_str(), check.c_str());
  return failures ? 1 : 0;
}
