// The machine: the chosen backend and clock, the wait points at which frames are presented (the
// one place that waits), and the end of the program.
#pragma once

#include <memory>

#include "backend.h"
#include "platform/pc/clock.h"

namespace pc {

// Puts a backend in and resets the card, the key buffer and the clock (a virtual clock when the
// backend asks for it). The program's start as a whole (the DOS state too) is pc::start_with,
// platform/dos/session.h.
void machine_start(std::unique_ptr<Backend> backend);
// Gives the host back through the backend, if not done yet, and resets as machine_start does.
void machine_stop();

Clock& clock();
nanos now();
int64_t frame_number();

// --- Wait points (used by the console library and the ports) ------------------------------
// Waits until `deadline`, presenting each frame that falls due and collecting input.
void wait_until(nanos deadline);
// The program asks whether a key is waiting (kbhit, bioskey(1)). The backend may deliver one.
// A program that asks again without having waited for anything else in between is polling:
// then this sleeps until input arrives or the next frame starts, so a poll loop costs no CPU
// and moves the virtual clock on. On the real clock, when the screen has not changed since the
// last frame shown, the sleep lasts until input arrives or the screen must change (a blink
// phase the backend draws): an idle program wakes for nothing. Returns whether a key is there
// (in the BIOS buffer, or with the backend until the program takes it).
bool poll_for_key();
// bioskey(1): the word of the key that is there (taken into the BIOS buffer from the backend,
// and left there); 0 when there is none, or its bytes have not all arrived yet.
uint16_t peek_key();
// The program waits for a key (getch, bioskey(0)): returns once one is in the BIOS buffer.
// It sleeps as a poll loop does.
void wait_for_key();
// Counts the waits that let time pass (wait_until, and key waits that slept): two pauses with
// the same count between them followed each other directly.
uint64_t wait_count();
// Presents a frame if one has fallen due since the last one.
void present_if_due();
// The frame as the card shows it now.
Frame current_frame();

// --- End of the program ---------------------------------------------------------------------
// Leave the final text screen on the host after the end (the loader's closing lines).
void keep_screen_on_exit(bool keep);
// Replaces what happens after the host is given back (default: std::exit). Tests install a
// handler that throws, so that a program's end can be observed in-process.
using ExitHandler = void (*)(int status);
void set_exit_handler(ExitHandler handler);

}  // namespace pc

// Interrupt 16h, function 00h: waits for a key and takes its word.
uint16_t bios_read_key();

// exit(status) of the DOS program: gives the host back through the backend, then ends.
[[noreturn]] void pc_exit(int status);
