// SPDX-License-Identifier: GPL-2.0-or-later
#include "packer/sid_addresses.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "packer/packed_file.h"
#include "packer/song_packer.h"

namespace {

// Checks the addresses chosen for two SID chips and returns the problems as ready-made texts.
// judgeSidAddresses runs judgeChip for chip 0 and then chip 1, both appending to one vector, so
// the order of the calls and of the tests inside judgeChip is the order of the warnings. The tests
// don't exclude one another, so one chip can collect several warnings. sidsShareAChip searches the
// finished list instead of comparing addresses again.
constexpr const char* kChipNames[2] = {"1st", "2nd"};
constexpr const char* kChipChannels[2] = {"1-3", "4-6"};

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
    // vsnprintf cuts a longer text to 159 characters and the terminator, so a new message must
    // fit.
    char text[160];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// Both ranges include their last address, so sharing a single byte counts as an overlap.
bool overlaps(int first, int last, int otherFirst, int otherLast) { return first <= otherLast && otherFirst <= last; }

// All 32 registers must fit: with high $D7FF the last accepted base is $D7E0, as $D7E0 + $1F =
// $D7FF.
bool inArea(int base, int low, int high) { return base >= low && base + kSidBytes - 1 <= high; }

bool whereC64sHaveSids(int base) {
    return inArea(base, kSidAreaFirstLow, kSidAreaFirstHigh) || inArea(base, kSidAreaSecondLow, kSidAreaSecondHigh);
}

// The problems of one chip, most serious first.
void judgeChip(const SidAddressChoice& c, int chip, std::vector<SidAddressWarning>& out) {
    const int base = chip ? c.sid2 : c.sid1;
    const char* name = kChipNames[chip];
    const char* channels = kChipChannels[chip];
    const bool sidFile = c.format == kFormatSid;
    // A SID file of a fast tune starts with the timing code.
    const int first = c.start - (sidFile && c.speedMultiplier > 1 ? kTimingCodeBytes : 0);
    // Can pass $FFFF when the music is long; the test uses the full value, and only the printed
    // text is masked to four digits.
    const int last = c.start + c.total - 1;
    if (overlaps(base, base + kSidBytes - 1, first, last))
        out.push_back({chip, SidProblem::InsideMusic,
                       formatted("%s SID at $%04X lies inside the music ($%04X-$%04X): its register writes "
                                 "overwrite the music",
                                 name, base, first & 0xFFFF, last & 0xFFFF)});
    // Reported for the second chip only, so a pair gives one warning. $D400 and $D41F collide,
    // $D400 and $D420 do not.
    if (chip == 1 && std::abs(c.sid1 - c.sid2) < kSidBytes) {
        out.push_back({chip, SidProblem::SameChip,
                       c.sid1 == c.sid2
                           ? formatted("Both SIDs at $%04X: channels 4-6 overwrite channels 1-3 on one chip", base)
                           : formatted("SIDs at $%04X and $%04X overlap: channels 4-6 overwrite channels 1-3",
                                       c.sid1, c.sid2)});
    }
    if (!whereC64sHaveSids(base))
        out.push_back({chip, SidProblem::NoSidThere,
                       formatted("%s SID at $%04X: no C64 has a SID there ($D400-$D7FF, $DE00-$DFFF), channels %s "
                                 "are lost",
                                 name, base, channels)});
    if (!sidFile) return;
    // SID players put the first chip at $D400 and mirror it up to $D7FF; the header names the
    // second one.
    if (chip == 0 && whereC64sHaveSids(base) && !inArea(base, kSidAreaFirstLow, kSidAreaFirstHigh))
        out.push_back({chip, SidProblem::NotForSidPlayers,
                       formatted("1st SID at $%04X: SID players have the 1st chip at $D400-$D7FF, channels 1-3 are "
                                 "not heard",
                                 base)});
    if (chip == 1 && !psidSecondSidByte(base))
        out.push_back({chip, SidProblem::NotForSidPlayers,
                       formatted("2nd SID at $%04X cannot be named in a SID file: SID players play one chip only",
                                 base)});
}

}  // namespace

std::vector<SidAddressWarning> judgeSidAddresses(const SidAddressChoice& choice) {
    std::vector<SidAddressWarning> warnings;
    if (choice.kind == kPlayroutineGamemusic) return warnings;
    judgeChip(choice, 0, warnings);
    judgeChip(choice, 1, warnings);
    return warnings;
}

bool sidsShareAChip(const std::vector<SidAddressWarning>& warnings) {
    for (const SidAddressWarning& w : warnings)
        if (w.problem == SidProblem::SameChip) return true;
    return false;
}
