// SPDX-License-Identifier: GPL-2.0-or-later
// --verify: the loaded song packed with the packer settings and every packed subtune run on
// the 6502 beside the tracker's own player (packer/packed_comparison.h), with the first
// difference of each, or that it plays as the tracker does, on standard output.
#pragma once

#include <string>

// Frames compared per subtune when none are given: three minutes of play calls.
int defaultVerifyFrames();

// The song is loaded and the settings taken. 0 when every packed subtune plays as the tracker
// does (documented differences aside), 1 with a message otherwise.
int verifySong(const std::string& songPath, int frames);
