// A pseudo-terminal for the tests: the code under test gets the slave side as its terminal,
// the test plays the terminal on the master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace termtest {

struct PtyPair {
  int master = -1, slave = -1;

  PtyPair(int cols, int rows) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    const char* name = ptsname(master);
    if (name) slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    resize(cols, rows);
  }
  ~PtyPair() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master >= 0 && slave >= 0; }

  void resize(int cols, int rows, int xpixel = 0, int ypixel = 0) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_xpixel = static_cast<unsigned short>(xpixel);
    ws.ws_ypixel = static_cast<unsigned short>(ypixel);
    ioctl(master, TIOCSWINSZ, &ws);
  }

  // Output processing off, so that what the code writes arrives byte for byte.
  void make_raw() {
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
  }

  // What the code under test has written, up to a pause of `quiet_ms`.
  std::string read_output(int quiet_ms = 30) {
    std::string out;
    char buf[65536];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, quiet_ms) <= 0 || !(p.revents & POLLIN)) break;
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  // Types `bytes` as the terminal would.
  void type(const std::string& bytes) {
    ssize_t n = write(master, bytes.data(), bytes.size());
    (void)n;
  }
};

}  // namespace termtest
