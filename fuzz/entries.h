// The fuzz entries: one function per fuzz target, shared by the libFuzzer programs and by the
// regression test that replays every kept input, so that the two always run the same code.
//
// Each entry takes the raw input, runs the program code on it the way the viewer does, and
// checks what must hold afterwards. It returns nullptr when all is well and otherwise a short
// text naming the broken property (a crash or a sanitizer report needs no return value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

using EntryFn = const char* (*)(const uint8_t* data, size_t size);

// Makes a private scratch directory the current directory; the file readers' inputs are
// written there under one DOS name. Idempotent. Also allocates the catalogue lists.
void prepare();
// Goes back to the directory that was current before prepare() and removes the scratch one.
void finish();

// From now on every run keeps a fingerprint of what it left, for last_outcome(). The fuzz
// programs leave it off: it costs time on every input.
void keep_outcomes();
// A fingerprint of what the last run left behind: the text memory, pixels and DAC of its
// headless PC as it stopped, the picture it decoded, and the viewer's state now when the run
// used it. An input must give the same fingerprint whatever ran before it.
uint64_t last_outcome();

// ANSI decoder: the whole input is the art file, given to the decoder in memory.
const char* run_decoder(const uint8_t* data, size_t size);
// Paced replay on the headless PC: byte 0 picks the options (bit 0 the 80x50 mode, bits 1-2
// the replay speed, bit 3 smooth scrolling off), the rest is the art file.
const char* run_paced_replay(const uint8_t* data, size_t size);
// VGA overview on the headless PC: byte 0 bit 0 picks the 320x400 layout, the rest is the file.
const char* run_vga_overview(const uint8_t* data, size_t size);
// Metadata reader: byte 0 picks the kind (bits 0-2: testoption, 0 to 7) and where in its list
// the entry goes (bits 3-4: the start, the last place that fits, one byte past it, the end);
// the rest is the art file.
const char* run_metadata(const uint8_t* data, size_t size);
// Terminal key decoder: the input is what the terminal sent; byte 0 also sets how the bytes
// are split into reads.
const char* run_key_decoder(const uint8_t* data, size_t size);
// Headless key-script parser: the input is the script text.
const char* run_key_script(const uint8_t* data, size_t size);
// Terminal renderer: a header (colour depth, text mode or mode 13h, sixel or half blocks,
// terminal size and cell size, cursor, blink phase, DAC entries, and what changes for a second
// frame) and then the screen contents; see the layout in entries.cpp.
const char* run_renderer(const uint8_t* data, size_t size);
// Scrolling view (openansi with scrolloption 1) on the headless PC: byte 0 bit 0 picks 80x50,
// byte 1 the number of keys (0-31), then one byte per key (Up, Down, PgUp, PgDn, Enter, a
// letter); Esc ends the script. The rest is the art file.
const char* run_scroll_view(const uint8_t* data, size_t size);

// Scrolling view of a picture that follows its SAUCE record (--sauce): byte 0 the options (bit
// 0 80x50, bit 1 the iCE flag, bit 2 8-dot cells, bit 3 a height of 3,000 rows, bits 4-5 the
// font: IBM VGA, IBM EGA, IBM VGA50 or one the viewer lacks), byte 1 the width (0: none
// given), byte 2 the number of keys (0-31), then one byte per key (Up, Down, PgUp, PgDn, Left,
// Right, Home, End, Enter); Esc ends the script. The rest is the art file.
const char* run_drawn_view(const uint8_t* data, size_t size);

struct Entry {
  const char* name;  // the target's name: fuzz_<name>, fuzz/corpus/<name>
  EntryFn run;
};

inline constexpr Entry ENTRIES[] = {
    {"decoder", run_decoder},           {"paced_replay", run_paced_replay},
    {"vga_overview", run_vga_overview}, {"metadata", run_metadata},
    {"key_decoder", run_key_decoder},   {"key_script", run_key_script},
    {"renderer", run_renderer},         {"scroll_view", run_scroll_view},
    {"drawn_view", run_drawn_view},
};

constexpr const Entry* find_entry(std::string_view name) {
  for (const Entry& e : ENTRIES)
    if (name == e.name) return &e;
  return nullptr;
}

}  // namespace fuzz
