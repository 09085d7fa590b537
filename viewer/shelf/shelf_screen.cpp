// The shelf on screen and its key loop.
#include "shelf_screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dos/conio.h"
#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"
#include "viewer/assets/screens.h"
#include "viewer/base/screen_primitives.h"

namespace {

// The columns of a list row.
constexpr int NAME_COL = 3, NAME_CELLS = 30;
constexpr int YEAR_COL = 34;
constexpr int FILES_COL = 39, FILES_CELLS = 5;
constexpr int DIZ_COL = 46, DIZ_CELLS = 33;
constexpr int FOLDER_COL = 41, FOLDER_CELLS = 38;  // row 2, after the title
constexpr int STATUS_ROW = 25;

constexpr unsigned char SHORTENED = 0xAF;  // '»' ends a name cut short
// Under the bar, every field of the row takes ATTR_BAR in place of its own colour.
constexpr unsigned char ATTR_TEXT = 0x07, ATTR_BAR = 0x02, ATTR_SHELF = 0x0F, ATTR_DAMAGED = 0x08,
                        ATTR_TITLE = 0x0F;

// One level of shelves: the shelf and where its bar stands.
struct Level {
  // Each shelf entered with Enter adds one Level; Backspace drops the last, so the outer level
  // keeps its bar where it was left.
  Shelf shelf;
  size_t top = 0;       // pack in the first list row
  size_t selected = 0;  // pack under the bar
};

// A name's bytes as CP437 cells: UTF-8 turned into the glyphs CP437 has, anything else '?'.
std::vector<unsigned char> name_cells(const std::string& name) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i < name.size();) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(c);
      ++i;
      continue;
    }
    // The lead byte gives the sequence length; any other byte, such as a lone continuation byte or
    // 0xC0, has length 0 and becomes one '?'.
    int length = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    char32_t point = length == 4 ? c & 0x07 : length == 3 ? c & 0x0F : c & 0x1F;
    bool valid = length > 0 && i + static_cast<size_t>(length) <= name.size();
    for (int k = 1; valid && k < length; ++k) {
      auto next = static_cast<unsigned char>(name[i + static_cast<size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      point = point << 6 | (next & 0x3F);
    }
    unsigned char glyph = valid ? cp437_from_unicode(point) : 0;
    out.push_back(glyph ? glyph : '?');
    // An invalid sequence moves on by one byte only, so its following bytes are read again: C3
    // followed by 'A' gives '?' then 'A'.
    i += valid ? static_cast<size_t>(length) : 1;
  }
  return out;
}

// Writes `cells` into the row image from column `col`, in `cells_max` cells: cut short with
// the mark when longer.
void write_cells(unsigned char* row, int col, int cells_max, std::vector<unsigned char> cells,
                 unsigned char attr) {
  // A 35-cell name in 30 cells keeps its first 29 cells and ends in the mark; `cells` is a copy,
  // so the caller's vector is untouched.
  if (static_cast<int>(cells.size()) > cells_max) {
    cells.resize(static_cast<size_t>(cells_max));
    cells.back() = SHORTENED;
  }
  for (size_t i = 0; i < cells.size(); ++i) {
    row[(col - 1 + static_cast<int>(i)) * 2] = cells[i];
    row[(col - 1 + static_cast<int>(i)) * 2 + 1] = attr;
  }
}

// The bytes are written as cells unchanged, without UTF-8 decoding, for digits, fixed words and
// the FILE_ID.DIZ line.
void write_text(unsigned char* row, int col, int cells_max, const std::string& text,
                unsigned char attr) {
  write_cells(row, col, cells_max, std::vector<unsigned char>(text.begin(), text.end()), attr);
}

// Draws list row `r` (0 to SHELF_ROWS - 1) of the level.
void draw_row(const Level& level, int r) {
  unsigned char row[160];
  // The row starts as the screen template's own row, so list rows past the last pack show the
  // template unchanged.
  std::memcpy(row, SHELF + (SHELF_TOP - 1 + r) * 160, sizeof row);
  size_t k = level.top + static_cast<size_t>(r);
  if (k < level.shelf.packs.size()) {
    const ShelfPack& pack = level.shelf.packs[k];
    bool bar = k == level.selected;
    unsigned char name_attr = pack.damaged ? ATTR_DAMAGED : pack.shelf ? ATTR_SHELF : ATTR_TEXT;
    unsigned char attr = bar ? ATTR_BAR : ATTR_TEXT;
    write_cells(row, NAME_COL, NAME_CELLS, name_cells(pack.name), bar ? ATTR_BAR : name_attr);
    if (pack.year) write_text(row, YEAR_COL, 4, std::to_string(pack.year), attr);
    // The count shows only once the pack is described and is right-aligned in five cells, capped
    // at 99999: 42 becomes three blanks and 42.
    if (pack.described && !pack.shelf) {
      std::string files = pack.damaged ? "-" : std::to_string(std::min(pack.art, 99999L));
      files.insert(
          0, static_cast<size_t>(std::max(0, FILES_CELLS - static_cast<int>(files.size()))), ' ');
      write_text(row, FILES_COL, FILES_CELLS, files, attr);
    }
    std::string diz = pack.diz;
    if (pack.damaged) diz = "(cannot be read)";
    // For a shelf the pack count replaces the description: 3 gives [3 packs], 1 gives [1 pack].
    if (pack.shelf) {
      diz.assign(1, '[');
      diz += std::to_string(pack.packs);
      diz += pack.packs == 1 ? " pack]" : " packs]";
    }
    write_text(row, DIZ_COL, DIZ_CELLS, diz, attr);
  }
  puttext(1, SHELF_TOP + r, 80, SHELF_TOP + r, row);
}

void draw_status(const Level& level, const std::string& typed, const std::string& message) {
  unsigned char row[160];
  // The pack count, and while packs remain undescribed the progress as in 120 packs, reading 40 of
  // 120, fill columns 2-31; a message, or else the typed jump, fills 33-79.
  std::memcpy(row, SHELF + (STATUS_ROW - 1) * 160, sizeof row);
  size_t n = level.shelf.packs.size();
  std::string text = std::to_string(n);
  text += n == 1 ? " pack" : " packs";
  if (level.shelf.described < n) {
    text += ", reading ";
    text += std::to_string(level.shelf.described);
    text += " of ";
    text += std::to_string(n);
  }
  write_text(row, 2, 30, text, ATTR_TEXT);
  if (!message.empty())
    write_cells(row, 33, 47, name_cells(message), ATTR_TITLE);
  else if (!typed.empty())
    write_cells(row, 33, 47, name_cells("Jump: " + typed), ATTR_TITLE);
  puttext(1, STATUS_ROW, 80, STATUS_ROW, row);
}

void draw_shelf(const Level& level, const std::string& typed, const std::string& message) {
  puttext(1, 1, 80, 25, SHELF);
  unsigned char row[160];
  std::memcpy(row, SHELF + 160, sizeof row);
  // The folder's name, its end kept when it is long.
  std::vector<unsigned char> folder = name_cells(level.shelf.title);
  // Keeps the last FOLDER_CELLS cells and puts '«' over the first: a 50-cell title shows '«' and
  // its last 37 cells, so write_cells does not cut it again.
  if (static_cast<int>(folder.size()) > FOLDER_CELLS) {
    folder.erase(folder.begin(), folder.end() - FOLDER_CELLS);
    folder.front() = 0xAE;  // '«': its start left out
  }
  write_cells(row, FOLDER_COL, FOLDER_CELLS, folder, ATTR_TITLE);
  puttext(1, 2, 80, 2, row);
  for (int r = 0; r < SHELF_ROWS; ++r) draw_row(level, r);
  draw_status(level, typed, message);
}

// Keeps the bar in view.
void settle(Level& level) {
  size_t n = level.shelf.packs.size();
  if (n == 0) {
    level.top = level.selected = 0;
    return;
  }
  // Moves the window by as little as keeps the bar inside: a bar one row below the last row moves
  // `top` by exactly one.
  level.selected = std::min(level.selected, n - 1);
  if (level.selected < level.top) level.top = level.selected;
  if (level.selected >= level.top + SHELF_ROWS) level.top = level.selected - SHELF_ROWS + 1;
}

// ASCII letters only; bytes from 0x80 up are compared as they are.
unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool starts_with(const std::string& name, const std::string& typed) {
  if (name.size() < typed.size()) return false;
  for (size_t i = 0; i < typed.size(); ++i)
    if (upper(static_cast<unsigned char>(name[i])) != upper(static_cast<unsigned char>(typed[i])))
      return false;
  return true;
}

// The first pack whose name starts with `typed`, or `from` when none does.
size_t find_typed(const Level& level, const std::string& typed, size_t from) {
  for (size_t k = 0; k < level.shelf.packs.size(); ++k)
    if (starts_with(level.shelf.packs[k].name, typed)) return k;
  return from;
}

}  // namespace

void run_shelf(const std::string& folder, const std::string& title, PackRunner open_pack) {
  unsigned char before[4000];
  gettext(1, 1, 80, 25, before);
  setcursor();
  std::vector<Level> levels(1);
  std::string message;
  if (!read_shelf(folder, title, levels[0].shelf, message)) levels[0].shelf.title = title;
  std::string typed;
  draw_shelf(levels[0], typed, message);
  for (;;) {
    // Taken again on each pass, since push_back and pop_back below change which element is last.
    Level& level = levels.back();
    // The packs are described while no key waits; a key is taken at once.
    while (!kbhit()) {
      if (level.shelf.described >= level.shelf.packs.size()) continue;
      // Starting at `top` describes the rows in view first; only those of the described packs that
      // lie in the window are redrawn.
      for (size_t k : describe_some(level.shelf, level.top, PACKS_PER_POLL))
        if (k >= level.top && k < level.top + SHELF_ROWS)
          draw_row(level, static_cast<int>(k - level.top));
      draw_status(level, typed, message);
    }
    auto key = static_cast<uint16_t>(bioskey(0));
    size_t n = level.shelf.packs.size();
    // One row of the old page stays in view after Page Up or Page Down.
    size_t page = SHELF_ROWS - 1;
    auto ch = static_cast<unsigned char>(key & 0xFF);
    bool typing = ch > 0x20 && ch < 0x7F;
    if (!typing) typed.clear();
    message.clear();
    switch (key) {
      case BIOSKEY_ESC: puttext(1, 1, 80, 25, before); return;
      case BIOSKEY_UP:
        if (level.selected > 0) --level.selected;
        break;
      case BIOSKEY_DOWN:
        if (level.selected + 1 < n) ++level.selected;
        break;
      case BIOSKEY_PGUP:
        level.selected = level.selected > page ? level.selected - page : 0;
        level.top = level.top > page ? level.top - page : 0;
        break;
      case BIOSKEY_PGDN:
        if (n > 0) {
          level.selected = std::min(level.selected + page, n - 1);
          // The top moves only while packs lie below the window, and at most to n - SHELF_ROWS so
          // the last page stays full.
          if (level.top + SHELF_ROWS < n) level.top = std::min(level.top + page, n - SHELF_ROWS);
        }
        break;
      case BIOSKEY_HOME: level.selected = 0; break;
      case BIOSKEY_END:
        if (n > 0) level.selected = n - 1;
        break;
      case BIOSKEY_BACKSPACE:
        // The first level is never dropped; Escape leaves the shelf.
        if (levels.size() > 1) levels.pop_back();
        break;
      case BIOSKEY_ENTER: {
        if (n == 0) break;
        ShelfPack& pack = level.shelf.packs[level.selected];
        // Enter on a pack the background work has not reached describes it now, and counts it.
        if (!pack.described) {
          describe_pack(pack);
          ++level.shelf.described;
        }
        if (pack.shelf) {
          Level inner;
          std::string inner_title = level.shelf.title;
          inner_title += "/";
          inner_title += pack.name;
          // On failure `message` holds the reason and the current level stays.
          if (!read_shelf(pack.path, inner_title, inner.shelf, message)) break;
          levels.push_back(std::move(inner));
          break;
        }
        if (pack.damaged) {
          message = "This pack cannot be read";
          break;
        }
        // On a false return the level stays as it was and is redrawn below with whatever `message`
        // holds.
        if (!open_pack(pack, message)) break;
        setcursor();
        break;
      }
      default:
        if (typing) {
          typed += static_cast<char>(ch);
          size_t found = find_typed(level, typed, n);
          // A letter that continues no name starts a new word.
          if (found == n && typed.size() > 1) {
            typed.assign(1, static_cast<char>(ch));
            found = find_typed(level, typed, n);
          }
          if (found < n) level.selected = found;
        }
        break;
    }
    // levels.back() rather than `level`, which no longer names the shown level after a push or
    // pop.
    settle(levels.back());
    draw_shelf(levels.back(), typed, message);
  }
}
