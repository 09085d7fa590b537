// The displays for when the scrolling view is off: the VGA overview in modes 3 and 4, the
// paced replay followed by the sweeping key prompt in modes 1 and 2.
#pragma once

#include <cstdint>

// The branch of `openansi` with scrolling off. 3 when the name is empty and the paced replay
// was due; 0 otherwise. After a replay the key that ended the prompt is left waiting.
int16_t show_without_scrolling(const char* filename);
// Plays at most one sweep of the key prompt in columns 27-48 of row `l`; returns early when
// a key check finds a key waiting. Never takes the key.
void waitanim(int16_t l);
