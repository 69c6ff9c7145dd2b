// SPDX-License-Identifier: GPL-2.0-or-later
// The tracker's one raster-time meter (packer/routine_meter.h) and what the main loop tells
// it. It runs only while it is started (with the scope window); until then every call here
// returns at once.
#pragma once

#include <vector>

#include "editor/scope_screen.h"
#include "packer/routine_meter.h"

RoutineMeter& trackerMeter();

// With the settings as they are and their cycle limit; stop forgets every figure.
void startTrackerMeter();
void stopTrackerMeter();

// Main loop, after every key: a key that changed the song (its undo state moved) or the
// settings the packing uses has the meter repack.
void meterAfterKey();

// The play keys, as they give their request.
void meterPlayRequested(int request, int subtune);
void meterStopRequested();

// The processor-time panel's lines for a view: the call heard, the worst since play started
// and the limit, in cycles and raster lines, each past the limit in the warning colour, then
// what the meter is doing or why it has no figures.
std::vector<ProcessorTimeLine> meterPanelLines(const RoutineMeterView& view);
// The same for the tracker's meter and the frame being heard now.
std::vector<ProcessorTimeLine> trackerMeterPanelLines();
