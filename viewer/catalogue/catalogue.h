// The catalogue: the names of the art files of the current directory and, beside each, one
// metadata entry per kind, in four lists allocated once at start-up and rebuilt by getlist.
#pragma once

#include <string>
#include <vector>

#include "viewer/base/viewer_state.h"

constexpr int NAME_RECORD = 15;           // bytes per filelist record: the name, then zero bytes
constexpr long MAX_NAMES = 4000;          // records that fit in filelist
constexpr long MAX_ENTRIES = 60000 / 34;  // 34-byte entries that fit in a metadata list
constexpr long CLOSING_BLANKS = 5;        // blank entries that end every build
constexpr long MAX_DESCRIBED = MAX_ENTRIES - CLOSING_BLANKS;  // files one build can describe

// The lists themselves (filelist, datalist, comntlist, datelist, each size1 bytes) are in
// viewer/base/viewer_state.h.

// Allocates the four lists, zero-filled, in the order filelist, datalist, comntlist, datelist.
// The program calls it first thing, before anything else runs; later calls do nothing. Returns
// 0, or 1 after printing a message to stderr when the memory is not there.
int alloc_lists();

// Rebuilds filelist and the metadata list of the current testoption from the directory search
// with `mask` (and "*.dbl" while the mask contains "*.ans"), showing a progress message in the
// metadata box meanwhile. Leaves filenum and barpos alone; the caller redraws the panel.
//
// Capacity: at most MAX_NAMES names are listed, and while metadata is read (testoption not 0)
// at most MAX_DESCRIBED, so that every listed file has its entry and the five closing blank
// entries still fit. Files beyond that are left out of the catalogue.
void getlist();

// The searches a catalogue build makes for `search_mask`: the mask itself and, while it contains
// "*.ans", "*.dbl" after it. Fills `masks` and returns how many (1 or 2).
int art_masks(const char* search_mask, const char* masks[2]);
// How many of the DOS names (a directory's listing) a catalogue build with the current `mask`
// would list: the art files of a pack.
long count_art(const std::vector<std::string>& dos_names);

// Record k of filelist, or nullptr when k lies outside the list (read such a record as zeros).
const unsigned char* name_record(long k);
// Entry k of a metadata list, or nullptr when k lies outside it.
const unsigned char* metadata_entry(const unsigned char* list, long k);
