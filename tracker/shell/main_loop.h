// SPDX-License-Identifier: GPL-2.0-or-later
// The main loop: one key fetch per 20 ms frame tick, a redraw every fifth tick and right
// after every key, and each key handed to the global key dispatcher.
#pragma once

#include "editor/modal_loop.h"   // quitRequested

// What the loop does besides fetching. The tracker's own actions are the default; tests put
// in their own to watch the loop's rule.
struct MainLoopActions {
    void (*advanceCursorPhase)();   // every fifth tick, before its redraw
    void (*redraw)();               // draw the main screen and flush it
    void (*dispatch)();             // act on the fetched key, character or close request
};

void setMainLoopActions(const MainLoopActions& actions);
void resetMainLoopActions();

// Fetches until a fetch yields a key code, a character or a close request, redrawing every
// fifth tick and after the previous fetch's key. The one-line prompts wait with this too.
void waitForInput();

// Until quitRequested: waitForInput, then dispatch.
void runMainLoop();
