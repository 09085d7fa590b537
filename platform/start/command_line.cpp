// The programs' command line: the folder or archive to work in, which backend runs the PC, the
// program's own start options, and the headless script and dumps.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backends/headless/headless_backend.h"
#include "platform/backends/terminal/terminal_backend.h"
#include "platform/backends/terminal/terminfo.h"
#include "platform/backends/window/window_module.h"
#include "platform/dos/archive_volume.h"
#include "platform/dos/modules.h"
#include "platform/dos/session.h"
#include "platform/machine/machine.h"
#include "platform/start/start.h"

namespace pc {

namespace {

constexpr int HELP_COLUMN = 20;  // where the explanations of --help begin

// One option of --help: its name, then its explanation from HELP_COLUMN (on the next line when
// the name is too wide); the explanation's further lines are separated by \n.
void help_entry(FILE* out, const std::string& name, const char* text) {
  std::string line = "  " + name;
  if (line.size() + 2 > HELP_COLUMN) {
    std::fprintf(out, "%s\n", line.c_str());
    line.clear();
  }
  line.resize(HELP_COLUMN, ' ');
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      std::fprintf(out, "%s\n", line.c_str());
      line.assign(HELP_COLUMN, ' ');
    } else {
      line += *p;
    }
  }
  std::fprintf(out, "%s\n", line.c_str());
}

void usage(const ProgramInfo& info, bool as_drawn, FILE* out) {
  std::fprintf(out,
               "Usage: %s [OPTION]... [PATH]\n"
               "%s\n"
               "\n"
               "With no options the program runs in this terminal, or in a window when there is\n"
               "no terminal but a display. An option's value may follow it or be joined to it\n"
               "with '=' (--keys Enter, --keys=Enter).\n"
               "\n",
               info.name, info.summary);
  help_entry(out, "PATH",
             info.opens_archives ? "a folder to run in instead of the current one, or an\n"
                                   "archive (ZIP, RAR, 7z, LHA/LZH, tar with gzip, bzip2 or\n"
                                   "xz, and others that libarchive reads) whose files, from\n"
                                   "all of its folders, are shown as one folder; nothing is\n"
                                   "unpacked to disk (at most 65,536 members, expanding to\n"
                                   "256 MiB at start; a file opened is read up to 64 MiB)"
                                 : "a folder to run in instead of the current one");
  if (info.shelf)
    help_entry(out, "--shelf",
               "show PATH (or the current folder) as a shelf of packs:\n"
               "its folders and archives by name, with their art files,\n"
               "year and the first line of their FILE_ID.DIZ. A folder\n"
               "without art that holds such packs opens as a shelf on\n"
               "its own. Keys: Up, Down, PgUp, PgDn, Home, End, letters\n"
               "to jump to a name, Enter to open a pack (its Escape\n"
               "comes back to the shelf), Backspace back to the shelf\n"
               "above, Escape to end");
  std::fprintf(out, "\nWhere it runs (one of):\n");
  help_entry(out, "--terminal", "run in the terminal (standard input and output)");
  help_entry(out, "--window", "run in a pixel-exact VGA window (SDL2)");
  help_entry(out, "--square", "with --window: square dots instead of the 4:3 monitor shape");
  help_entry(out, "--headless", "run without a display, on a virtual clock, for scripts");
  if (as_drawn) {
    std::fprintf(out, "\nArt as its artists drew it (without these, as it always showed):\n");
    help_entry(out, "--ice",
               "bright backgrounds (\"iCE colours\"): while a picture\n"
               "shows (the replay, the scrolling view) attribute bit 7\n"
               "selects background colours 8-15 instead of blinking,\n"
               "and a file's blink code (ESC[5m) sets it");
    help_entry(out, "--sauce",
               "each picture as its SAUCE record asks, when it has one:\n"
               "its iCE flag (as --ice; a file without a record follows\n"
               "--ice); in the window, 8- or 9-dot letter spacing, the\n"
               "4:3 or square shape and the font (IBM VGA, VGA50, EGA,\n"
               "EGA43; another font shows in IBM VGA, and the status row\n"
               "says so); in the scrolling view its width (up to 255\n"
               "columns) and length (up to 10,000 rows): Left and Right\n"
               "pan, Home and End go to the top and the foot, and the\n"
               "status row shows the column and row");
  }
  if (!info.options.options.empty()) {
    std::fprintf(out,
                 "\nStart options (each sets what its key in the menu sets, before the menu\n"
                 "rises; nothing is kept for the next run):\n");
    for (const ProgramOption& o : info.options.options)
      help_entry(out, std::string("--") + o.name + "=" + o.value, o.help);
  }
  std::fprintf(out, "\nScripted runs:\n");
  help_entry(out, "--keys SCRIPT",
             "with --headless: keys to type, comma-separated: key\n"
             "names (F1..F12, Up, Down, Left, Right, PgUp, PgDn, Home,\n"
             "End, Ins, Del, Enter, Esc, Backspace, Tab, Space, Comma,\n"
             "a letter, digit or sign; prefixes Shift+, Ctrl+, Alt+),\n"
             "key words in hex (0x3B00), and wait:N (N frames of\n"
             "1/70 s pass first)");
  help_entry(out, "--dump LIST",
             "with --headless: print screen, text, dac and/or state\n"
             "(comma-separated) when the program ends, or when it asks\n"
             "for a key after the script is used up (status 124)");
  help_entry(out, "--dump-vga FILE", "with --headless: also write the 320x200 picture as PPM");
  std::fprintf(out, "\n");
  help_entry(out, "-h, --help", "show this help and exit");
  help_entry(out, "--version", "show the version and exit");
  std::fprintf(out,
               "\n"
               "In terminals that keep F1 or F10 for themselves, Alt+1 .. Alt+8 (or Esc then a\n"
               "digit) give F1 .. F8. NO_COLOR is not followed: the colours are the art.\n"
               "\n"
               "The bundled art pack, with the loader's tune loopsong.mod, is in\n"
               "%s\n",
               art_folder().c_str());
}

void version(const ProgramInfo& info) {
  std::printf(
      "%s (Oxil ANSi Viewer) %s\n"
      "Copyright (C) %s Oxil ANSi Viewer developers.\n"
      "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n",
      info.name, PROJECT_VERSION, OXIL_COPYRIGHT_YEAR);
}

[[noreturn]] void bad_usage(const ProgramInfo& info, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", info.name, message.c_str(), info.name);
  std::exit(2);
}

// Switches that cannot go together: one line, as a script's log wants it.
[[noreturn]] void conflict(const ProgramInfo& info, const std::string& message) {
  std::fprintf(stderr, "%s: %s (see '%s --help')\n", info.name, message.c_str(), info.name);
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
  // Names that could not be read, or the files after damage, are said before the start.
  if (!archive_note().empty()) std::fprintf(stderr, "%s: %s\n", info.name, archive_note().c_str());
}

// A file name given on the command line, made independent of a later change of directory.
std::string absolute(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  char* cwd = getcwd(nullptr, 0);
  std::string out = cwd ? std::string(cwd) + "/" + name : name;
  std::free(cwd);
  return out;
}

// "/a/bin/../share/x" as "/a/share/x": a folder named from the program's own.
std::string without_dot_dots(const std::string& path) {
  std::string out;
  size_t from = 0;
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    std::string part = path.substr(from, slash == std::string::npos ? slash : slash - from);
    if (part == "..") {
      size_t last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (!part.empty() && part != ".") {
      out += "/";
      out += part;
    }
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

std::string art_folder() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string program(exe, static_cast<size_t>(n));
    std::string beside = program.substr(0, program.rfind('/'));
    beside += "/" OXIL_ART_FROM_BINDIR;
    struct stat st {};
    if (stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return without_dot_dots(beside);
  }
  return OXIL_ART_DIR;
}

void start(int argc, char** argv, const ProgramInfo& program, AsDrawn* as_drawn) {
  // The user's character type: its charset decides how the terminal backend writes glyphs
  // (UTF-8, or ASCII and DEC graphics). The programs' own rules never depend on it (DOS names
  // and keys are ASCII; archive names are read in UTF-8 whatever it is). Only the character
  // type: messages (strerror) and numbers stay those of the C locale, as the programs' own
  // texts are English.
  std::setlocale(LC_CTYPE, "");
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
  enum Choice { AUTO, TERMINAL, WINDOW, HEADLESS } choice = AUTO;
  const char* chosen = "";  // the switch that made the choice
  std::string keys, dumps, ppm, path;
  bool have_keys = false, have_dumps = false, have_ppm = false, have_path = false,
       options_done = false, square = false;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (options_done || a.empty() || a[0] != '-') {
      if (have_path) bad_usage(info, "only one PATH may be given ('" + printable_name(a) + "')");
      path = a;
      have_path = true;
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    // --name=value, or --name and the value as the next argument.
    std::string name = a, joined;
    bool has_joined = false;
    if (size_t eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
      name = a.substr(0, eq);
      joined = a.substr(eq + 1);
      has_joined = true;
    }
    auto value = [&]() -> std::string {
      if (has_joined) return joined;
      if (i + 1 >= argc) bad_usage(info, "option " + printable_name(name) + " needs a value");
      return argv[++i];
    };
    auto no_value = [&]() {
      if (has_joined) bad_usage(info, "option " + printable_name(name) + " takes no value");
    };
    auto choose = [&](Choice c, const char* which) {
      no_value();
      if (choice != AUTO && choice != c)
        conflict(info, std::string(chosen) + " and " + which + " cannot be used together");
      choice = c;
      chosen = which;
    };
    const ProgramOption* own =
        name.starts_with("--") ? find_program_option(info.options, name.substr(2)) : nullptr;
    if (name == "--help" || name == "-h") {
      no_value();
      usage(info, as_drawn != nullptr, stdout);
      std::exit(0);
    } else if (name == "--version") {
      no_value();
      version(info);
      std::exit(0);
    } else if (name == "--terminal") {
      choose(TERMINAL, "--terminal");
    } else if (name == "--window") {
      choose(WINDOW, "--window");
    } else if (name == "--headless") {
      choose(HEADLESS, "--headless");
    } else if (name == "--square") {
      no_value();
      square = true;
    } else if (as_drawn && name == "--ice") {
      no_value();
      as_drawn->ice = true;
    } else if (as_drawn && name == "--sauce") {
      no_value();
      as_drawn->sauce = true;
    } else if (info.shelf && name == "--shelf") {
      no_value();
      *info.shelf = true;
    } else if (name == "--keys") {
      keys = value();
      have_keys = true;
    } else if (name == "--dump") {
      dumps = value();
      have_dumps = true;
    } else if (name == "--dump-vga") {
      ppm = value();
      have_ppm = true;
    } else if (own) {
      std::string error;
      if (!own->take(value(), error)) bad_usage(info, name + ": " + error);
    } else {
      bad_usage(info, "unknown argument '" + printable_name(a) + "'");
    }
  }
  if (square && (choice == TERMINAL || choice == HEADLESS))
    conflict(info, std::string("--square and ") + chosen + " cannot be used together");
  if ((have_keys || have_dumps || have_ppm) && choice != HEADLESS)
    bad_usage(info, "--keys, --dump and --dump-vga need --headless");
  if (std::string error; info.options.check && !info.options.check(error)) conflict(info, error);

  if (have_path) {
    // --dump-vga names its file from where the program was started.
    if (have_ppm) ppm = absolute(ppm);
    use_path(info, path);
    // A shelf is a folder of packs; packs inside an archive are not opened as archives.
    if (info.shelf && *info.shelf && archive_files())
      path_error(info, printable_name(path) + ": --shelf needs a folder of packs, not an archive");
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
    // Every frame is drawn by placing the cursor: a terminal that cannot is refused at once.
    if (const char* term = std::getenv("TERM"); !term::terminal_places_cursor(term)) {
      std::fprintf(stderr,
                   "%s: this terminal (TERM=%s) cannot place the cursor; use --window or "
                   "--headless\n",
                   info.name, printable_name(term).c_str());
      std::exit(2);
    }
    backend = make_terminal_backend(error);
  } else {
    WindowOptions window_options;
    window_options.square_dots = square;
    backend = make_window_backend(window_options, error);
  }
  if (!backend) {
    std::fprintf(stderr, "%s: %s\n", info.name, error.c_str());
    std::exit(2);
  }
  start_with(std::move(backend));
}

}  // namespace pc
