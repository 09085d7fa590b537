// The catalogue lists and their rebuilding from the directory search.
#include "catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "metadata.h"
#include "platform/dos/conio.h"
#include "platform/dos/dosfiles.h"
#include "platform/machine/machine.h"
#include "viewer/assets/screens.h"
#include "viewer/base/screen_primitives.h"

static_assert(MAX_NAMES * NAME_RECORD == 60000 && MAX_ENTRIES == 1764);

int alloc_lists() {
  if (filelist && datalist && comntlist && datelist) return 0;
  unsigned char** lists[] = {&filelist, &datalist, &comntlist, &datelist};
  for (unsigned char** list : lists)
    if (*list == nullptr) *list = static_cast<unsigned char*>(std::calloc(size1, 1));
  if (filelist && datalist && comntlist && datelist) return 0;
  std::fprintf(stderr, "Not enough memory for the file lists\n");
  return 1;
}

const unsigned char* name_record(long k) {
  if (filelist == nullptr || k < 0 || k >= MAX_NAMES) return nullptr;
  return filelist + k * NAME_RECORD;
}

const unsigned char* metadata_entry(const unsigned char* list, long k) {
  if (list == nullptr || k < 0 || k >= MAX_ENTRIES) return nullptr;
  return list + k * METADATA_WIDTH;
}

int art_masks(const char* search_mask, const char* masks[2]) {
  masks[0] = search_mask;
  if (std::strstr(search_mask, "*.ans") == nullptr) return 1;
  masks[1] = "*.dbl";
  return 2;
}

long count_art(const std::vector<std::string>& dos_names) {
  char search_mask[sizeof mask + 1] = {};
  std::memcpy(search_mask, mask, sizeof mask);
  const char* masks[2];
  int searches = art_masks(search_mask, masks);
  long count = 0;
  // As getlist lists them: each search in turn, a name found by both listed twice.
  for (int i = 0; i < searches; ++i)
    for (const std::string& name : dos_names)
      if (pc::dos_mask_matches(masks[i], name.c_str())) ++count;
  return count;
}

namespace {

void blank_box() { puttext(42, 6, 78, 11, CRAP); }

// One directory search; returns false once the catalogue is full.
bool collect(const char* search_mask, long& names) {
  ffblk block;
  for (int found = findfirst(search_mask, &block, FA_NORMAL); found == 0;
       found = findnext(&block)) {
    // Room for this file: its name record, and while metadata is read its entry with the
    // closing blank entries still fitting behind it.
    if (names >= MAX_NAMES) return false;
    if (testoption != 0 && datpos > (MAX_DESCRIBED - 1) * METADATA_WIDTH) return false;
    size_t length = strnlen(block.ff_name, 12);
    unsigned char* record = filelist + names * NAME_RECORD;
    std::memcpy(record, block.ff_name, length);
    std::memcpy(filetest, block.ff_name, length);
    filetest[length] = 0;
    if (testoption != 0) testfile(filetest);
    std::memset(record + length, 0, NAME_RECORD - length);
    ++names;
    // A long build keeps the progress message on the display.
    pc::present_if_due();
  }
  return true;
}

}  // namespace

void getlist() {
  blank_box();
  if (testoption == 1)
    putmsg(44, 7, "Please Wait, processing SAUCE", 7);
  else if (testoption >= 2)
    putmsg(44, 7, "Reading SAUCE Extended record", 7);
  pc::present_if_due();

  if (alloc_lists() == 0) {
    std::memset(datelist, 0, size1);
    std::memset(filelist, 0, size1);
    datpos = 0;
    long names = 0;
    // The mask field may be full to its last byte: search with what it holds.
    char search_mask[sizeof mask + 1] = {};
    std::memcpy(search_mask, mask, sizeof mask);
    const char* masks[2];
    int searches = art_masks(search_mask, masks);
    for (int i = 0; i < searches && collect(masks[i], names); ++i) {
    }
    for (int i = 0; i < CLOSING_BLANKS; ++i) addlist(crap5);
  }

  blank_box();
}
