// SPDX-License-Identifier: GPL-2.0-or-later
// Shared pieces of the packer tests: pattern rows, a small playroutine image that follows the
// image conventions, and the packed bytes of a cleared song worked out by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packer/song_packer.h"
#include "song_test_support.h"

inline PatternRow row(uint8_t note, int instrument = 0, int command = 0, uint8_t data = 0) {
    return PatternRow{note, uint8_t(instrument << 3 | command), data};
}

// Settings at their start values and a cleared song without listeners.
void resetPackerTest();

// A synthetic playroutine assembled at $1000: the two entry jumps, a ten-byte init with the
// first parameter marker, jump tables and author field holding bytes that would fail or be
// rewritten if walked, code that refers to the image, all eight data areas and both chips,
// three more markers, the end byte $00 and bytes after it that would be rewritten if walked.
struct SyntheticImage {
    Bytes bytes;
    // Offsets of the instructions the tests look at.
    int initMarker, dataOperands, secondMarker, sidOperands, lastMarkers, codeOperands, end;
};
SyntheticImage syntheticImage();

// The packed data of a cleared song for the Gamemusic kind: header, instrument 1, the two
// wavetable columns, songtable, pattern table, filter table, orderlists, patterns (98 bytes,
// pointers from the header's first byte).
Bytes clearedGamemusicData();

// The cleared song's areas from the instrument table on, for an instrument table at `base`.
Bytes clearedSongAreas(int base);

// Writes `bytes` as `name` in the folder; the datafile layer finds it there in disk mode.
void writeImageFile(const std::string& folder, const char* name, const Bytes& bytes);
