// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/modal_loop.h"

#include "console/keyboard.h"
#include "editor/main_screen.h"

namespace {
constexpr int kTicksPerRedraw = 5;
}

void waitForKey(void (*stepPhase)(), void (*redraw)()) {
    do {
        if (frameCounter > kTicksPerRedraw - 1) {
            // A late loop steps once and keeps the remainder: 12 ticks leave 2, so the next step
            // comes 3 ticks later.
            frameCounter %= kTicksPerRedraw;
            if (stepPhase) stepPhase();
            if (redraw) redraw();
        } else if ((keyCode != 0 || playedNoteTaken) && redraw) {
            // The key state is still the previous fetch's, so the caller's handling of it shows at
            // once.
            redraw();
        }
        fetchKey();
    } while (keyCode == 0 && keyChar == 0 && !playedNoteTaken && !closeRequested);
}

int waitModalKey(void (*redraw)()) {
    waitForKey(redraw ? stepCursorPhase : nullptr, redraw);
    // Tested first, so a close request wins over a key from the same fetch.
    if (closeRequested) {
        quitRequested = 1;
        return 0;
    }
    return 1;
}
