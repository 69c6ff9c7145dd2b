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

// The tracker's frames for a subtune, starting as the C64 routine's variables do: the image's
// filter programs are zero and every channel's current instrument is 1. Frame 0 is the start
// frame; the C64 routine's init call matches it.
std::vector<TraceFrame> trackerFrames(int subtune, int frames);

// Registers compared between the two routines: everything but the low four bits of each pulse
// low register, where the C64 routine keeps its modulation direction in bit 0 and the tracker
// has the extra low bits of its start pulse width.
TraceMask differenceMask();

// Both routines' registers after each frame of one subtune, and the frame in which the
// tracker reached the song's end (-1 when it played on).
struct PlayedBoth {
    std::vector<TraceFrame> tracker, c64;
    int endFrame = -1;
};

// Most cycles a play call may take once the routine has stopped: it returns at once.
inline constexpr uint64_t kStoppedCallCycles = 30;

// Packs the global song for the placement and plays the subtune for `frames` frames in the
// tracker (starting as trackerFrames does) and call by call in the C64 routine. Every call
// must return. Up to the tracker's song end every masked register agrees; after it the C64
// routine must stop as the tracker does: the next call turns every voice's gate and waveform
// off (the tracker's control registers are 0 from the frame after), and each later call
// writes nothing and returns at once.
::testing::AssertionResult playsAsTheTracker(int subtune, int frames, const TraceMask& mask,
                                             PlayedBoth* played = nullptr,
                                             const C64Placement& at = kDefaultPlacement);
