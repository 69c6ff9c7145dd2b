// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/scope_control.h"

#include "console/scope_window.h"
#include "editor/scope_screen.h"
#include "shell/routine_meter_feed.h"
#include "song/settings.h"
#include "sound/scope_feed.h"

namespace {

// 25 pictures a second: every second tick of the 50 Hz key fetch.
constexpr int kTicksPerPicture = 2;

ProcessorTimeSource processorTimeSource = nullptr;
int ticks = 0;
// Large enough not to live on the stack; main thread only.
ScopeSnapshot snapshot;

void drawScopes() {
    Picture picture = scopePicture();
    scopeFeed.snapshot(snapshot, scopeClockNs());
    drawScopeScreen(picture, snapshot, noProcessorTimeLines());
    // The panel again, in its lines' own colours.
    if (processorTimeSource) drawProcessorTimePanel(picture, processorTimeSource());
    presentScopeWindow();
}

}  // namespace

void setScopesOpen(bool open) {
    if (open && !scopeWindowOpen()) {
        if (!openScopeWindow()) {
            settings.scopeWindow = 0;
            return;
        }
        // Without emulated chips (the HardSID path) the window says there is nothing to show.
        scopeFeed.open();
        startTrackerMeter();
        ticks = 0;
        drawScopes();
    } else if (!open && scopeWindowOpen()) {
        stopTrackerMeter();
        scopeFeed.close();
        closeScopeWindow();
    }
    settings.scopeWindow = open ? 1 : 0;
}

void toggleScopes() { setScopesOpen(!scopeWindowOpen()); }

bool scopesOpen() { return scopeWindowOpen(); }

void scopeTick() {
    if (!scopeWindowOpen()) return;
    if (takeScopeCloseRequest()) {
        setScopesOpen(false);
        return;
    }
    if (++ticks % kTicksPerPicture == 0) drawScopes();
}

void shutdownScopes() {
    stopTrackerMeter();
    scopeFeed.close();
    closeScopeWindow();
}

void setProcessorTimeSource(ProcessorTimeSource source) { processorTimeSource = source; }
