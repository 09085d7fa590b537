// The DOS view of the current directory: findfirst/findnext with 8.3 names, and opening files
// by those names.
//
// Every entry of the current directory has one DOS name: its own name in upper case when that
// is a valid 8.3 name not taken by an earlier entry (in byte order of the real names), otherwise
// a unique alias of the NAME~1.EXT kind built from safe characters only. Masks have the DOS
// wildcard meaning (`*` fills the rest of the name or extension part, `?` matches one
// character, case does not matter). Attribute 0 lists ordinary files only: no directories,
// dot-files, sockets, devices or FIFOs; a symbolic link to an ordinary file counts as one.
// Nothing here writes to the file system.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

constexpr int FA_NORMAL = 0x00;

// The search block. The programs use only the name; the DOS block's time, date and size are
// left out rather than filled with made-up values (and sizes would cost a stat per file).
struct ffblk {
  char ff_reserved[21];  // search state: which search and where in it
  char ff_attrib;
  char ff_name[13];  // 8.3 name, upper case, NUL-terminated
};

// Return 0 while a file is found (its name in block->ff_name), -1 when there is none (more).
int findfirst(const char* mask, ffblk* block, int attrib);
int findnext(ffblk* block);

// Opens the file of the current directory whose DOS name is `name` (any case) for reading.
// Only read modes ("r", "rb") are accepted. Anything that is not an ordinary file of the
// current directory fails as a missing file does (NULL, errno ENOENT). Never blocks on FIFOs.
FILE* dos_fopen(const char* name, const char* mode);

namespace pc {
// Puts the DOS name the directory search gives for `real_name` in the current directory into
// `out` and returns true; false (and `out` empty) when there is none. For tests and diagnostics.
bool dos_name_of(const char* real_name, char out[13]);
// The DOS names that the files `real_names` (the last parts of an archive's paths, as an
// archive volume lists them) would have once mounted, in search order; names starting with a
// dot are left out, as the search leaves them out.
std::vector<std::string> dos_names_of_files(const std::vector<std::string>& real_names);
// Whether a search with `mask` finds the DOS name `dos_name` (the rule findfirst follows).
bool dos_mask_matches(const char* mask, const char* dos_name);
}  // namespace pc
