// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/routine_meter_feed.h"

#include <cstdint>

#include "shell/undo.h"
#include "song/settings.h"

namespace {

RoutineMeter meter;
// What the meter's packing was last told, main thread only.
uint64_t meteredSongState = 0;
RoutineMeterSettings meteredSettings;

}  // namespace

RoutineMeter& trackerMeter() { return meter; }

void startTrackerMeter() {
    if (meter.running()) return;
    meteredSongState = undoStateId();
    meteredSettings = routineMeterSettings();
    meter.start(meteredSettings, settings.routineCycleLimit);
}

void stopTrackerMeter() { meter.stop(); }

void meterAfterKey() {
    if (!meter.running()) return;
    const RoutineMeterSettings now = routineMeterSettings();
    if (undoStateId() == meteredSongState && now == meteredSettings) return;
    meteredSongState = undoStateId();
    meteredSettings = now;
    meter.songEdited(now);
}

void meterPlayRequested(int request, int subtune) {
    if (meter.running()) meter.playStarted(subtune, request);
}

void meterStopRequested() {
    if (meter.running()) meter.playStopped();
}
