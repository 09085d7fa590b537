// The programs in a real xterm on a virtual X display (Xvfb), as a user starts them there: xterm
// sets no COLORTERM, so the viewer asks it, and the screenshot of the menu holds the VGA's
// colours exactly; set to the terminal's own 16 colours instead, it does not. As a VT340
// (sixel graphics), an 80x25 xterm shows a mode-13h picture over the whole screen, unscrolled.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "programs.h"

namespace {

using namespace hostile;

const std::string art_dir = PROJECT_ROOT "/examples/art";

bool have(const char* tool) {
  std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& cwd = "") {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int quiet = open("/dev/null", O_RDWR);
  dup2(quiet, 0);
  dup2(quiet, 1);
  dup2(quiet, 2);
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<char*> args, envp;
  std::vector<std::string> a = argv, e = env;
  for (auto& s : a) args.push_back(s.data());
  args.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  execvpe(args[0], args.data(), envp.data());
  _exit(127);
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

struct Rgb {
  int r, g, b;
  bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
  bool operator==(const Rgb&) const = default;
};

// The root window as `xwd` writes it (24-bit TrueColor, 32 bits a pixel): pixels by colour.
std::map<Rgb, long> screenshot_colours(const std::string& display) {
  std::map<Rgb, long> colours;
  std::string command = "DISPLAY=" + display + " xwd -root -silent";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return colours;
  std::string d;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) d.append(buf, n);
  pclose(p);
  if (d.size() < 100) return colours;
  auto card = [&](int i) {
    const auto* b = reinterpret_cast<const unsigned char*>(d.data()) + i * 4;
    return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
  };
  uint32_t header = card(0), width = card(4), height = card(5), byte_order = card(7);
  uint32_t bpp = card(11), bpl = card(12), ncolors = card(19);
  uint32_t rmask = card(14), gmask = card(15), bmask = card(16);
  if (bpp != 32) return colours;
  size_t off = header + ncolors * 12;
  if (d.size() < off + static_cast<size_t>(bpl) * height) return colours;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const auto* px = reinterpret_cast<const unsigned char*>(d.data()) + off + y * bpl + x * 4;
      uint32_t v = byte_order == 0
                       ? (px[3] << 24 | px[2] << 16 | px[1] << 8 | px[0])
                       : (static_cast<uint32_t>(px[0]) << 24 | px[1] << 16 | px[2] << 8 | px[3]);
      auto part = [](uint32_t value, uint32_t mask) {
        int shift = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++shift;
        return static_cast<int>((value >> shift) & mask);
      };
      ++colours[{part(v, rmask), part(v, gmask), part(v, bmask)}];
    }
  return colours;
}

// The largest distance (Euclidean, in 8-bit RGB) from a colour on the screen to the nearest of
// the VGA's 16, over colours that cover at least 20 pixels (anti-aliased edges aside).
double worst_distance(const std::map<Rgb, long>& colours) {
  double worst = 0;
  for (const auto& [c, count] : colours) {
    if (count < 20) continue;
    double best = 1e9;
    for (int n = 0; n < 16; ++n) {
      int level[3];
      for (int k = 0; k < 3; ++k) level[k] = ((n >> (2 - k)) & 1) * 170 + ((n >> 3) & 1) * 85;
      if (n == 6) level[1] = 85;
      double d = std::sqrt(std::pow(c.r - level[0], 2) + std::pow(c.g - level[1], 2) +
                           std::pow(c.b - level[2], 2));
      best = std::min(best, d);
    }
    worst = std::max(worst, best);
  }
  return worst;
}

// A virtual X display of its own for a test, gone with it.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    number_ = 60 + static_cast<int>(getpid() % 200);
    // Formatted: GCC 12 at -O3 warns of ":" + std::to_string(n) (a false -Wrestrict).
    char name[16];
    std::snprintf(name, sizeof name, ":%d", number_);
    name_ = name;
    pid_ = spawn({"Xvfb", name_, "-screen", "0", "800x600x24", "-nolisten", "tcp", "-br"},
                 {"PATH=/usr/bin:/bin"});
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(number_);
    for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ok_ = access(socket.c_str(), F_OK) == 0;
  }
  ~VirtualDisplay() { stop(pid_); }
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }

 private:
  int number_ = 0;
  std::string name_;
  pid_t pid_ = -1;
  bool ok_ = false;
};

bool have_tools() {
  for (const char* tool : {"Xvfb", "xterm", "xwd", "python3"})
    if (!have(tool)) {
      ADD_FAILURE() << tool << " is missing (scripts/install-deps installs it)";
      return false;
    }
  return true;
}

TEST(RealXterm, TheMenuHasTheVgaColoursExactly) {
  ASSERT_TRUE(have_tools());
  ASSERT_EQ(access(viewer_path.c_str(), X_OK), 0) << "build the viewer first";
  VirtualDisplay x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  const std::string& display = x.name();

  const struct {
    const char* name;
    const char* viewer_color;  // nullptr: unset, as in a user's xterm
    bool exact;
  } cases[] = {
      {"asked (no COLORTERM): 24-bit colour", nullptr, true},
      {"VIEWER_COLOR=palette: the 16 colours set to the VGA's", "palette", true},
      {"VIEWER_COLOR=16: xterm's own 16 colours", "16", false},
  };
  for (const auto& k : cases) {
    std::vector<std::string> env = {"DISPLAY=" + display, "PATH=/usr/bin:/bin",
                                    "HOME=" + std::string(getenv("HOME") ? getenv("HOME") : "/"),
                                    "LANG=C.UTF-8"};
    std::vector<std::string> command = {"env", "-u", "COLORTERM", "TERM=xterm"};
    if (k.viewer_color) command.push_back(std::string("VIEWER_COLOR=") + k.viewer_color);
    command.push_back(viewer_path);
    std::vector<std::string> argv = {"xterm", "-geometry", "80x25+0+0", "-b",  "0",
                                     "-bw",   "0",         "+sb",       "-bg", "black",
                                     "-fg",   "#AAAAAA",   "-e"};
    argv.insert(argv.end(), command.begin(), command.end());
    pid_t xterm = spawn(argv, env, art_dir);
    // The menu rises; once two screenshots half a second apart agree, it stands.
    std::map<Rgb, long> before, now;
    for (int i = 0; i < 30; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      now = screenshot_colours(display);
      if (i >= 3 && now == before && now.size() > 3) break;
      before = now;
    }
    stop(xterm);
    double worst = worst_distance(now);
    std::string seen;
    for (const auto& [c, count] : now)
      if (count >= 20)
        seen += " #" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) +
                "x" + std::to_string(count);
    ASSERT_GT(now.size(), 3u) << k.name << ": no menu on the screen";
    if (k.exact)
      EXPECT_EQ(worst, 0.0) << k.name << ": colours" << seen;
    else
      EXPECT_GT(worst, 0.0) << k.name << ": colours" << seen;
    std::printf("[ figure   ] %s: largest distance from a VGA colour %.1f\n", k.name, worst);
  }
}

// Types keys into a program at given times while passing everything between it and the
// terminal: python3 KEYS.py PROGRAM SECONDS:KEYS...
const char* key_feeder = R"(
import fcntl, os, pty, select, sys, termios, time, tty
keys = [(float(a.split(':')[0]), a.split(':', 1)[1].encode()) for a in sys.argv[2:]]
size = fcntl.ioctl(0, termios.TIOCGWINSZ, b'\0' * 8)
pid, master = pty.fork()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, size)
    os.execv(sys.argv[1], [sys.argv[1]])
tty.setraw(0)
start = time.time()
while True:
    while keys and time.time() - start >= keys[0][0]:
        os.write(master, keys.pop(0)[1])
    ready, _, _ = select.select([0, master], [], [], 0.05)
    if master in ready:
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        os.write(1, data)
    if 0 in ready:
        os.write(master, os.read(0, 4096))
)";

TEST(RealXterm, ASixelPictureCoversTheWholeScreenUnscrolled) {
  if (!WITH_SIXEL) GTEST_SKIP() << "a build without libsixel";
  ASSERT_TRUE(have_tools());
  const std::string demo = BUILD_ROOT "/tools/terminal-demo/terminal-demo";
  ASSERT_EQ(access(demo.c_str(), X_OK), 0) << "build the terminal demo first";
  VirtualDisplay x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  ScratchDir scratch("real-xterm");
  std::string feeder = scratch / "keys.py";
  ASSERT_TRUE(write_file(feeder, key_feeder));
  std::vector<std::string> env = {"DISPLAY=" + x.name(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  // xterm's own font (6x13 cells): the 80x25 screen is 480x325 pixels.
  pid_t xterm = spawn({"xterm",     "-ti",     "vt340",      "-geometry",
                       "80x25+0+0", "-b",      "0",          "-bw",
                       "0",         "+sb",     "-bg",        "black",
                       "-fg",       "#AAAAAA", "-xrm",       "XTerm*numColorRegisters: 256",
                       "-e",        "env",     "TERM=xterm", "VIEWER_COLOR=truecolor",
                       "python3",   feeder,    demo,         "2:v"},
                      env);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  // The bounding box of what is not black, and how many times colours change down a column.
  std::string command = "DISPLAY=" + x.name() + " xwd -root -silent";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_TRUE(p);
  std::string d;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) d.append(buf, n);
  pclose(p);
  stop(xterm);
  ASSERT_GE(d.size(), 100u);
  auto card = [&](int i) {
    const auto* b = reinterpret_cast<const unsigned char*>(d.data()) + i * 4;
    return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
  };
  uint32_t header = card(0), width = card(4), height = card(5), bpl = card(12), ncolors = card(19);
  size_t off = header + ncolors * 12;
  ASSERT_GE(d.size(), off + static_cast<size_t>(bpl) * height);
  auto pixel = [&](uint32_t x, uint32_t y) {
    const auto* px = reinterpret_cast<const unsigned char*>(d.data()) + off + y * bpl + x * 4;
    return static_cast<uint32_t>(px[0]) | px[1] << 8 | px[2] << 16;
  };
  uint32_t left = width, top = height, right = 0, bottom = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if (pixel(x, y) != 0) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  // The shortest run of one colour down the middle column: half blocks are 6 or 7 pixels tall
  // in 13-pixel cells, the picture's rows about 1.6.
  uint32_t shortest = height, run = 1;
  for (uint32_t y = 1; y < 325 && y < height; ++y) {
    if (pixel(240, y) == pixel(240, y - 1)) {
      ++run;
    } else {
      shortest = std::min(shortest, run);
      run = 1;
    }
  }
  std::printf("[ figure   ] sixel picture in xterm -ti vt340 at 80x25 (480x325): %u..%u x %u..%u\n",
              left, right, top, bottom);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(top, 0u) << "the screen scrolled";
  EXPECT_GE(right, 470u);
  EXPECT_GE(bottom, 300u);
  EXPECT_LE(bottom, 324u);
  EXPECT_LT(shortest, 5u) << "half blocks, not a sixel picture";
}

}  // namespace
