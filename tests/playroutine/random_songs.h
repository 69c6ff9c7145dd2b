// SPDX-License-Identifier: GPL-2.0-or-later
// Random songs from a seed: instruments with wavetables, a filter table, patterns with every
// command and orderlists with repeats, transposes, loops and ends, over several subtunes.
// `Comparable` songs keep to what both playroutines play alike (the rules of corpus.h); `Any`
// songs use the whole range a musician can type, long runs of transposes included, to find
// the C64 routine's slowest calls.
#pragma once

#include <cstdint>

enum class RandomSongKind { Comparable, Any };

// Resets the player and builds the song of this seed; returns its number of subtunes, all
// of which pack.
int buildRandomSong(uint32_t seed, RandomSongKind kind);
