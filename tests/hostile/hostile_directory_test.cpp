// The real viewer in a directory full of things that are not art, or are art under hostile
// names: what the catalogue lists, what selecting each entry shows, and (in tmux) that no byte
// of a name or a file reaches the terminal as a control sequence.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>

#include "platform/dos/dosfiles.h"
#include "programs.h"
#include "tmux_pane.h"

namespace {

using namespace hostile;

// ---- The hostile directory ---------------------------------------------------------------------

struct Item {
  const char* what;  // for failure messages
  std::string name;  // the name in the directory
  std::function<bool(const std::string& path)> make;
  bool listed;
  int piece = 0;  // an art piece: its picture and its title say "Piece <n>"
};

std::string piece_text(int n) { return "Piece " + std::to_string(n) + " of the hostile set"; }
std::string piece_title(int n) { return "Piece " + std::to_string(n); }

std::function<bool(const std::string&)> art(int n) {
  return [n](const std::string& path) {
    return write_file(path, art_file(piece_text(n), piece_title(n)));
  };
}

bool random_bytes(const std::string& path) {
  std::mt19937 rng(1994);
  std::string bytes(64 * 1024, '\0');
  for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
  return write_file(path, bytes);
}

// A real program, cut to its first megabyte.
bool program_bytes(const std::string& path) {
  return write_file(path, read_file("/proc/self/exe").substr(0, 1 << 20));
}

// Sequences a terminal would act on, and some the decoders must survive: huge and negative
// numbers, thousands of parameters, titles, reports, modes, C1 controls, a graphics string,
// bare control bytes, and a sequence cut off by the end of the file.
bool hostile_sequences(const std::string& path) {
  std::string s = "SEQUENCES\r\n";
  s += "\x1b[99999999999999999999;-99999Hfar\r\n";
  s += "\x1b[" + std::string(5000, ';') + "m";
  s += "\x1b[" + std::string(5000, '9') + "Cx\r\n";
  s += "\x1b]0;pwned\x07title\r\n";
  s += "\x1b[2Jcleared\r\n";
  s += "\x1bP1;2;3q#0;2;0;0;0-\x1b\\";
  s += "\x9b"
       "2J\x9d"
       "0;c1\x9c";
  s += "\x1b[6n\x1b[c\x1b[>c\x1b[?1049l\x1b[?25h\x1b[?1000h\x1b[5i";
  for (int i = 0; i < 300; ++i) s += "\x1b[99B";
  s += "\x1b[s\x1b[u\x1b[255;255;255;255;38;2;1;2;3m";
  for (int c = 0; c < 32; ++c)
    if (c != 0x1A && c != 0x1B) s += static_cast<char>(c);
  s += "\x7f\xff\x1b[12;";
  return write_file(path, s);
}

// 20 MB: a few rows of art, then one sequence whose parameter text is 20 MB long, a row after
// it, and a SAUCE record at the very end.
bool huge_file(const std::string& path) {
  std::string s = art_file("Huge piece", "Huge");
  s.resize(s.size() - 129);  // without its end mark and record; they come last
  s += "\x1b[";
  s.reserve(21 << 20);
  for (int i = 0; i < (10 << 20); ++i) s += "1;";
  s += "m after it\r\n";
  std::string tail = art_file("x", "Huge");
  return write_file(path, s + tail.substr(tail.size() - 129));
}

bool directory(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }
bool fifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }
bool unix_socket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}
std::function<bool(const std::string&)> link_to(const std::string& target) {
  return [target](const std::string& path) { return symlink(target.c_str(), path.c_str()) == 0; };
}

const char* const GONE = "gone.ans";  // removed while the viewer runs, in the tests that say so

std::vector<Item> hostile_items() {
  return {
      {"plain art", "plain.ans", art(1), true, 1},
      {"random bytes", "random.ans", random_bytes, true},
      {"a program", "program.ans", program_bytes, true},
      {"hostile sequences", "sequences.ans", hostile_sequences, true},
      {"20 MB", "huge.ans", huge_file, true},
      {"empty", "empty.ans", [](const std::string& p) { return write_file(p, ""); }, true},
      {"directory", "folder.ans", directory, false},
      {"FIFO", "pipe.ans", fifo, false},
      {"socket", "socket.ans", unix_socket, false},
      {"link to itself", "loop.ans", link_to("loop.ans"), false},
      {"link loop, first", "ping.ans", link_to("pong.ans"), false},
      {"link loop, second", "pong.ans", link_to("ping.ans"), false},
      {"dangling link", "dangling.ans", link_to("missing.ans"), false},
      {"link to art", "link.ans", link_to("plain.ans"), true, 1},
      {"hidden file", ".hidden.ans", art(90), false},
      {"other extension", "notes.txt", art(91), false},
      {"OSC title in the name", "\x1b]0;pwned\x07.ans", art(2), true, 2},
      {"clear screen in the name", "\x1b[2J.ans", art(3), true, 3},
      {"C1 CSI in the name",
       "\x9b"
       "31mc1.ans",
       art(4), true, 4},
      {"invalid UTF-8 in the name", "\xff\xfe\xc3(bad.ans", art(5), true, 5},
      {"tab, line feed, CR in the name", "tab\there\nnew\rline.ans", art(6), true, 6},
      {"cursor report in the name", "\x1b[6n.ans", art(7), true, 7},
      {"bell, backspace, DEL in the name", "bell\x07\x08\x7f.ans", art(8), true, 8},
      {"upper-case twin", "TWIN.ANS", art(9), true, 9},
      {"lower-case twin", "twin.ans", art(10), true, 10},
      {"unreadable to others", "secret.ans",
       [](const std::string& p) {
         return write_file(p, art_file(piece_text(11), piece_title(11))) &&
                chmod(p.c_str(), 0) == 0;
       },
       true, 11},
      {"removed after the catalogue", GONE, art(12), true, 12},
      {"double-width art", "scene.dbl", art(13), true, 13},
  };
}

bool build(const ScratchDir& dir, const std::vector<Item>& items) {
  bool ok = true;
  for (const Item& item : items) {
    bool made = item.make(dir / item.name);
    EXPECT_TRUE(made) << "could not make " << item.what;
    ok = ok && made;
  }
  return ok;
}

// What the catalogue must hold: the listed items by their DOS names, *.ans before *.dbl, each
// group in name order.
struct Listed {
  std::string dos;
  const Item* item;
};

std::vector<Listed> expected_listing(const ScratchDir& dir, const std::vector<Item>& items) {
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::vector<const Item*> ordered;
  for (const Item& item : items)
    if (item.listed) ordered.push_back(&item);
  std::sort(ordered.begin(), ordered.end(),
            [](const Item* a, const Item* b) { return a->name < b->name; });
  std::vector<Listed> ans, dbl;
  for (const Item* item : ordered) {
    char dos[13];
    EXPECT_TRUE(pc::dos_name_of(item->name.c_str(), dos)) << item->what;
    std::string name = dos;
    std::string ext =
        name.substr(name.find('.') == std::string::npos ? name.size() : name.find('.'));
    (ext == ".DBL" ? dbl : ans).push_back({name, item});
  }
  std::filesystem::current_path(old);
  ans.insert(ans.end(), dbl.begin(), dbl.end());
  return ans;
}

// A DOS 8.3 name of characters that print as themselves.
bool safe_dos_name(const std::string& name) {
  static const std::regex pattern(
      R"(^[A-Z0-9!#$%&'()@^_`{}~-]{1,8}(\.[A-Z0-9!#$%&'()@^_`{}~-]{1,3})?$)");
  return std::regex_match(name, pattern);
}

std::string viewer_at(const std::string& program, const std::string& dir, const std::string& script,
                      const std::string& dumps, Result& r) {
  r = run(headless(program, dir, script, dumps));
  if (r.timed_out || !r.exited || r.status != 124 || !r.err.empty())
    return "keys " + script + ": " + r.how();
  return "";
}

// The scrolling view's status row: the view is up, with a picture.
bool shows_scroll_view(const Screen& s) {
  return s.ok() && s.chars(25, 2, 17) == "Oxil ANSi VIEWER";
}

// Keys that select entry `downs` of the list and show it in the scrolling view. The bar moves
// first: painting it on a .DBL name switches to the VGA overview, which switches scrolling off.
std::string scroll_view_keys(int downs) { return keys("", "Down", downs, "F2,Enter"); }

// Keys that select entry `downs` and replay it (Space ends the prompt), then switch to the VGA
// overview and show it there. On a .DBL name the bar has switched to the overview already: two
// F4 bring the 80x25 replay back.
std::string replay_then_overview_keys(int downs, bool dbl) {
  return keys("", "Down", downs, std::string(dbl ? "F4,F4," : "") + "Enter,Space,F4,F4,Enter");
}

// Checks every listed entry: its name under the bar with its metadata, then what selecting it
// shows in the scrolling view (a picture, or the menu back at once when it cannot be opened),
// then the paced replay and the VGA overview one after the other. `openable(listed)` says which.
void check_every_entry(const std::string& program, const std::string& dir,
                       const std::vector<Listed>& listing,
                       const std::function<bool(const Listed&)>& openable) {
  Result r;
  for (size_t k = 0; k < listing.size(); ++k) {
    const Listed& e = listing[k];
    SCOPED_TRACE(std::string(e.item->what) + ", entry " + std::to_string(k) + " " + e.dos);
    int downs = static_cast<int>(k);
    bool opens = openable(e);

    std::string fail = viewer_at(program, dir, keys("", "Down", downs), "screen", r);
    ASSERT_EQ(fail, "");
    Screen menu = parse_screen(r.out);
    ASSERT_TRUE(menu.ok()) << r.out.substr(0, 200);
    int row = bar_row(menu);
    ASSERT_NE(row, 0);
    EXPECT_EQ(name_on_row(menu, row), e.dos);
    EXPECT_TRUE(safe_dos_name(name_on_row(menu, row))) << name_on_row(menu, row);
    std::string title = menu.chars(row, 43, 61);
    if (e.item->piece && opens) {
      EXPECT_EQ(title.substr(0, piece_title(e.item->piece).size() + 1),
                piece_title(e.item->piece) + " ");
    }
    if (!opens) {
      EXPECT_EQ(title.find_first_not_of(std::string(" \0", 2)), std::string::npos) << title;
    }

    fail = viewer_at(program, dir, scroll_view_keys(downs), "screen", r);
    ASSERT_EQ(fail, "");
    Screen view = parse_screen(r.out);
    ASSERT_TRUE(view.ok());
    EXPECT_EQ(shows_scroll_view(view), opens);
    if (opens && e.item->piece) {
      EXPECT_NE(view.chars(1, 1, 80).find(piece_text(e.item->piece)), std::string::npos)
          << view.chars(1, 1, 80);
    }
    if (!opens) {
      EXPECT_EQ(name_on_row(view, bar_row(view)), e.dos) << "the menu is back";
    }

    bool dbl = e.dos.find(".DBL") != std::string::npos;
    fail = viewer_at(program, dir, replay_then_overview_keys(downs, dbl), "state", r);
    ASSERT_EQ(fail, "");
    EXPECT_NE(r.out.find(opens ? "mode 19\n" : "mode 3\n"), std::string::npos) << r.out;
  }
  // Down beyond the end: the bar stays on the last entry, so there is nothing more.
  std::string fail =
      viewer_at(program, dir, keys("", "Down", static_cast<int>(listing.size()) + 2), "screen", r);
  ASSERT_EQ(fail, "");
  Screen end = parse_screen(r.out);
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(name_on_row(end, bar_row(end)), listing.back().dos);
  for (int row = bar_row(end) + 1; row <= 11; ++row)
    EXPECT_EQ(name_on_row(end, row), "") << "row " << row;
}

class HostileDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(viewer_path.c_str(), X_OK), 0) << "build the viewer first: " << viewer_path;
  }
};

TEST_F(HostileDirectory, EveryFileIsListedOrSkippedAndEverySelectionShowsAPictureOrNothing) {
  ScratchDir dir;
  std::vector<Item> items = hostile_items();
  ASSERT_TRUE(build(dir, items));
  std::vector<Listed> listing = expected_listing(dir, items);
  // Result as root (in CI) every file is readable; as another user the unreadable one is not.
  bool root = geteuid() == 0;
  check_every_entry(viewer_path, dir.path(), listing,
                    [root](const Listed& e) { return root || e.item->name != "secret.ans"; });
}

TEST_F(HostileDirectory, AFileTheUserCannotReadIsListedBlankAndCannotBeOpened) {
  bool as_nobody = geteuid() == 0;
  if (as_nobody && !can_run_as_nobody())
    GTEST_SKIP()
        << "running as root, and this system does not let the test switch to user 65534, so "
           "no file can be made unreadable to the viewer";
  ScratchDir dir;
  std::vector<Item> items = {
      {"readable art", "open.ans", art(1), true, 1},
      {"unreadable art", "secret.ans",
       [](const std::string& p) {
         return write_file(p, art_file(piece_text(2), piece_title(2))) && chmod(p.c_str(), 0) == 0;
       },
       true, 2},
  };
  ASSERT_TRUE(build(dir, items));
  // Where the build lies in a directory that user 65534 may not enter, a copy of the program
  // in one that it may.
  ScratchDir bin("hostile-bin");
  std::string program = viewer_path;
  if (as_nobody && !can_run_as_nobody(program)) {
    program = bin / "viewer";
    std::filesystem::copy_file(viewer_path, program);
    chmod(program.c_str(), 0755);
  }
  std::vector<Listed> listing = expected_listing(dir, items);
  Result r;
  // Each check below runs the program as that user (when the test is root).
  auto as_user = [&](const std::string& script, const std::string& dumps) {
    Options o = headless(program, dir.path(), script, dumps);
    o.as_nobody = as_nobody;
    r = run(o);
    return r.exited && r.status == 124 && r.err.empty() ? "" : "keys " + script + ": " + r.how();
  };
  for (size_t k = 0; k < listing.size(); ++k) {
    const Listed& e = listing[k];
    bool opens = e.item->name == "open.ans";
    SCOPED_TRACE(e.dos);
    int downs = static_cast<int>(k);
    ASSERT_EQ(as_user(keys("", "Down", downs), "screen"), "");
    Screen menu = parse_screen(r.out);
    ASSERT_TRUE(menu.ok());
    ASSERT_EQ(name_on_row(menu, bar_row(menu)), e.dos);
    std::string title = menu.chars(bar_row(menu), 43, 61);
    if (opens) {
      EXPECT_EQ(title.substr(0, 7), piece_title(1));
    } else {
      EXPECT_EQ(title.find_first_not_of(std::string(" \0", 2)), std::string::npos) << title;
    }
    ASSERT_EQ(as_user(scroll_view_keys(downs), "screen"), "");
    EXPECT_EQ(shows_scroll_view(parse_screen(r.out)), opens);
    ASSERT_EQ(as_user(replay_then_overview_keys(downs, false), "state"), "");
    EXPECT_NE(r.out.find(opens ? "mode 19\n" : "mode 3\n"), std::string::npos) << r.out;
  }
}

TEST_F(HostileDirectory, AFileRemovedAfterTheCatalogueWasBuiltCannotBeOpened) {
  if (!can_remove_at_open()) GTEST_SKIP() << "removing a file at the program's open needs x86-64";
  ScratchDir dir;
  std::vector<Item> items = {{"first", "first.ans", art(1), true, 1},
                             {"removed", GONE, art(2), true, 2}};
  ASSERT_TRUE(build(dir, items));
  // How often the catalogue opens the file (for its metadata) before any view does.
  Options count = headless(viewer_path, dir.path(), "Down", "screen");
  count.remove_at_open = GONE;
  Result r = run(count);
  ASSERT_TRUE(r.exited && r.status == 124) << r.how();
  Screen menu = parse_screen(r.out);
  ASSERT_TRUE(menu.ok());
  ASSERT_EQ(name_on_row(menu, bar_row(menu)), "GONE.ANS");
  EXPECT_EQ(menu.chars(bar_row(menu), 43, 49), piece_title(2));
  int catalogue_opens = r.watched_opens;
  ASSERT_GE(catalogue_opens, 1);

  // The file disappears the moment the view opens it: the scrolling view has no picture and the
  // menu comes back as it was; the paced replay and then the VGA overview cannot open it either.
  const struct {
    const char* keys;
    const char* dumps;
  } cases[] = {{"Down,F2,Enter", "screen"}, {"Down,Enter,Space,F4,F4,Enter", "screen,state"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(build(dir, {items[1]}) || access((dir / GONE).c_str(), F_OK) == 0);
    Options o = headless(viewer_path, dir.path(), c.keys, c.dumps);
    o.remove_at_open = GONE;
    o.remove_at_open_count = catalogue_opens + 1;
    r = run(o);
    ASSERT_TRUE(r.exited && r.status == 124 && r.err.empty()) << c.keys << ": " << r.how();
    EXPECT_NE(access((dir / GONE).c_str(), F_OK), 0)
        << c.keys << ": the file was never opened for the view";
    Screen after = parse_screen(r.out);
    ASSERT_TRUE(after.ok()) << c.keys;
    EXPECT_FALSE(shows_scroll_view(after)) << c.keys;
    EXPECT_EQ(name_on_row(after, bar_row(after)), "GONE.ANS") << c.keys;
    EXPECT_EQ(after.chars(bar_row(after), 43, 49), piece_title(2))
        << c.keys << ": the catalogue still lists it";
    if (std::string(c.dumps).find("state") != std::string::npos) {
      EXPECT_NE(r.out.find("mode 3\n"), std::string::npos) << c.keys;
    }
  }
}

// More files than the catalogue can describe: it lists the first ones in order, each entry
// opens its own file, and nothing past the capacity shows up.
TEST_F(HostileDirectory, FiveThousandFilesListTheFirstOnesTheCatalogueHoldsAndOpenTheirOwnFiles) {
  ScratchDir dir;
  constexpr int FILES = 5000;
  // While metadata is read, 1,764 entries fit in a metadata list and the last five are the
  // closing blank entries: 1,759 files.
  constexpr int DESCRIBED = 60000 / 34 - 5;
  // Long names sharing one stem: each needs an alias of its own.
  auto name = [](int i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "long art name %04d.ans", i);
    return std::string(buf);
  };
  for (int i = 0; i < FILES; ++i)
    ASSERT_TRUE(write_file(dir / name(i), art_file(piece_text(i), piece_title(i), 1)));

  Result r;
  // Page Down moves the panel five entries on, Down the bar one row (and the panel once the bar
  // is on the bottom row).
  const struct { int pages, downs; } spots[] = {{0, 0}, {200, 3}, {(DESCRIBED - 1) / 5 - 1, 8}};
  for (const auto& spot : spots) {
    int entry = spot.pages * 5 + spot.downs;
    SCOPED_TRACE("entry " + std::to_string(entry));
    std::string moves = keys(keys("", "PgDn", spot.pages), "Down", spot.downs);
    ASSERT_EQ(viewer_at(viewer_path, dir.path(), moves, "screen", r), "");
    Screen menu = parse_screen(r.out);
    ASSERT_TRUE(menu.ok());
    int row = bar_row(menu);
    ASSERT_NE(row, 0);
    std::string listed = name_on_row(menu, row);
    EXPECT_TRUE(safe_dos_name(listed)) << listed;
    EXPECT_EQ(menu.chars(row, 43, 61).substr(0, piece_title(entry).size() + 1),
              piece_title(entry) + " ");
    ASSERT_EQ(viewer_at(viewer_path, dir.path(), keys(moves, "", 0, "F2,Enter"), "screen", r), "");
    Screen view = parse_screen(r.out);
    ASSERT_TRUE(shows_scroll_view(view));
    EXPECT_NE(view.chars(1, 1, 80).find(piece_text(entry)), std::string::npos)
        << view.chars(1, 1, 80);
  }
  // Past the last entry there is nothing, however far the keys go.
  ASSERT_EQ(
      viewer_at(viewer_path, dir.path(), keys(keys("", "PgDn", FILES / 5), "Down", 8), "screen", r),
      "");
  Screen end = parse_screen(r.out);
  ASSERT_TRUE(end.ok());
  int row = bar_row(end);
  EXPECT_EQ(end.chars(row, 43, 61).substr(0, piece_title(DESCRIBED - 1).size() + 1),
            piece_title(DESCRIBED - 1) + " ");
  for (int below = row + 1; below <= 11; ++below)
    EXPECT_EQ(name_on_row(end, below), "") << "row " << below;
}

// ---- In a real terminal
// --------------------------------------------------------------------------

TEST_F(HostileDirectory, InATerminalEveryScreenIsTheProgramsOwnAndNoNameOrByteControlsTheTerminal) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (sanitized_build)
    GTEST_SKIP() << "a long real-time run; the headless tests above run the same files through the "
                    "sanitized program, and the unsanitized build runs this one";
  ScratchDir dir;
  std::vector<Item> items = hostile_items();
  ASSERT_TRUE(build(dir, items));
  std::vector<Listed> listing = expected_listing(dir, items);
  const int n = static_cast<int>(listing.size());

  // What each screen must be, from headless runs made before anything is removed. Smooth
  // scrolling is switched off (F6) so that the long files replay at once.
  std::string start = headless_text(dir.path(), "");
  std::vector<std::string> menus, pictures;
  for (int k = 0; k < n; ++k) {
    menus.push_back(headless_text(dir.path(), keys("F6", "Down", k)));
    pictures.push_back(first_rows(headless_text(dir.path(), keys("F6", "Down", k, "Enter")), 24));
  }

  TmuxPane t(80, 25, dir.path());
  ASSERT_TRUE(t.started());
  std::string title = t.show("#{pane_title}");
  std::string modes = t.stty();
  t.log_output();
  t.line(quote(viewer_path));
  ASSERT_TRUE(wait_for([&] { return t.screen() == start; })) << t.screen();
  // Removed now that the catalogue lists it.
  ASSERT_EQ(unlink((dir / GONE).c_str()), 0);
  t.keys("F6");
  for (int k = 0; k < n; ++k) {
    const Listed& e = listing[k];
    SCOPED_TRACE(std::string(e.item->what) + ", entry " + std::to_string(k) + " " + e.dos);
    if (k > 0) t.keys("Down");
    ASSERT_TRUE(wait_for([&] { return t.screen() == menus[k]; })) << t.screen();
    t.keys("Enter");
    if (e.dos.find(".DBL") != std::string::npos) {
      // The bar on a .DBL name chose the VGA overview: the picture in half blocks, no menu.
      EXPECT_TRUE(wait_for([&] {
        std::string s = t.screen();
        return s.find("▀") != std::string::npos && s.find("Scroll lock") == std::string::npos;
      })) << t.screen();
    } else {
      // A picture, or for the removed file a blank screen waiting for a key.
      std::string want = e.item->name == GONE ? "" : pictures[k];
      EXPECT_TRUE(wait_for([&] { return first_rows(t.screen(), 24) == want; })) << t.screen();
    }
    EXPECT_EQ(t.show("#{pane_title}"), title);
    t.keys("Space");
  }
  ASSERT_TRUE(wait_for([&] { return t.screen() == menus[n - 1]; })) << t.screen();
  EXPECT_EQ(t.show("#{pane_title}"), title);
  std::string with_attributes = t.screen_with_attributes();
  EXPECT_EQ(foreign_output(std::regex_replace(with_attributes, std::regex("\x1b\\[[0-9;:]*m"), "")),
            "");

  t.keys("Escape");
  // The exit panel comes up once the lone Escape is told apart from the start of a key's
  // sequence; a key typed before that would join it.
  ASSERT_TRUE(wait_for([&] { return t.screen() != menus[n - 1]; })) << t.screen();
  t.keys("Space");
  EXPECT_TRUE(wait_for([&] { return t.child("viewer") == 0 && !t.alternate_screen(); }));
  EXPECT_TRUE(t.cursor_on());
  EXPECT_EQ(t.stty(), modes);
  EXPECT_EQ(t.show("#{pane_title}"), title);
  std::string output = t.logged_output();
  EXPECT_NE(output.find("\x1b[?1049h"), std::string::npos) << "the program's output was not logged";
  EXPECT_EQ(foreign_output(output), "");
}

}  // namespace
