// SPDX-License-Identifier: GPL-2.0-or-later
// Named resources with numbered handles. After openArchive the entries come from a "DAT!"
// archive held in memory; before that (or when the archive header is bad) the same calls
// open plain files of those names from disk. Names are matched without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/platform_status.h"

constexpr int kDatafileHandles = 16;    // per mode
constexpr int kEntryNameLength = 12;    // longest name an archive entry can have
constexpr int kSeekFromStart = 0;
constexpr int kSeekFromCurrent = 1;
constexpr int kSeekFromEnd = 2;

// Reads the archive header of the block memory[0..size). 1: archive mode from now on;
// 0: bad header (platformStatus -3) or no memory for the directory (-4), mode unchanged.
// The block must outlive every later read: entries are served from it without copying.
int openArchive(const uint8_t* memory, size_t size);

// Handle 0..15, or -1 (unknown name, name too long, every handle in use, file not found).
int openEntry(const char* name);

// Moves the read position to offset counted from the start, the current position or the
// end (origin 0, 1, 2; anything else counts as 0), clamped to the entry. New position or -1.
int seekEntry(int handle, int offset, int origin);

// Copies up to length bytes from the read position. Bytes copied (0 at the end) or -1.
int readEntry(int handle, void* buffer, int length);

// Frees the handle: 1, or -1 for a handle that is not open.
int closeEntry(int handle);
