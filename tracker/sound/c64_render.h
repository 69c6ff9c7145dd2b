// SPDX-License-Identifier: GPL-2.0-or-later
// A packed SID music file played on a whole emulated C64 with two SID chips (libsidplayfp with
// its reSIDfp chips, behind these few calls). The machine runs the file's own init and play
// code on its 6502, timed by its own CIA and video chip, so what comes out is what a SID
// player makes of the file, beside the tracker's own player and reSID chips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/offline_render.h"

inline constexpr double kDefaultFilterCurve = 0.5;   // reSIDfp's middle curve, its own default

struct C64Render {
    int subtune = 0;          // counted from 0; the file's song number is one more
    int sampleRate = 44100;
    int sidModel = 0;         // kSidModel8580 or the 6581, on both chips whatever the file's header says
    double filterCurve = kDefaultFilterCurve;   // 0..1: the chosen model's filter curve
    int ntscTiming = 0;       // an NTSC machine rather than a PAL one, whatever the header says
    int interpolation = 0;    // 1: reSIDfp's resampling, 0: its interpolation
    int64_t frames = 0;       // sample frames to render
};

// The emulated machine's processor clock in Hz.
double c64ClockHz(int ntscTiming);

// Plays the SID file into the output: 16-bit stereo frames, the first chip left and the second
// right (silence on the right when the file's header names no second chip), the render's
// number of frames, a chunk at a time with the progress after each. 1, or 0 with error set:
// the library's reason, or empty when the output stopped the render.
int renderOnC64(const std::vector<uint8_t>& sidFile, const C64Render& render, RenderOutput& output,
                std::string& error);
