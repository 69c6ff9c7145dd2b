// SPDX-License-Identifier: GPL-2.0-or-later
// What the main loop and the modal dialogs (help screen, file selector, packer menus) share:
// the request to end the program, and the wait for one key with the main loop's redraw rule.
#pragma once

#include <cstdint>

// Set by the global key dispatcher and by dialogs that see a close request; the main loop
// ends once it is non-zero. Never reset.
inline uint8_t quitRequested = 0;

// Fetches until a fetch yields a key code, a character, a MIDI note (only while
// midiNotesWanted) or a close request. Before each fetch, when frameCounter has passed 4 it is
// taken modulo 5 and stepPhase and redraw run; otherwise redraw runs when the previous fetch
// delivered a key or a note. Either may be null.
void waitForKey(void (*stepPhase)(), void (*redraw)());

// waitForKey with the cursor colour cycle, for a modal dialog; redraw may be null for a
// dialog that draws only after its own keys (the cursor then does not step either). A close
// request sets quitRequested and gives 0; a key or character gives 1.
int waitModalKey(void (*redraw)());
