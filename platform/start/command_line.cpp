// The programs' command line: the folder or archive to work in, which backend runs the PC, and
// the headless script and dumps.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/archive_volume.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/machine/machine.h"
#include "platform/dos/modules.h"
#include "platform/backends/terminal/terminal_backend.h"
#include "platform/backends/window/window_module.h"
#include "platform/start/start.h"
#include "platform/dos/session.h"

namespace pc {

namespace {

void usage(const ProgramInfo& info, FILE* out) {
  std::fprintf(
      out,
      "Usage: %s [--terminal | --window [--square] | --headless [options]] [PATH]\n"
      "%s\n"
      "\n"
      "With no options the program runs in this terminal, or in a window when there is\n"
      "no terminal but a display.\n"
      "\n"
      "%s"
      "\n"
      "  --terminal        run in the terminal (standard input and output)\n"
      "  --window          run in a pixel-exact VGA window (SDL2)\n"
      "  --square          with --window: square dots instead of the 4:3 monitor shape\n"
      "  --headless        run without a display, on a virtual clock, for scripts and tests\n"
      "  --keys SCRIPT     with --headless: keys to type, comma-separated: key names\n"
      "                    (F1..F12, Up, Down, Left, Right, PgUp, PgDn, Home, End, Ins,\n"
      "                    Del, Enter, Esc, Backspace, Tab, Space, Comma, a letter, digit\n"
      "                    or sign; prefixes Shift+, Ctrl+, Alt+), key words in hex\n"
      "                    (0x3B00), and wait:N (N frames of 1/70 s pass first)\n"
      "  --dump LIST       with --headless: print screen, text, dac and/or state\n"
      "                    (comma-separated) when the program ends, or when it asks for a\n"
      "                    key after the script is used up (then the exit status is 124)\n"
      "  --dump-vga FILE   with --headless: also write the 320x200 picture as a PPM file\n"
      "  --help            show this help\n"
      "  --version         show the version\n"
      "\n"
      "In terminals that keep F1 or F10 for themselves, Alt+1 .. Alt+8 (or Esc then a digit)\n"
      "give F1 .. F8.\n"
      "\n"
      "The bundled art pack, with the loader's tune loopsong.mod, is in\n"
      "%s\n",
      info.name, info.summary,
      info.opens_archives
          ? "  PATH              a folder to run in instead of the current one, or an archive\n"
            "                    (ZIP, RAR, 7z, LHA/LZH, tar with gzip, bzip2 or xz, and\n"
            "                    others that libarchive reads) whose files, from all of its\n"
            "                    folders, are shown as one folder; nothing is unpacked to disk\n"
          : "  PATH              a folder to run in instead of the current one\n",
      OXIL_ART_DIR);
}

[[noreturn]] void bad_usage(const ProgramInfo& info, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", info.name, message.c_str(), info.name);
  std::exit(2);
}

[[noreturn]] void path_error(const ProgramInfo& info, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", info.name, message.c_str());
  std::exit(2);
}

// Makes PATH the volume the program sees: a folder becomes the current directory, an archive
// is read into memory. Ends the program with status 2 and a one-line message otherwise.
void use_path(const ProgramInfo& info, const std::string& path) {
  // Opened without waiting, so that a FIFO named as PATH cannot block.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) path_error(info, printable_name(path) + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0) path_error(info, printable_name(path) + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) {
    if (fchdir(fd) != 0) path_error(info, printable_name(path) + ": " + std::strerror(errno));
    close(fd);
    return;
  }
  close(fd);
  if (!info.opens_archives || !S_ISREG(st.st_mode))
    path_error(info, printable_name(path) + (info.opens_archives
                                                 ? ": not a folder or an archive that can be read"
                                                 : ": not a folder"));
  std::string error;
  if (!mount_archive(path.c_str(), error)) path_error(info, error);
}

// A file name given on the command line, made independent of a later change of directory.
std::string absolute(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  char* cwd = getcwd(nullptr, 0);
  std::string out = cwd ? std::string(cwd) + "/" + name : name;
  std::free(cwd);
  return out;
}

}  // namespace

void start(int argc, char** argv, const ProgramInfo& program) {
  // The user's locale: its charset decides how the terminal backend writes glyphs (UTF-8, or
  // ASCII and DEC graphics). The programs' own rules never depend on it (DOS names and keys
  // are ASCII).
  std::setlocale(LC_ALL, "");
  // Messages name the program as it was started (viewer in the build tree, oxil-viewer when
  // installed), unless that name holds control characters.
  ProgramInfo info = program;
  if (argc > 0 && argv[0]) {
    const char* slash = std::strrchr(argv[0], '/');
    const char* base = slash ? slash + 1 : argv[0];
    bool plain = *base != 0;
    for (const char* c = base; *c; ++c)
      if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) plain = false;
    if (plain) info.name = base;
  }
  enum { AUTO, TERMINAL, WINDOW, HEADLESS } choice = AUTO;
  std::string keys, dumps, ppm, path;
  bool have_keys = false, have_dumps = false, have_ppm = false, have_path = false,
       options_done = false;
  WindowOptions window_options;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* option) -> std::string {
      if (i + 1 >= argc) bad_usage(info, std::string("option ") + option + " needs a value");
      return argv[++i];
    };
    if (options_done || a.empty() || a[0] != '-') {
      if (have_path) bad_usage(info, "only one PATH may be given ('" + printable_name(a) + "')");
      path = a;
      have_path = true;
    } else if (a == "--") {
      options_done = true;
    } else if (a == "--help" || a == "-h") {
      usage(info, stdout);
      std::exit(0);
    } else if (a == "--version") {
      std::printf("%s %s\n", info.name, PROJECT_VERSION);
      std::exit(0);
    } else if (a == "--terminal") {
      choice = TERMINAL;
    } else if (a == "--window") {
      choice = WINDOW;
    } else if (a == "--square") {
      window_options.square_dots = true;
    } else if (a == "--headless") {
      choice = HEADLESS;
    } else if (a == "--keys") {
      keys = value("--keys");
      have_keys = true;
    } else if (a == "--dump") {
      dumps = value("--dump");
      have_dumps = true;
    } else if (a == "--dump-vga") {
      ppm = value("--dump-vga");
      have_ppm = true;
    } else {
      bad_usage(info, "unknown argument '" + printable_name(a) + "'");
    }
  }
  if ((have_keys || have_dumps || have_ppm) && choice != HEADLESS)
    bad_usage(info, "--keys, --dump and --dump-vga need --headless");

  if (have_path) {
    // --dump-vga names its file from where the program was started.
    if (have_ppm) ppm = absolute(ppm);
    use_path(info, path);
  }

  if (choice == HEADLESS) {
    std::vector<KeyScriptItem> script;
    std::string error;
    if (!parse_key_script(keys, script, error)) bad_usage(info, error);
    unsigned kinds = 0;
    if (have_dumps && !parse_dump_list(dumps, kinds, error)) bad_usage(info, error);
    if (have_ppm && ppm.empty()) bad_usage(info, "--dump-vga needs a file name");
    set_modules_allowed(false);  // no window, no sound device: nothing of SDL is loaded
    auto backend = std::make_unique<HeadlessBackend>(std::move(script));
    backend->set_dumps(kinds, ppm);
    start_with(std::move(backend));
    return;
  }

  bool tty = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (choice == AUTO) {
    if (tty)
      choice = TERMINAL;
    else if (display_available())
      choice = WINDOW;
    else {
      std::fprintf(stderr,
                   "%s: standard input and output are not a terminal and there is no display "
                   "to open a window on.\nRun it in a terminal, or use --headless (see --help).\n",
                   info.name);
      std::exit(2);
    }
  }

  std::string error;
  std::unique_ptr<Backend> backend;
  if (choice == TERMINAL) {
    if (!tty) {
      std::fprintf(stderr, "%s: --terminal needs standard input and output to be a terminal.\n",
                   info.name);
      std::exit(2);
    }
    backend = make_terminal_backend(error);
  } else {
    backend = make_window_backend(window_options, error);
  }
  if (!backend) {
    std::fprintf(stderr, "%s: %s\n", info.name, error.c_str());
    std::exit(2);
  }
  start_with(std::move(backend));
}

}  // namespace pc
