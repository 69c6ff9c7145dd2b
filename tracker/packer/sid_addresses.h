// SPDX-License-Identifier: GPL-2.0-or-later
// What the two chosen SID addresses make of the packed file, said before it is written: two
// chips in one, a chip where no C64 has one, a chip inside the music's own memory, and in a
// SID file addresses that SID players do not play. The menus accept every address; these are
// warnings, and --pack refuses only the two chips in one.
#pragma once

#include <string>
#include <vector>

// SID chip at the I/O areas of a C64.
constexpr int kSidBytes = 0x20;
constexpr int kSidAreaFirstLow = 0xD400, kSidAreaFirstHigh = 0xD7FF;
constexpr int kSidAreaSecondLow = 0xDE00, kSidAreaSecondHigh = 0xDFFF;

struct SidAddressChoice {
    int kind;              // playroutineKind
    int format;            // packFormat
    int start;             // S
    int total;             // N, the "Total size:"
    int speedMultiplier;
    int sid1, sid2;
};

// Most serious first within a chip.
enum class SidProblem {
    InsideMusic,      // the routine's register writes land in the music
    SameChip,         // the second chip's registers are the first's (second chip only)
    NoSidThere,       // outside the I/O areas that hold SID chips
    NotForSidPlayers, // SID file: a first chip away from $D400-$D7FF, a second the header cannot name
};

struct SidAddressWarning {
    int chip;              // 0 first, 1 second
    SidProblem problem;
    std::string text;      // what the musician will hear, at most 101 characters
};

// Every problem of the two addresses, the first chip's before the second's and each chip's
// most serious first. None for Gamemusic: the game's own routine decides where the chips are.
std::vector<SidAddressWarning> judgeSidAddresses(const SidAddressChoice& choice);

// Whether the warnings hold the two chips in one.
bool sidsShareAChip(const std::vector<SidAddressWarning>& warnings);
