// The fuzz entries: the program code run on one input each, with the properties that must hold.
#include "entries.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/conio.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/pc/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/backends/terminal/ascii_glyphs.h"
#include "platform/backends/terminal/key_decoder.h"
#include "platform/backends/terminal/renderer.h"
#include "platform/pc/video.h"
#include "testkit/headless_pc.h"
#include "testkit/scratch_dir.h"
#include "testkit/screen_model.h"
#include "testkit/test_frame.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/catalogue/metadata.h"
#include "viewer/base/display_options.h"
#include "viewer/base/viewer_state.h"
#include "viewer/frontend/options_panel.h"
#include "viewer/picture/decoder.h"
#include "viewer/picture/paced_replay.h"
#include "viewer/picture/scroll_view.h"
#include "viewer/picture/vga_overview.h"

namespace fuzz {

namespace {

// The DOS name (and the real name) of the file that holds the current input.
constexpr const char* INPUT_NAME = "FUZZ.ANS";

// The private directory the inputs are written to, current from prepare() to finish().
std::unique_ptr<testkit::ScratchDir> scratch;

bool write_input(const uint8_t* data, size_t size) {
  return scratch->write(INPUT_NAME, data, size);
}

using testkit::ProgramEnded;

constexpr uint64_t FNV_START = 14695981039346656037ull;
bool fingerprints = false;  // keep_outcomes()
uint64_t run_fingerprint = FNV_START;

uint64_t fnv(uint64_t h, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// The viewer's globals at their start values, at the start of every run that uses them.
bool viewer_run = false;
void fresh_viewer() {
  reset_viewer_state();
  viewer_run = true;
}

// The headless PC of one run; what it shows when the run ends goes into the fingerprint.
class HeadlessPc : public testkit::HeadlessPc {
 public:
  using testkit::HeadlessPc::HeadlessPc;
  ~HeadlessPc() {
    if (!fingerprints) return;
    // Before the base class stops the PC, which clears the card.
    run_fingerprint = fnv(run_fingerprint, text_memory, sizeof text_memory);
    run_fingerprint = fnv(run_fingerprint, vga_memory, sizeof vga_memory);
    run_fingerprint = fnv(run_fingerprint, dac, sizeof dac);
  }
};

// The options byte in front of a file and the file after it.
struct Split {
  uint8_t options;
  const uint8_t* file;
  size_t file_size;
};

Split split(const uint8_t* data, size_t size) {
  if (size == 0) return {0, data, 0};
  return {data[0], data + 1, size - 1};
}

// Rows past `lines` are never written by characters or line erases: each is untouched (all
// zero) or blanked by a screen erase, and a screen erase blanks them all alike.
const char* check_picture(const ANSI& pic) {
  if (pic.lines < 0 || pic.lines > ANSI_ROWS) return "picture lines outside 0-400";
  if (pic.Ansi == nullptr) return "no picture buffer";
  if (pic.lines == ANSI_ROWS) return nullptr;
  const unsigned char* first = pic.Ansi + pic.lines * ANSI_ROW_BYTES;
  bool zero = std::all_of(first, first + ANSI_ROW_BYTES, [](unsigned char b) { return b == 0; });
  if (!zero)
    for (int i = 0; i < ANSI_ROW_BYTES; i += 2)
      if (first[i] != 0x20 || first[i + 1] != first[1])
        return "a row below the picture holds more than blanks";
  // Each row equal to the one above it: one comparison of the block with itself a row later.
  const size_t below = static_cast<size_t>(ANSI_ROWS - pic.lines - 1) * ANSI_ROW_BYTES;
  if (std::memcmp(first, first + ANSI_ROW_BYTES, below) != 0)
    return "rows below the picture differ";
  return nullptr;
}

}  // namespace

void prepare() {
  if (scratch) return;
  scratch = std::make_unique<testkit::ScratchDir>();
  if (alloc_lists() != 0) std::abort();
}

void finish() { scratch.reset(); }

void keep_outcomes() { fingerprints = true; }

uint64_t last_outcome() {
  uint64_t h = run_fingerprint;
  run_fingerprint = FNV_START;
  if (!viewer_run) return h;  // the run used none of the viewer's state
  viewer_run = false;
  h = fnv(h, Palette, sizeof Palette);
  h = fnv(h, record, sizeof record);
  h = fnv(h, &entry, sizeof entry);
  h = fnv(h, crap, sizeof crap);
  h = fnv(h, &datpos, sizeof datpos);
  for (const unsigned char* list : {filelist, datalist, comntlist, datelist})
    if (list) h = fnv(h, list, static_cast<size_t>(size1));
  return h;
}

// --- Pictures ------------------------------------------------------------------------------

const char* run_decoder(const uint8_t* data, size_t size) {
  // The bytes go to the decoder directly. A short input is decoded a second time in pieces of
  // 1 to 7 bytes, which must give the same picture wherever a piece ends; short inputs reach
  // every state at a piece's end, and a long one would only double the time per input.
  constexpr size_t PIECES_UP_TO = 1024;
  static unsigned char whole[ANSI_SIZE], pieces[ANSI_SIZE];
  ANSI pic{decode_ansi(data, size, whole), whole};
  if (fingerprints)
    run_fingerprint = fnv(fnv(run_fingerprint, whole, sizeof whole), &pic.lines, sizeof pic.lines);
  if (const char* problem = check_picture(pic)) return problem;
  if (size > PIECES_UP_TO) return nullptr;
  AnsiDecoding d;
  start_decoding(d, pieces);
  for (size_t at = 0, n = 1; at < size; at += n, n = n % 7 + 1)
    if (decode_bytes(d, data + at, std::min(n, size - at))) break;
  if (finish_decoding(d) != pic.lines) return "the pieces gave another line count";
  if (std::memcmp(whole, pieces, sizeof whole) != 0) return "the pieces gave another picture";
  return nullptr;
}

const char* run_paced_replay(const uint8_t* data, size_t size) {
  static const int16_t delays_ms[4] = {0, 1, 2, 3};  // the speeds of the options panel
  Split in = split(data, size);
  fresh_viewer();
  mode = (in.options & 1) ? 2 : 1;
  LINES_FROM_TOP_OF_SCREEN = mode == 2 ? 49 : 24;
  DELAY = delays_ms[(in.options >> 1) & 3];
  smoothoption = (in.options & 8) ? 0 : 1;
  if (!write_input(in.file, in.file_size)) return "cannot write the input file";

  HeadlessPc machine;              // no keys: the replay never waits for one
  if (mode == 2) textmode(C4350);  // as the menu does before an 80x50 replay
  // Nothing reaches past the 200 rows a screen erase clears.
  constexpr int UNTOUCHED = 32000;
  unsigned char tail[TEXT_MEMORY_SIZE - UNTOUCHED];
  std::memcpy(tail, text_memory + UNTOUCHED, sizeof tail);
  ANSI pic{-7, nullptr};
  int16_t result;
  try {
    result = Show_ANSI_File(INPUT_NAME, &pic);
  } catch (const ProgramEnded&) {
    return "the replay ended the program";
  }
  if (result != 0) return "a readable file was not replayed";
  if (pic.lines != -7 || pic.Ansi != nullptr) return "the replay touched the picture record";
  if (std::memcmp(tail, text_memory + UNTOUCHED, sizeof tail) != 0)
    return "the replay wrote past the rows it may clear";
  return nullptr;
}

const char* run_vga_overview(const uint8_t* data, size_t size) {
  Split in = split(data, size);
  fresh_viewer();
  mode = (in.options & 1) ? 4 : 3;
  if (!write_input(in.file, in.file_size)) return "cannot write the input file";

  uint16_t esc = key_word(Key::Esc);
  HeadlessPc machine({{esc, 0}, {esc, 0}});
  try {
    Display_ANSI_320x200(INPUT_NAME);
  } catch (const ProgramEnded&) {
    return "the overview ended the program";
  }
  if (video_mode() != MODE_TEXT80) return "the overview did not go back to 80x25 text";
  if (entry < 16 || entry > 255) return "shade entries outside 17-255";
  for (int k = 17; k <= entry; ++k)
    if (record[k][2] < 0xB0 || record[k][2] > 0xB2 || record[k][0] > 15 || record[k][1] > 15)
      return "a shade entry that is no shade of two text colours";
  return nullptr;
}

const char* run_scroll_view(const uint8_t* data, size_t size) {
  // Up, Down, PgUp, PgDn scroll; Left is an extended key that does not, Enter a plain one.
  static const Key KEYS[6] = {Key::Up, Key::Down, Key::PgUp, Key::PgDn, Key::Left, Key::Enter};
  Split in = split(data, size);
  size_t count = in.file_size ? in.file[0] % 32 : 0;
  count = std::min(count, in.file_size > 0 ? in.file_size - 1 : 0);
  std::vector<pc::KeyScriptItem> script;
  for (size_t k = 0; k < count; ++k) script.push_back({key_word(KEYS[in.file[1 + k] % 6]), 0});
  script.push_back({key_word(Key::Esc), 0});
  const uint8_t* file = in.file_size ? in.file + 1 + count : in.file;
  size_t file_size = in.file_size ? in.file_size - 1 - count : 0;
  if (!write_input(file, file_size)) return "cannot write the input file";

  HeadlessPc machine(std::move(script));
  fresh_viewer();
  scrolloption = 1;
  const bool tall = in.options & 1;
  mode = tall ? 2 : 1;
  LINES_FROM_TOP_OF_SCREEN = tall ? 49 : 24;
  if (tall) textmode(C4350);
  const long window = static_cast<long>(LINES_FROM_TOP_OF_SCREEN) * 160;
  // Every byte past the status row gets a mark that nothing in the view writes.
  const long beyond = window + 160;
  for (long i = beyond; i < TEXT_MEMORY_SIZE; ++i)
    text_memory[i] = static_cast<unsigned char>(i * 7 + 3);
  std::vector<unsigned char> before(text_memory, text_memory + TEXT_MEMORY_SIZE);

  static unsigned char picture[ANSI_SIZE];
  ANSI pic{decode_ansi(file, file_size, picture), picture};
  int16_t result;
  try {
    result = openansi(INPUT_NAME);
  } catch (const ProgramEnded&) {
    return "the scrolling view ended the program";
  }
  if (result != 0) return "the scrolling view did not return 0";
  for (long i = beyond; i < TEXT_MEMORY_SIZE; ++i)
    if (text_memory[i] != before[i]) return "the view wrote past its status row";
  for (int x = 0; x < 80; ++x)
    if (text_memory[window + x * 2 + 1] != 0x1F) return "the status row is not white on blue";
  // The window shows the picture from one of its rows on.
  const long last_top = std::max<long>(0, pic.lines - LINES_FROM_TOP_OF_SCREEN);
  for (long top = 0; top <= last_top; ++top)
    if (std::memcmp(text_memory, pic.Ansi + top * ANSI_ROW_BYTES, window) == 0) return nullptr;
  return "the window shows no stretch of the picture";
}

const char* run_drawn_view(const uint8_t* data, size_t size) {
  static const Key KEYS[9] = {Key::Up,    Key::Down, Key::PgUp, Key::PgDn, Key::Left,
                              Key::Right, Key::Home, Key::End,  Key::Enter};
  static const char* const FONTS[4] = {"IBM VGA", "IBM EGA", "IBM VGA50", "Amiga Topaz 1"};
  if (size < 3) return nullptr;
  const uint8_t options = data[0], width = data[1];
  size_t count = std::min<size_t>(data[2] % 32, size - 3);
  std::vector<pc::KeyScriptItem> script;
  for (size_t k = 0; k < count; ++k) script.push_back({key_word(KEYS[data[3 + k] % 9]), 0});
  script.push_back({key_word(Key::Esc), 0});
  const uint8_t* file = data + 3 + count;
  const size_t file_size = size - 3 - count;
  if (!write_input(file, file_size)) return "cannot write the input file";

  HeadlessPc machine(std::move(script));
  fresh_viewer();
  scrolloption = 1;
  sauceoption = 1;
  sauce.found = true;
  sauce.ice = (options & 2) != 0;
  sauce.letter_spacing = (options & 4) ? 8 : 9;
  sauce.width = width;
  sauce.height = (options & 8) ? 3000 : 0;
  std::strcpy(sauce.font, FONTS[(options >> 4) & 3]);
  const bool tall = options & 1;
  mode = tall ? 2 : 1;
  LINES_FROM_TOP_OF_SCREEN = tall ? 49 : 24;
  if (tall) textmode(C4350);
  const long window = static_cast<long>(LINES_FROM_TOP_OF_SCREEN) * 160;
  // Every byte past the status row gets a mark that nothing in the view writes.
  const long beyond = window + 160;
  for (long i = beyond; i < TEXT_MEMORY_SIZE; ++i)
    text_memory[i] = static_cast<unsigned char>(i * 7 + 3);
  std::vector<unsigned char> before(text_memory, text_memory + TEXT_MEMORY_SIZE);
  int16_t result;
  try {
    result = openansi(INPUT_NAME);
  } catch (const ProgramEnded&) {
    return "the scrolling view ended the program";
  }
  if (result != 0) return "the scrolling view did not return 0";
  for (long i = beyond; i < TEXT_MEMORY_SIZE; ++i)
    if (text_memory[i] != before[i]) return "the view wrote past its status row";
  for (int x = 0; x < 80; ++x)
    if (text_memory[window + x * 2 + 1] != 0x1F) return "the status row is not white on blue";
  if (!blink_enabled() || character_width() != 9 || character_height() != (tall ? 8 : 16) ||
      monitor_shape() != SHAPE_AS_SET)
    return "the card is not as it was after the picture";
  // The window is the picture from the column and row the status row names.
  char status[81];
  for (int x = 0; x < 80; ++x) status[x] = static_cast<char>(text_memory[window + x * 2]);
  status[80] = 0;
  int column = 0, row = 0;
  const char* at = std::strrchr(status, 'C');
  if (!at || std::sscanf(at, "C%d R%d", &column, &row) != 2 || column < 1 || row < 1)
    return "the status row shows no position";
  AnsiDecoding d;
  start_decoding(d, nullptr, long_layout(width ? width : 80, true));
  std::vector<unsigned char> picture(static_cast<size_t>(picture_size(d.layout)), 0);
  d.picture = picture.data();
  decode_bytes(d, file, file_size);
  finish_decoding(d);
  const int w = d.layout.width;
  if (column > 1 && column > w - 79) return "the window is past the picture's right edge";
  for (int r = 0; r < LINES_FROM_TOP_OF_SCREEN; ++r)
    for (int c = 0; c < 80; ++c) {
      const int x = column - 1 + c, y = row - 1 + r;
      unsigned char ch = 0, attr = 0;
      if (x < w && y < d.layout.rows) {
        ch = picture[(static_cast<size_t>(y) * w + x) * 2];
        attr = picture[(static_cast<size_t>(y) * w + x) * 2 + 1];
      }
      if (text_memory[r * 160 + c * 2] != ch || text_memory[r * 160 + c * 2 + 1] != attr)
        return "the window is not the picture at the position the status row shows";
    }
  return nullptr;
}

// --- Catalogue -----------------------------------------------------------------------------

const char* run_metadata(const uint8_t* data, size_t size) {
  Split in = split(data, size);
  fresh_viewer();
  testoption = in.options & 7;
  const long starts[4] = {0, size1 - METADATA_WIDTH, size1 - METADATA_WIDTH + 1, size1};
  const long start = starts[(in.options >> 3) & 3];
  unsigned char* list = testoption == 1   ? datalist
                        : testoption == 2 ? comntlist
                        : testoption == 3 ? datelist
                                          : nullptr;
  const bool fits = list != nullptr && start <= size1 - METADATA_WIDTH;
  if (!write_input(in.file, in.file_size)) return "cannot write the input file";

  // Marks around the entry's place: neither neighbour may change, nor the place itself when
  // the entry does not fit.
  constexpr unsigned char BEFORE = 0xA5, AFTER = 0x5A, SPACE = 0xEE;
  if (list) {
    if (start > 0) list[start - 1] = BEFORE;
    if (start + METADATA_WIDTH < size1) list[start + METADATA_WIDTH] = AFTER;
    for (long i = start; i < start + METADATA_WIDTH && i < size1; ++i) list[i] = SPACE;
  }
  datpos = start;
  testfile(INPUT_NAME);

  if (datpos != (fits ? start + METADATA_WIDTH : start))
    return "the list position did not move by exactly one entry";
  for (int i = METADATA_WIDTH; i < 40; ++i)
    if (crap[i] != 0) return "the line buffer's last six bytes are not zero";
  if (!list) return nullptr;
  if (start > 0 && list[start - 1] != BEFORE) return "the byte before the entry changed";
  if (start + METADATA_WIDTH < size1 && list[start + METADATA_WIDTH] != AFTER)
    return "the byte after the entry changed";
  if (fits) {
    if (std::memcmp(list + start, crap5, METADATA_WIDTH) != 0 &&
        std::memcmp(list + start, crap, METADATA_WIDTH) != 0)
      return "the entry is neither the line built nor a blank line";
  } else {
    for (long i = start; i < size1; ++i)
      if (list[i] != SPACE) return "an entry that does not fit was written";
  }
  return nullptr;
}

// --- Platform ------------------------------------------------------------------------------

namespace {

using pc::nanos;
using pc::term::Decoded;
using pc::term::KeyDecoder;

bool same(const Decoded& a, const Decoded& b) {
  return a.kind == b.kind && a.length == b.length && a.word == b.word &&
         a.attributes == b.attributes;
}

// What a KeyDecoder made of the input, and whether a sequence was long enough to be skipped.
struct Stream {
  std::vector<Decoded> out;
  bool long_item = false;
  size_t bytes = 0;
};

constexpr size_t LONGEST_KEPT = 256;     // the decoder skips unfinished sequences beyond this
constexpr nanos QUIET = 10'000'000'000;  // far past every timeout

// Feeds the input in reads whose lengths come from `lengths` (cycled); with `gaps`, time
// passes between reads and undecided bytes run out of time as they would in a terminal.
const char* decode_stream(const uint8_t* data, size_t size, const uint8_t* lengths, size_t count,
                          bool gaps, Stream& s) {
  KeyDecoder d;
  nanos now = 0;
  size_t pos = 0, k = 0;
  while (pos < size) {
    size_t n = count ? 1 + lengths[k % count] % 16 : size;
    if (n > size - pos) n = size - pos;
    d.feed(data + pos, n, now, s.out);
    if (gaps) {
      // 0 to 63 ms: some reads come within the Esc timeout and some after it.
      now += static_cast<nanos>(lengths[(k + 1) % count] & 63) * 1'000'000;
      d.expire(now, s.out);
    }
    pos += n;
    ++k;
  }
  d.expire(now + QUIET, s.out);
  if (d.pending() || d.deadline() != -1) return "bytes left undecided after a quiet time";
  for (const Decoded& e : s.out) {
    if (e.kind == Decoded::INCOMPLETE || e.length == 0) return "an undecided item in the output";
    if (e.kind == Decoded::KEY && e.word == 0) return "a key without a key word";
    if (e.length > LONGEST_KEPT) s.long_item = true;
    s.bytes += e.length;
  }
  if (s.bytes > size) return "the output claims more bytes than were read";
  if (!s.long_item && s.bytes != size) return "bytes went missing between reads";
  return nullptr;
}

bool same_stream(const Stream& a, const Stream& b) {
  return a.out.size() == b.out.size() &&
         std::equal(a.out.begin(), a.out.end(), b.out.begin(), same);
}

}  // namespace

const char* run_key_decoder(const uint8_t* data, size_t size) {
  using pc::term::decode_input;
  // One read, then a quiet terminal: every step decides and takes the bytes it names. A step
  // decided while more bytes might follow stays the same once none can.
  std::vector<Decoded> steps;
  for (size_t pos = 0; pos < size;) {
    Decoded fin = decode_input(data + pos, size - pos, true);
    if (fin.kind == Decoded::INCOMPLETE) return "undecided although no more bytes come";
    if (fin.length == 0 || fin.length > size - pos) return "a length outside the bytes given";
    if (fin.kind == Decoded::KEY && fin.word == 0) return "a key without a key word";
    Decoded open = decode_input(data + pos, size - pos, false);
    if (open.kind == Decoded::INCOMPLETE ? open.length != 0 : !same(open, fin))
      return "a decision changed when no more bytes came";
    steps.push_back(fin);
    pos += fin.length;
  }

  // The same bytes as one read, in short reads, and in reads with time between them.
  Stream whole, pieces, timed;
  if (const char* p = decode_stream(data, size, nullptr, 0, false, whole)) return p;
  if (size == 0) return whole.out.empty() ? nullptr : "output from no input";
  if (const char* p = decode_stream(data, size, data, size, false, pieces)) return p;
  if (const char* p = decode_stream(data, size, data, size, true, timed)) return p;
  // Without a skipped sequence, how the bytes were split into reads changes nothing.
  if (!whole.long_item && !pieces.long_item) {
    if (!same_stream(whole, pieces)) return "split reads decoded differently";
    Stream one_read;
    one_read.out = steps;
    if (!same_stream(whole, one_read)) return "the stream decoder differs from decode_input";
  }
  return nullptr;
}

const char* run_key_script(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<pc::KeyScriptItem> items;
  std::string error;
  if (!pc::parse_key_script(text, items, error)) {
    // The message quotes the first bad item.
    size_t start = 0;
    for (;;) {
      size_t comma = text.find(',', start);
      std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
      if (error.find("'" + item + "'") != std::string::npos) return nullptr;
      if (comma == std::string::npos) return "a rejected script without the bad item named";
      start = comma + 1;
    }
  }
  size_t expected =
      text.empty() ? 0 : 1 + static_cast<size_t>(std::count(text.begin(), text.end(), ','));
  if (items.size() != expected) return "not one item per comma-separated part";
  std::string again;
  for (const pc::KeyScriptItem& item : items) {
    if (item.word == 0 ? item.wait_frames < 0 || item.wait_frames > 1000000 : item.wait_frames != 0)
      return "an item that is neither a key nor a wait of 0-1000000 frames";
    char buf[24];
    if (item.word)
      std::snprintf(buf, sizeof buf, "0x%04X", item.word);
    else
      std::snprintf(buf, sizeof buf, "wait:%d", item.wait_frames);
    if (!again.empty()) again.push_back(',');
    again.append(buf);
  }
  // Written back as key words and waits, the script reads the same.
  std::vector<pc::KeyScriptItem> reread;
  if (!pc::parse_key_script(again, reread, error)) return "the script written back is rejected";
  if (reread.size() != items.size()) return "the script written back has other items";
  for (size_t i = 0; i < items.size(); ++i)
    if (reread[i].word != items[i].word || reread[i].wait_frames != items[i].wait_frames)
      return "the script written back has other items";
  return nullptr;
}

// --- Terminal renderer ---------------------------------------------------------------------

namespace {

// The renderer's own sequences, the only ones its output may hold: CSI with numbers and ';'
// ending in H (cursor position), C (cursor forward), J (with 2 only: erase the screen) or m
// (colours, blink, reset); CSI ? 25 h/l (cursor shown, hidden), CSI ? 2026 h/l
// (synchronized update) and CSI ? 80 h/l (sixel display mode); DCS <numbers> q <sixel data>
// ESC \ (a mode-13h picture); OSC 4 ; n ; rgb:RR/GG/BB ST (the 16 colours set); ESC ( 0 and
// ESC ( B (the DEC graphics set, in a charset other than UTF-8, which has no byte above 127).
constexpr std::string_view CSI_FINALS = "HCJm";
constexpr int PRIVATE_MODES[] = {25, 2026, 80};
constexpr std::string_view SYNC_BEGIN = "\x1b[?2026h";
constexpr std::string_view SYNC_END = "\x1b[?2026l";

// Reads numbers separated by ';' from b[i] on (an empty one counts as -1); each capped so that
// no value overflows.
std::vector<long> numbers(const std::string& b, size_t& i) {
  std::vector<long> out{-1};
  for (; i < b.size(); ++i) {
    char c = b[i];
    if (c == ';') {
      out.push_back(-1);
    } else if (c >= '0' && c <= '9') {
      out.back() = std::min(1'000'000L, (out.back() < 0 ? 0 : out.back() * 10) + (c - '0'));
    } else {
      break;
    }
  }
  return out;
}

// Length of the shortest-form UTF-8 character at b[i] (no surrogate, nothing past U+10FFFF),
// or 0 when the bytes are none.
size_t utf8_char(const std::string& b, size_t i, char32_t& cp) {
  auto c = static_cast<unsigned char>(b[i]);
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (len == 0 || c > 0xF4 || i + len > b.size()) return 0;
  cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    auto d = static_cast<unsigned char>(b[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  static const char32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < shortest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
  return len;
}

// One sixel picture from just after ESC P to just after its ESC \: parameters, 'q', raster
// attributes of the expected size, colour registers 0-255 in RGB percentages, sixel data.
const char* check_sixel(const std::string& b, size_t& i, int width, int height) {
  numbers(b, i);
  if (i >= b.size() || b[i] != 'q') return "a DCS that is no sixel picture";
  ++i;
  while (i < b.size()) {
    char c = b[i++];
    if (c == '\x1b') {
      if (i < b.size() && b[i] == '\\') {
        ++i;
        return nullptr;
      }
      return "an escape inside the sixel picture";
    }
    if (c == '"') {
      std::vector<long> p = numbers(b, i);
      if (p.size() != 4 || p[2] != width || p[3] != height)
        return "sixel raster attributes of another size than the picture's place";
    } else if (c == '#') {
      std::vector<long> p = numbers(b, i);
      if (p[0] < 0 || p[0] > 255) return "a sixel colour register outside 0-255";
      if (p.size() != 1 && (p.size() != 5 || p[1] != 2 || p[2] < 0 || p[2] > 100 || p[3] < 0 ||
                            p[3] > 100 || p[4] < 0 || p[4] > 100))
        return "a sixel colour that is not RGB in percent";
    } else if (c == '!') {
      std::vector<long> p = numbers(b, i);
      if (p.size() != 1 || p[0] < 1 || i >= b.size() || b[i] < '?' || b[i] > '~')
        return "a sixel repeat without a count and a sixel";
    } else if (c != '$' && c != '-' && (c < '?' || c > '~')) {
      return "a byte that is not sixel data";
    }
  }
  return "an unterminated sixel picture";
}

// The whole output checked against the renderer's own sequences, with valid UTF-8 and no
// control character between them (CR and LF only where `line_ends`; a sixel picture only with
// a size to expect).
const char* check_terminal_bytes(const std::string& b, bool line_ends, int sixel_width,
                                 int sixel_height) {
  for (size_t i = 0; i < b.size();) {
    auto c = static_cast<unsigned char>(b[i]);
    if (c == 0x1B) {
      if (i + 1 >= b.size()) return "a lone escape at the end";
      char kind = b[i + 1];
      i += 2;
      if (kind == 'P') {
        if (sixel_width <= 0) return "a DCS where no sixel picture belongs";
        if (const char* p = check_sixel(b, i, sixel_width, sixel_height)) return p;
        continue;
      }
      if (kind == '(') {
        if (i >= b.size() || (b[i] != '0' && b[i] != 'B')) return "a charset other than 0 or B";
        ++i;
        continue;
      }
      if (kind == ']') {
        // 4;n;rgb:hh/hh/hh ST, n 0-15
        size_t end = b.find("\x1b\\", i);
        if (end == std::string::npos) return "an unterminated OSC";
        std::string body = b.substr(i, end - i);
        int n = -1;
        unsigned r = 0, g = 0, bl = 0;
        char tail = 0;
        if (std::sscanf(body.c_str(), "4;%d;rgb:%2x/%2x/%2x%c", &n, &r, &g, &bl, &tail) != 4 ||
            n < 0 || n > 15 || body.size() != (n < 10 ? 16u : 17u))
          return "an OSC that sets no palette colour";
        i = end + 2;
        continue;
      }
      if (kind != '[') return "an escape that starts no CSI or DCS";
      bool priv = i < b.size() && b[i] == '?';
      if (priv) ++i;
      std::vector<long> p = numbers(b, i);
      if (i >= b.size()) return "an unterminated CSI";
      char final = b[i++];
      if (priv) {
        if ((final != 'h' && final != 'l') || p.size() != 1 ||
            std::find(std::begin(PRIVATE_MODES), std::end(PRIVATE_MODES), p[0]) ==
                std::end(PRIVATE_MODES))
          return "a private mode the renderer does not use";
      } else if (CSI_FINALS.find(final) == std::string_view::npos) {
        return "a CSI final the renderer does not use";
      } else if (final == 'J' && (p.size() != 1 || p[0] != 2)) {
        return "an erase other than the whole screen";
      }
    } else if (c < 0x20 || c == 0x7F) {
      if (!(line_ends && (c == '\r' || c == '\n'))) return "a control byte outside a sequence";
      ++i;
    } else if (c < 0x80) {
      ++i;
    } else {
      char32_t cp = 0;
      size_t len = utf8_char(b, i, cp);
      if (len == 0) return "invalid UTF-8";
      if (cp < 0xA0) return "a C1 control character";
      i += len;
    }
  }
  return nullptr;
}

std::string model_problem;

// Renders `f` into `model`: the bytes must be the renderer's own, run cleanly in the model
// terminal (no glyph outside the screen), and come as one synchronized update.
const char* render_into(pc::term::Renderer& r, const termtest::TestFrame& f, bool sixel,
                        termtest::ScreenModel& model) {
  std::string out;
  bool drawn = r.render(f.frame(), out);
  if (r.charset() == pc::term::Charset::AsciiGraphics)
    for (char c : out)
      if (static_cast<unsigned char>(c) >= 0x80) return "a byte above 127 in ASCII";
  if (drawn != !out.empty()) return "the render result and the output disagree";
  if (!drawn) return nullptr;
  if (out.size() < SYNC_BEGIN.size() + SYNC_END.size() || !out.starts_with(SYNC_BEGIN) ||
      !out.ends_with(SYNC_END))
    return "a frame outside one synchronized update";
  pc::term::PictureFit fit = sixel ? pc::term::fit_sixel(r.size()) : pc::term::PictureFit{};
  if (const char* p = check_terminal_bytes(out, false, fit.width, fit.height)) return p;
  if (!model.run(out)) {
    model_problem = "the model terminal refused the output: " + model.error();
    return model_problem.c_str();
  }
  return nullptr;
}

}  // namespace

// Input layout:
//   byte 0: bits 0-1 colour depth (truecolor, 256, 16, 16), bits 2-3 mode (3, 64, 13h, 13h),
//           bit 4 sixel available, bit 5 a second frame, bit 6 cursor shown, bit 7 blink phase
//   bytes 1, 2: terminal columns (0-255) and rows (bits 0-6: 0-127; bit 7: the 16 colours set
//           to the frame's through OSC 4)
//   byte 3: cell width (bits 0-2) and height (bits 3-6) in pixels, 0 unknown; bit 7 a terminal
//           whose charset is not UTF-8 (ASCII and DEC graphics)
//   bytes 4, 5: cursor column and row (signed)
//   byte 6: bits 0-2 DAC entries that follow; for the second frame bits 3-4 its mode (same, 3,
//           64, 13h), bit 5 another terminal size, bit 6 the cursor moved and toggled, bit 7
//           the last DAC entry only in the second frame
//   byte 7: where the second frame's new contents go (x 40 in text, x 320 in pixels)
//   then 4 bytes a DAC entry (index, red, green, blue), then the screen contents: text memory
//   from its start, pixels repeating them; the second frame writes the later half again.
const char* run_renderer(const uint8_t* data, size_t size) {
  using pc::term::ColourDepth;
  uint8_t h[8] = {};
  std::memcpy(h, data, std::min(size, sizeof h));
  size_t pos = std::min(size, sizeof h);
  static const ColourDepth DEPTHS[4] = {ColourDepth::Truecolor, ColourDepth::Palette256,
                                        ColourDepth::Ansi16, ColourDepth::Ansi16};
  static const int MODES[4] = {MODE_TEXT80, MODE_TEXT80X50, MODE_VGA13, MODE_VGA13};
  const ColourDepth depth = DEPTHS[h[0] & 3];
  const bool second = h[0] & 0x20;

  auto frame = std::make_unique<termtest::TestFrame>();
  termtest::TestFrame& f = *frame;
  f.set_mode(MODES[(h[0] >> 2) & 3]);
  f.cursor_visible = h[0] & 0x40;
  f.blink = h[0] & 0x80;
  f.cursor_col = static_cast<int8_t>(h[4]);
  f.cursor_row = static_cast<int8_t>(h[5]);
  const int dac_count = h[6] & 7;
  const bool last_dac_later = (h[6] & 0x80) && dac_count > 0;
  uint8_t later_dac[4] = {};
  for (int k = 0; k < dac_count && pos + 4 <= size; ++k, pos += 4) {
    const uint8_t* e = data + pos;
    if (last_dac_later && k == dac_count - 1) {
      std::memcpy(later_dac, e, 4);
      break;
    }
    for (int c = 0; c < 3; ++c) f.dac[e[0]][c] = e[1 + c] & 63;  // the DAC keeps 6 bits
  }
  const uint8_t* contents = data + pos;
  const size_t n = size - pos;
  for (size_t i = 0; i < sizeof f.text; i += 2) f.text[i] = ' ', f.text[i + 1] = 0x07;
  std::memcpy(f.text, contents, std::min(n, sizeof f.text));
  for (size_t i = 0; i < sizeof f.pixels; ++i) f.pixels[i] = n ? contents[i % n] : 0;

  pc::term::TerminalSize ts{h[1], h[2] & 0x7F, h[3] & 7, (h[3] >> 3) & 15};
  const auto palette =
      h[2] & 0x80 ? pc::term::PaletteControl::Osc4 : pc::term::PaletteControl::None;
  const auto charset = h[3] & 0x80 ? pc::term::Charset::AsciiGraphics : pc::term::Charset::Utf8;
  pc::term::Renderer r(depth, palette);
  r.set_charset(charset);
  r.set_size(ts);
  const bool sixel = h[0] & 0x10;
  r.set_sixel(sixel);
  termtest::ScreenModel model(r.size().cols, r.size().rows);
  if (const char* p = render_into(r, f, sixel, model)) return p;

  // A text screen that fits shows every cell's glyph, centred (in ASCII: the narrow glyph,
  // a graphics one as some glyph beyond ASCII, the full block as a space).
  auto shows_text = [&](const termtest::TestFrame& fr, const termtest::ScreenModel& m) {
    const pc::term::TerminalSize& s = r.size();
    if (fr.mode == MODE_VGA13 || s.cols < 80 || s.rows < fr.rows) return true;
    int left = (s.cols - 80) / 2, top = (s.rows - fr.rows) / 2;
    for (int y = 0; y < fr.rows; ++y)
      for (int x = 0; x < 80; ++x) {
        unsigned char ch = fr.text[y * 160 + x * 2];
        char32_t shown = m.at(left + x, top + y).glyph, glyph = pc::term::glyph_of(ch);
        if (charset == pc::term::Charset::Utf8 || glyph == ' ') {
          if (shown != glyph) return false;
          continue;
        }
        pc::term::NarrowGlyph g = pc::term::ascii_glyph(ch);
        if (g.solid ? shown != ' ' : g.graphics ? shown < 0x80 : shown != char32_t(g.ch))
          return false;
      }
    return true;
  };
  if (!shows_text(f, model)) return "the terminal does not show the text screen";

  if (second) {
    if ((h[6] >> 3) & 3) {
      f.mode = MODES[((h[6] >> 3) & 3) - 1];  // the DAC stays as it is
      f.rows = f.mode == MODE_TEXT80X50 ? 50 : 25;
    }
    if (h[6] & 0x20) {
      r.set_size({(h[1] + 80) & 0xFF, (h[2] + 25) & 0x7F, ts.cell_width, ts.cell_height});
      model = termtest::ScreenModel(r.size().cols, r.size().rows);
    }
    if (h[6] & 0x40) {
      f.cursor_col += h[7] % 5 - 2;
      f.cursor_row += h[7] / 5 % 5 - 2;
      f.cursor_visible = !f.cursor_visible;
    }
    if (last_dac_later)
      for (int c = 0; c < 3; ++c) f.dac[later_dac[0]][c] = later_dac[1 + c] & 63;
    const size_t half = n / 2;
    const size_t at_text = static_cast<size_t>(h[7]) * 40,
                 at_pixels = static_cast<size_t>(h[7]) * 320;
    for (size_t i = half; i < n; ++i) {
      if (at_text + i - half < sizeof f.text) f.text[at_text + i - half] = contents[i];
      if (at_pixels + i - half < sizeof f.pixels) f.pixels[at_pixels + i - half] = contents[i];
    }
    if (const char* p = render_into(r, f, sixel, model)) return p;
    if (!shows_text(f, model)) return "the terminal does not show the second text screen";

    // The difference drawn over the first frame leaves the same glyphs and cursor as the
    // second frame drawn afresh.
    pc::term::Renderer fresh(depth, palette);
    fresh.set_charset(charset);
    fresh.set_size(r.size());
    fresh.set_sixel(sixel);
    termtest::ScreenModel clean(r.size().cols, r.size().rows);
    if (const char* p = render_into(fresh, f, sixel, clean)) return p;
    for (int y = 0; y < r.size().rows; ++y)
      for (int x = 0; x < r.size().cols; ++x)
        if (model.at(x, y).glyph != clean.at(x, y).glyph)
          return "the second frame over the first differs from it drawn afresh";
    if (model.cursor_visible() != clean.cursor_visible() ||
        (clean.cursor_visible() &&
         (model.cursor_x() != clean.cursor_x() || model.cursor_y() != clean.cursor_y())))
      return "the cursor differs from the second frame drawn afresh";
  }

  // The text left on the normal screen at the end: coloured lines, CR LF between them.
  std::string final_text = pc::term::final_screen_text(f.frame(), depth, charset);
  if (const char* p = check_terminal_bytes(final_text, true, 0, 0)) return p;
  if (charset == pc::term::Charset::AsciiGraphics)
    for (char c : final_text)
      if (static_cast<unsigned char>(c) >= 0x80) return "a byte above 127 in ASCII";
  return nullptr;
}

}  // namespace fuzz
