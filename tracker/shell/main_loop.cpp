// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/main_loop.h"

#include "console/keyboard.h"
#include "console/text_screen.h"

namespace {

constexpr int kTicksPerRedraw = 5;

// The cursor phase belongs to the main screen; it steps here once the main screen exists.
void advanceCursorPhase() {}

// drawMainScreen goes before the flush once the main screen exists.
void redrawMainScreen() { flushScreen(); }

// Stands where the global key dispatcher is called; until it exists only its close handling
// acts, so a close request (the window's close button, SIGTERM) ends the loop.
void dispatchFetchedKey() {
    if (closeRequested) quitRequested = 1;
}

constexpr MainLoopActions kTrackerActions = {advanceCursorPhase, redrawMainScreen,
                                             dispatchFetchedKey};
MainLoopActions actions = kTrackerActions;

}  // namespace

void setMainLoopActions(const MainLoopActions& newActions) { actions = newActions; }

void resetMainLoopActions() { actions = kTrackerActions; }

void waitForInput() {
    do {
        if (frameCounter > kTicksPerRedraw - 1) {
            frameCounter %= kTicksPerRedraw;
            actions.advanceCursorPhase();
            actions.redraw();
        } else if (keyCode != 0) {
            actions.redraw();
        }
        fetchKey();
    } while (keyCode == 0 && keyChar == 0 && !closeRequested);
}

void runMainLoop() {
    while (!quitRequested) {
        waitForInput();
        actions.dispatch();
    }
}
