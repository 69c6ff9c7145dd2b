// SPDX-License-Identifier: GPL-2.0-or-later
// Songs for comparing the C64 playroutine with the tracker's: together they use every command,
// tempo and funktempo, repeats and transposes, wavetables with delays and jumps, pulse and
// filter programs on both chips and several subtunes. They keep clear of the places where the
// two routines are meant to differ (see differenceMask and the targeted tests): no command 7
// with data $02 or $82, transposed and offset notes within 0-95, pulse speeds and limits in
// steps of 16, filter step 0 without a control byte, no command 0 with data $80, no wavetable
// jump after an instrument change in mid-table.
#pragma once

#include <vector>

#include "packed_c64.h"
#include "player_test_support.h"

struct CorpusSong {
    const char* name;
    void (*build)();        // builds the song into the global song (after resetPlayerWorld)
    int subtunes;           // subtunes 0..subtunes-1 are played
    int frames;             // frames per subtune
    bool slowRows;          // every row lasts at least 5 frames: also played at speed 2
};

const std::vector<CorpusSong>& corpusSongs();

// The settings of one comparison: speed multiplier and hard-restart frames.
struct PlaySettings {
    int speedMultiplier;
    int hardRestartFrames;
};

// Settings to their start values with this multiplier and hard restart.
void applyPlaySettings(const PlaySettings& play);

// Resets the player and builds the song.
void buildCorpusSong(const CorpusSong& corpusSong);

// The tracker's frames for a subtune, starting as the C64 routine's variables do
// (startTrackerAsC64). Frame 0 is the start frame; the C64 routine's init call matches it.
std::vector<TraceFrame> trackerFrames(int subtune, int frames);

// Both routines' registers after each frame of one subtune, and the frame in which the
// tracker reached the song's end (-1 when it played on).
struct PlayedBoth {
    std::vector<TraceFrame> tracker, c64;
    int endFrame = -1;
};

// Packs the global song for the placement and plays the subtune for `frames` frames through
// the product's comparison (compareSubtune), which checks that every call returns, that every
// masked register agrees up to the tracker's song end and that the C64 routine then stops as
// documented. With `startCutoff`, the cutoff may differ from the start as compareSubtune
// allows; otherwise every frame's cutoff is compared.
::testing::AssertionResult playsAsTheTracker(int subtune, int frames, const TraceMask& mask,
                                             PlayedBoth* played = nullptr,
                                             const C64Placement& at = kDefaultPlacement,
                                             bool startCutoff = false);
