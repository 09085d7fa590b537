// The fuzz entries: the program code run on one input each, with the properties that must hold.
#include "entries.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/conio.h"
#include "platform/headless/headless_backend.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/terminal/key_decoder.h"
#include "platform/video.h"
#include "viewer/catalogue/catalogue.h"
#include "viewer/catalogue/metadata.h"
#include "viewer/frontend/display_options.h"
#include "viewer/frontend/options_panel.h"
#include "viewer/picture/decoder.h"
#include "viewer/picture/paced_replay.h"
#include "viewer/picture/vga_overview.h"

namespace fuzz {

namespace {

// The DOS name (and the real name) of the file that holds the current input.
constexpr const char* INPUT_NAME = "FUZZ.ANS";

std::string scratch_dir;
std::string previous_dir;

bool write_input(const uint8_t* data, size_t size) {
  int fd = open(INPUT_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return close(fd) == 0 && done == size;
}

// The program ended (pc_exit) in the middle of a run.
struct ProgramEnded {
  int status;
};

[[noreturn]] void throw_on_exit(int status) { throw ProgramEnded{status}; }

// The headless PC for one run, stopped again at the end of the scope.
class HeadlessPc {
 public:
  explicit HeadlessPc(std::vector<pc::KeyScriptItem> keys) {
    pc::set_exit_handler(throw_on_exit);
    pc::start_with(std::make_unique<pc::HeadlessBackend>(std::move(keys)));
  }
  ~HeadlessPc() { pc::stop(); }
  HeadlessPc(const HeadlessPc&) = delete;
  HeadlessPc& operator=(const HeadlessPc&) = delete;
};

// Every option back to the value the viewer starts with.
void reset_options() {
  scrolloption = 0;
  mode = 1;
  LINES_FROM_TOP_OF_SCREEN = 24;
  mode2 = 1;
  DELAY = 0;
  smoothoption = 1;
  testoption = 1;
}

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
  for (int row = pic.lines + 1; row < ANSI_ROWS; ++row)
    if (std::memcmp(first, pic.Ansi + row * ANSI_ROW_BYTES, ANSI_ROW_BYTES) != 0)
      return "rows below the picture differ";
  return nullptr;
}

}  // namespace

void prepare() {
  if (!scratch_dir.empty()) return;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd)) previous_dir = cwd;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/oxil-fuzz-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data()) || chdir(name.data()) != 0) {
    std::perror("fuzz: no scratch directory");
    std::abort();
  }
  scratch_dir = name.data();
  if (alloc_lists() != 0) std::abort();
}

void finish() {
  if (scratch_dir.empty()) return;
  unlink((scratch_dir + "/" + INPUT_NAME).c_str());
  if (!previous_dir.empty() && chdir(previous_dir.c_str()) != 0) std::perror("fuzz");
  rmdir(scratch_dir.c_str());
  scratch_dir.clear();
}

// --- Pictures ------------------------------------------------------------------------------

const char* run_decoder(const uint8_t* data, size_t size) {
  if (!write_input(data, size)) return "cannot write the input file";
  ANSI pic{};
  if (Read_ANSI_File(INPUT_NAME, &pic) != 0) return "a readable file was not decoded";
  const char* problem = check_picture(pic);
  std::free(pic.Ansi);
  return problem;
}

const char* run_paced_replay(const uint8_t* data, size_t size) {
  static const int16_t delays_ms[4] = {0, 1, 2, 3};  // the speeds of the options panel
  Split in = split(data, size);
  reset_options();
  mode = (in.options & 1) ? 2 : 1;
  LINES_FROM_TOP_OF_SCREEN = mode == 2 ? 49 : 24;
  DELAY = delays_ms[(in.options >> 1) & 3];
  smoothoption = (in.options & 8) ? 0 : 1;
  if (!write_input(in.file, in.file_size)) return "cannot write the input file";

  HeadlessPc machine({});          // no keys: the replay never waits for one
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
  reset_options();
  mode = (in.options & 1) ? 4 : 3;
  // The shade colours live for the whole run of the viewer; each input starts without any so
  // that it shows the same on its own.
  entry = 16;
  std::memset(record, 0, sizeof record);
  std::memset(Palette, 0, sizeof Palette);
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

// --- Catalogue -----------------------------------------------------------------------------

const char* run_metadata(const uint8_t* data, size_t size) {
  Split in = split(data, size);
  reset_options();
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
    again += (again.empty() ? "" : ",") + std::string(buf);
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

}  // namespace fuzz
