// SPDX-License-Identifier: GPL-2.0-or-later
// The raw dump of the emulated output: no header, one 4-byte frame per sample, the first
// chip's sample then the second's, each signed 16-bit little-endian.
#pragma once

#include <cstdint>

inline constexpr const char* kRawDumpFileName = "sidaudio.raw";

// Creates (truncates) the file; 1, or 0 when it cannot be created and there is no dump.
// A dump already open is closed first.
int openRawDump(const char* path);
bool rawDumpOpen();
// Appends frameCount frames, left[i] then right[i] for each i. Does no allocation.
void writeRawDump(const int16_t* left, const int16_t* right, int frameCount);
void closeRawDump();
