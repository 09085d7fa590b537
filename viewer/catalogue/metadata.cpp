// The metadata line of one art file, from its SAUCE record or its SAUCE comment block.
//
// SAUCE record, 128 bytes, normally the last bytes of the file:
//   0 "SAUCE" 5 "00" 7 Title[35] 42 Author[20] 62 Group[20] 82 Date[8] "CCYYMMDD"
//   90 FileSize[4] 94 DataType 95 FileType 96 TInfo1[2] 98 TInfo2[2] 100 TInfo3[2]
//   102 TInfo4[2] 104 Comments 105 TFlags 106 TInfoS[22]     (numbers little-endian)
// Comment block, directly before the record: "COMNT" and lines of 64 bytes.
#include "metadata.h"

#include <cstdio>
#include <cstring>

#include "catalogue.h"
#include "platform/dos/dosfiles.h"
#include "platform/pc/video_modes.h"

const unsigned char crap5[40] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

namespace {

void append(unsigned char* list, const unsigned char* line) {
  if (list == nullptr || datpos < 0 || datpos > size1 - METADATA_WIDTH) return;
  std::memcpy(list + datpos, line, METADATA_WIDTH);
  datpos += METADATA_WIDTH;
}

// The append operation of a metadata kind, or nullptr for none.
using AppendFn = void (*)(const unsigned char*);
AppendFn append_for(int kind) {
  switch (kind) {
    case 1: return addlist;
    case 2: return addlist2;
    case 3: return addlist3;
    default: return nullptr;
  }
}

// Search windows: the record may end the file or be followed by one byte (an end mark); the
// comment block may hold up to 10 lines before a record that ends the file.
constexpr long SAUCE_WINDOW = 129;
constexpr long COMMENT_WINDOW = 796;

// The bytes of the window as far as they could be read; everything past them reads as 0xFF,
// which is what a byte read at the end of a stream gives when stored as a character.
struct TailBytes {
  unsigned char bytes[COMMENT_WINDOW];
  long length = 0;
  unsigned char at(long i) const { return i >= 0 && i < length ? bytes[i] : 0xFF; }
};

// Reads the last `size` bytes of the file, a byte at a time through the stream's buffer.
// False when the file is shorter than the window or cannot be positioned.
bool read_window(FILE* f, long size, TailBytes& w) {
  // A seek to before the start of the file fails: the file is shorter than the window.
  if (std::fseek(f, -size, SEEK_END) != 0) return false;
  w.length = 0;
  int c;
  // A read error ends the window as the end of the file does. The stream is this function's
  // alone, so the bytes are taken without locking it for each one.
  while (w.length < size && (c = getc_unlocked(f)) != EOF)
    w.bytes[w.length++] = static_cast<unsigned char>(c);
  return true;
}

// Offset of the first place in the window where `marker` starts, or -1.
long find_marker(const TailBytes& w, const char* marker) {
  long n = static_cast<long>(std::strlen(marker));
  for (long i = 0; i + n <= w.length; ++i)
    if (std::memcmp(w.bytes + i, marker, n) == 0) return i;
  return -1;
}

void copy(const TailBytes& w, long from, int count, int to) {
  for (int i = 0; i < count; ++i) crap[to + i] = w.at(from + i);
}

// Builds the line of `kind` in crap from the bytes that follow the marker at `pos`.
void build_line(int kind, const TailBytes& w, long pos) {
  if (kind == 2) {
    copy(w, pos + 5, 34, 0);  // first comment line
    return;
  }
  long fields = pos + 7;  // Title starts right after "SAUCE00"
  if (kind == 1) {
    copy(w, fields, 19, 0);  // Title, first 19 bytes
    std::memcpy(crap + 19, " by ", 4);
    copy(w, fields + 35, 11, 23);  // Author, first 11 bytes
    return;
  }
  // Group and the Date CCYYMMDD shown as MM-DD-CCYY.
  copy(w, fields + 55, 19, 0);
  crap[19] = ' ';
  copy(w, fields + 75 + 4, 2, 20);  // month
  crap[22] = '-';
  copy(w, fields + 75 + 6, 2, 23);  // day
  crap[25] = '-';
  copy(w, fields + 75, 4, 26);  // year
  std::memset(crap + 30, ' ', 4);
}

// The fields of a record that give hints for showing it.
constexpr long RECORD_SIZE = 128;
constexpr long DATA_TYPE = 94, FILE_TYPE = 95, TINFO1 = 96, TINFO2 = 98, TFLAGS = 105, TINFOS = 106,
               TINFOS_SIZE = 22;
constexpr int CHARACTER_DATA = 1;  // file types 0 ASCII, 1 ANSi, 2 ANSiMation
constexpr int LAST_ANSI_FILE_TYPE = 2;

int little_endian16(const TailBytes& w, long at) { return w.at(at) | w.at(at + 1) << 8; }

}  // namespace

void addlist(const unsigned char* line) { append(datalist, line); }
void addlist2(const unsigned char* line) { append(comntlist, line); }
void addlist3(const unsigned char* line) { append(datelist, line); }

void testfile(const char* filetest) {
  const int kind = testoption;
  AppendFn add = append_for(kind);
  if (add == nullptr) return;
  FILE* f = dos_fopen(filetest, "rb");
  if (f == nullptr) {
    add(crap5);
    return;
  }
  TailBytes w;
  const char* marker = kind == 2 ? "COMNT" : "SAUCE00";
  long pos = -1;
  if (read_window(f, kind == 2 ? COMMENT_WINDOW : SAUCE_WINDOW, w)) pos = find_marker(w, marker);
  std::fclose(f);
  if (pos < 0) {
    add(crap5);
    return;
  }
  build_line(kind, w, pos);
  add(crap);
}

void getsauce(const char* filename, SauceHints* hints) {
  *hints = SauceHints{};
  FILE* f = dos_fopen(filename, "rb");
  if (f == nullptr) return;
  TailBytes w;
  long pos = -1;
  if (read_window(f, SAUCE_WINDOW, w)) pos = find_marker(w, "SAUCE00");
  std::fclose(f);
  if (pos < 0 || pos + RECORD_SIZE > w.length) return;
  if (w.at(pos + DATA_TYPE) != CHARACTER_DATA || w.at(pos + FILE_TYPE) > LAST_ANSI_FILE_TYPE)
    return;
  const int flags = w.at(pos + TFLAGS);
  hints->found = true;
  // Bit 0: non-blink mode. Bits 1-2: letter spacing, 01 8 dots, 10 9 dots. Bits 3-4: aspect
  // ratio, 01 stretched as on a legacy monitor (4:3), 10 square pixels. 00 and 11: no hint.
  hints->ice = (flags & 0x01) != 0;
  const int spacing = (flags >> 1) & 3, aspect = (flags >> 3) & 3;
  hints->letter_spacing = spacing == 1 ? 8 : spacing == 2 ? 9 : 0;
  hints->aspect = aspect == 1 ? SHAPE_4_3 : aspect == 2 ? SHAPE_SQUARE : SHAPE_AS_SET;
  hints->width = little_endian16(w, pos + TINFO1);
  hints->height = little_endian16(w, pos + TINFO2);
  // A zero-terminated string; padded with zero bytes, or by some tools with blanks.
  int n = 0;
  while (n < TINFOS_SIZE && w.at(pos + TINFOS + n) != 0) {
    hints->font[n] = static_cast<char>(w.at(pos + TINFOS + n));
    ++n;
  }
  while (n > 0 && hints->font[n - 1] == ' ') --n;
  hints->font[n] = 0;
}
