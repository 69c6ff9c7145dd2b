// SPDX-License-Identifier: GPL-2.0-or-later
// The tracker's persistent settings: eighteen integers kept in the configuration file (and
// the values appended after them), plus
// the run-only raw dump flag and the derived hard restart length. One global instance, read
// by the player, the editors, the sound output and the packer; the shell loads, bounds and
// saves it.
#pragma once

#include <cstdint>

// Cycles a play call of the packed routine may take before the raster-time meter warns:
// about 56 PAL raster lines.
inline constexpr int32_t kDefaultRoutineCycleLimit = 3500;

struct Settings {
    // Stored, in configuration file order.
    int32_t bufferLengthMs = 200;
    int32_t mixRate = 44100;
    int32_t hardsidDevice1 = 0;
    int32_t hardsidDevice2 = 0;
    int32_t sidModel = 0;          // 1 = 8580, anything else = 6581
    int32_t ntscTiming = 0;
    int32_t packFormat = 1;        // 0 SID music file, 1 C64 program, 2 raw binary
    int32_t packStartAddress = 0x1000;
    int32_t reservedSetting = 0xFC;
    int32_t playroutineKind = 0;   // 0 standard, 1 game music
    int32_t noteEntryLayout = 0;
    int32_t highlightStep = 4;
    int32_t speedMultiplier = 1;
    int32_t sid2Address = 0xD500;
    int32_t hardRestartFrames = 2;
    int32_t hardRestartAdsr = 0x0F00;
    int32_t sid1Address = 0xD400;
    int32_t interpolation = 0;
    // Appended after the eighteen; a file without them leaves these as they are.
    int32_t scopeWindow = 0;       // 1 while the scope window is open
    int32_t routineCycleLimit = kDefaultRoutineCycleLimit;   // the raster-time meter's limit
    int32_t midiInput = 1;         // 0 off, 1 on

    // Run only.
    uint8_t rawDump = 0;
    int32_t hardRestartTicks = 2;  // hardRestartFrames x speedMultiplier, set after the options
};

inline Settings settings;
