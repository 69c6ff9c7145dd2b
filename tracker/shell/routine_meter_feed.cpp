// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/routine_meter_feed.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/undo.h"
#include "song/settings.h"

namespace {

// Keeps the raster-time meter in step with the song and turns its view into panel text. Starting
// the meter records the undo state and settings as a baseline; after a key, meterAfterKey compares
// both with it and reports only a difference. Key, play and stop reports are dropped while the
// meter is not running.
RoutineMeter meter;
// What the meter's packing was last told, main thread only.
uint64_t meteredSongState = 0;
RoutineMeterSettings meteredSettings;

constexpr int kNtscLineCycles = 65;

// The line length also picks the label: 650 cycles at 65 per line read "10.0 NTSC lines", and any
// other length is labelled PAL. Unknown figures become dashes of the same width, so the columns
// stay aligned.
std::string cyclesText(const char* label, uint64_t cycles, int lineCycles, bool known) {
    const char* machine = lineCycles == kNtscLineCycles ? "NTSC" : "PAL";
    char text[96];
    if (known)
        std::snprintf(text, sizeof text, "%-10s %5llu cycles  %5.1f %s lines", label,
                      static_cast<unsigned long long>(cycles), double(cycles) / lineCycles, machine);
    else
        std::snprintf(text, sizeof text, "%-10s    -- cycles     -- %s lines", label, machine);
    return text;
}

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
    // The baseline moves along with the report, so one change is reported once and not again after
    // the next key.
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

std::vector<ProcessorTimeLine> meterPanelLines(const RoutineMeterView& v) {
    if (!v.running) return {{"The meter is not running"}};
    std::string call = cyclesText("Play call", v.cycles, v.lineCycles, v.figures);
    if (v.figures && v.frame >= 0) {
        char place[48];
        std::snprintf(place, sizeof place, "   subtune %02X, frame %d", v.subtune, v.frame);
        call += place;
    }
    // Both over-limit marks also require figures, so a line of dashes is never marked. The limit
    // is passed as known because it does not depend on a measurement.
    std::vector<ProcessorTimeLine> lines = {
        {call, v.figures && v.overLimit},
        {cyclesText("Worst", v.worst, v.lineCycles, v.figures) + (v.figures ? "   since play started" : ""),
         v.figures && v.worstOverLimit},
        {cyclesText("Limit", uint64_t(v.limit), v.lineCycles, true) + "   (/L sets it)"},
    };
    std::string status = v.status;
    if (v.stale) status += " The figures are from before the last edit.";
    if (!status.empty()) lines.push_back({status});
    return lines;
}

std::vector<ProcessorTimeLine> trackerMeterPanelLines() { return meterPanelLines(meter.view()); }
