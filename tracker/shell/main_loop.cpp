// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/main_loop.h"

#include "console/keyboard.h"
#include "console/text_screen.h"
#include "editor/main_screen.h"
#include "shell/global_keys.h"
#include "shell/played_notes.h"
#include "shell/routine_meter_feed.h"

namespace {

void advanceCursorPhase() { stepCursorPhase(); }

void redrawMainScreen() {
    drawMainScreen();
    flushScreen();
}

// The global key dispatcher, or the played note's; a close request (the window's close
// button, SIGTERM) ends the loop through either. The raster-time meter hears of what the key
// or note changed.
void dispatchFetchedKey() {
    if (playedNoteTaken) dispatchPlayedNote();
    else dispatchKey();
    meterAfterKey();
}

constexpr MainLoopActions kTrackerActions = {advanceCursorPhase, redrawMainScreen,
                                             dispatchFetchedKey};
MainLoopActions actions = kTrackerActions;

}  // namespace

void setMainLoopActions(const MainLoopActions& newActions) { actions = newActions; }

void resetMainLoopActions() { actions = kTrackerActions; }

void waitForInput() { waitForKey(actions.advanceCursorPhase, actions.redraw); }

void runMainLoop() {
    while (!quitRequested) {
        // Notes from MIDI inputs count here only: a dialog or prompt that a key opens drops them.
        midiNotesWanted = 1;
        waitForInput();
        midiNotesWanted = 0;
        actions.dispatch();
    }
}
