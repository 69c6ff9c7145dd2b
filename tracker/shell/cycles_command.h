// SPDX-License-Identifier: GPL-2.0-or-later
// tessduo --cycles: the song packed as --pack packs it (Standard routine, the packer settings
// of the configuration) and its play routine run on the 6502 call by call, with the worst and
// the average call of each packed subtune, where the six channels stood at the worst one, and
// whether the speed multiplier's calls fit a frame. Plain text, or one JSON object.
#pragma once

#include <string>

inline constexpr int kMaxCyclesFrames = 60 * 60 * 60;   // an hour of NTSC frames

struct CyclesRequest {
    std::string songPath;
    int subtune = -1;   // the song's subtune number, -1 for every packed one
    int frames = -1;    // -1: until the subtune ends, at most ten minutes
    bool json = false;
};

// With the song loaded into the global song and the settings taken: the report on standard
// output and 0, or 1 with a message on standard error.
int reportPlayCycles(const CyclesRequest& request);
