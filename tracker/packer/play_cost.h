// SPDX-License-Identifier: GPL-2.0-or-later
// The costliest play call of a relocated packed song, measured on the 6502, and the warning
// when the speed multiplier's calls do not fit into a frame or a call never returns. Runs on
// the packer's own copy of the song, so it needs no player lock.
#pragma once

#include <cstdint>
#include <string>

#include "c64/c64_machine.h"
#include "packer/song_packer.h"

constexpr int kPalFrameCycles = 19656;    // 312 raster lines of 63 cycles
constexpr int kNtscFrameCycles = 17095;   // 263 raster lines of 65 cycles
constexpr int kPalLineCycles = 63;
constexpr int kNtscLineCycles = 65;
// Play calls measured per subtune: three minutes of PAL frames (the calls a row lasts do not
// grow with the multiplier, so this covers as much of the song at every multiplier), fewer
// when more than three subtunes share the budget that keeps the dialog quick.
constexpr int kMeasuredPlayCalls = 9000;
constexpr int kPlayCallBudget = 3 * kMeasuredPlayCalls;

struct PlayCost {
    uint64_t worstCycles = 0;   // of one play call, its JSR and RTS included
    int worstSubtune = -1;      // the song's subtune number of that call
    int stuckSubtune = -1;      // the first whose init or a play call did not return, or -1
    bool stuckInInit = false;
    int64_t calls = 0;          // play calls run, all subtunes together
};

// Sees every play call of a measurement, for reports that need more than the worst call.
class PlayCallWatch {
public:
    virtual ~PlayCallWatch() = default;
    // Whether packed subtune k (0-based) is measured at all.
    virtual bool measures(int packedSubtune) { return packedSubtune >= 0; }
    // After play call `call` (0 is the first after init) of the packed subtune returned; the
    // machine holds the routine's variables as the call left them.
    virtual void played(const C64Machine& machine, int packedSubtune, int call, uint64_t cycles) = 0;
};

// Loads the relocated Standard routine with its data at the placement and runs, for every
// packed subtune from a fresh memory, init and up to `callsPerSubtune` play calls; a subtune
// ends early when a call writes no SID register (the routine has stopped at the song's end),
// unless `throughSongEnd` asks for every call.
PlayCost measurePlayCost(const PackedSong& relocated, const C64Placement& at, int callsPerSubtune,
                         PlayCallWatch* watch = nullptr, bool throughSongEnd = false);

enum class SubtuneStart { Started, DoesNotLoad, InitStuck };

// The relocated song loaded into fresh memory as measurePlayCost loads it, and init called
// for packed subtune k (0-based); then callPlay runs its play calls one by one.
SubtuneStart startPackedSubtune(C64Machine& machine, const PackedSong& relocated, const C64Placement& at,
                                int packedSubtune);

// The play calls measured per subtune for a song of this many packed subtunes.
int playCallsPerSubtune(int subtunes);

// What the musician will hear when `multiplier` calls of the worst one exceed a frame, or
// when a call does not return; empty otherwise. At most 101 characters.
std::string playCostWarning(const PlayCost& cost, int multiplier, int ntsc);

// measurePlayCost with playCallsPerSubtune, then playCostWarning; empty for Gamemusic, which
// has no routine. What the dialog and --pack say.
std::string judgePlayCost(const PackedSong& relocated, int kind, const C64Placement& at, int multiplier, int ntsc);
