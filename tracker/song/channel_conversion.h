// SPDX-License-Identifier: GPL-2.0-or-later
// The conversion of a song file from one number of orderlists per subtune to another: what
// chanconv does, and what the tracker does with a three-channel song it is asked to load, so
// that both give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "song/byte_stream.h"
#include "song/song_file.h"

constexpr int kMonoChannels = 3;   // the one-chip layout

// Reads the song file in `data` with `sourceChannels` orderlists per subtune and writes it
// into `out` with `destinationChannels` (both 1..kChannels): channels beyond the source's get
// empty orderlists, channels beyond the destination's are dropped, the rest is copied. The
// read goes through the song tables and leaves the source's song in them. Returns 0 when the
// magic does not match (the song and `out` untouched), else 1. `clean` (may be null) receives
// whether the source was a whole song of that layout: read to its last byte, with every count
// and length one the writers give; `reading` (may be null) how the read went.
int convertSongChannels(const uint8_t* data, size_t size, int sourceChannels, int destinationChannels,
                        ByteWriter& out, bool* clean = nullptr, SongReading* reading = nullptr);
