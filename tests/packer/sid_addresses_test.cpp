// SPDX-License-Identifier: GPL-2.0-or-later
// The judgement of the two SID addresses: which problems each address pair has for each
// format, kind, start address and multiplier, in their order, and the texts the musician
// reads, each fitting the packer screen from column 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/text_screen.h"
#include "packer/packed_file.h"
#include "packer/sid_addresses.h"
#include "packer/song_packer.h"

namespace {

using P = SidProblem;

// A warning cut down to what the table test compares. chip is 0 for the first SID and 1 for the
// second. The defaulted comparison covers both members, so two vectors of Found are equal only if
// chips, problems and order all agree.
struct Found {
    int chip;
    SidProblem problem;
    bool operator==(const Found&) const = default;
};

// Judges a choice and keeps the warnings in the order they came, without sorting, so a change in
// the order of judgement fails the table test too. The texts are dropped here and have a test of
// their own.
std::vector<Found> problems(const SidAddressChoice& choice) {
    std::vector<Found> found;
    for (const SidAddressWarning& w : judgeSidAddresses(choice)) found.push_back({w.chip, w.problem});
    return found;
}

// Turns the found problems into chip:number pairs for a failure message, the number being the
// enumerator's value. With no problems the text is empty.
std::string describe(const std::vector<Found>& found) {
    std::string text;
    for (const Found& f : found) text += std::to_string(f.chip) + ":" + std::to_string(int(f.problem)) + " ";
    return text;
}

constexpr int S = kPlayroutineStandard, G = kPlayroutineGamemusic;
constexpr int SID = kFormatSid, PRG = kFormatPrg, BIN = kFormatBin;

// Each row changes little from a row near it, so that a failure points at one rule. Problems of
// the first chip come before those of the second, and within a chip the order is InsideMusic,
// SameChip, NoSidThere, NotForSidPlayers. A new rule needs a place in that order and its own rows.
TEST(SidAddresses, EachPairHasItsProblemsInOrder) {
    const struct {
        const char* what;
        // The music runs from start to start + total - 1. With $1000 and $0F41 its last byte is
        // $1F40, so a chip there is inside; with $0F40 the last byte is $1F3F and the same chip is
        // just outside. In a SID file with a multiplier above 1, timing code in front of the start
        // counts as music as well, which is why $0FE0 is inside at x2 but not at x1 or in a PRG
        // file.
        SidAddressChoice choice;   // kind, format, start, total, multiplier, sid1, sid2
        // The complete list, not a selection: an unexpected extra problem fails the row as much as
        // a missing one.
        std::vector<Found> expected;
    } cases[] = {
        {"the defaults", {S, SID, 0x1000, 4000, 1, 0xD400, 0xD500}, {}},
        {"second at $D420", {S, SID, 0x1000, 4000, 1, 0xD400, 0xD420}, {}},
        {"second at $DE00", {S, SID, 0x1000, 4000, 1, 0xD400, 0xDE00}, {}},
        {"second at $DFE0, the last place", {S, SID, 0x1000, 4000, 1, 0xD400, 0xDFE0}, {}},
        {"first at a mirror", {S, SID, 0x1000, 4000, 1, 0xD7E0, 0xD500}, {}},
        {"both at $D400", {S, SID, 0x1000, 4000, 1, 0xD400, 0xD400}, {{1, P::SameChip}, {1, P::NotForSidPlayers}}},
        {"both at $D500", {S, PRG, 0x1000, 4000, 1, 0xD500, 0xD500}, {{1, P::SameChip}}},
        {"overlapping", {S, BIN, 0x1000, 4000, 1, 0xD400, 0xD410}, {{1, P::SameChip}}},
        {"a chip apart", {S, BIN, 0x1000, 4000, 1, 0xD400, 0xD420}, {}},
        {"second the header cannot name", {S, SID, 0x1000, 4000, 1, 0xD500, 0xD400}, {{1, P::NotForSidPlayers}}},
        {"the same in a PRG file", {S, PRG, 0x1000, 4000, 1, 0xD500, 0xD400}, {}},
        {"first at $DE00 in a SID file", {S, SID, 0x1000, 4000, 1, 0xDE00, 0xD500}, {{0, P::NotForSidPlayers}}},
        {"first at $DE00 in a PRG file", {S, PRG, 0x1000, 4000, 1, 0xDE00, 0xD500}, {}},
        {"first at $0000", {S, PRG, 0x1000, 4000, 1, 0x0000, 0xD500}, {{0, P::NoSidThere}}},
        {"second at $FFE0", {S, BIN, 0x1000, 4000, 1, 0xD400, 0xFFE0}, {{1, P::NoSidThere}}},
        {"second in colour RAM", {S, SID, 0x1000, 4000, 1, 0xD400, 0xD800},
         {{1, P::NoSidThere}, {1, P::NotForSidPlayers}}},
        {"second in the CIAs", {S, PRG, 0x1000, 4000, 1, 0xD400, 0xDC00}, {{1, P::NoSidThere}}},
        {"first below the area", {S, PRG, 0x1000, 4000, 1, 0xD3E0, 0xD500}, {{0, P::NoSidThere}}},
        {"second inside the music", {S, PRG, 0x1000, 4000, 1, 0xD400, 0x1100},
         {{1, P::InsideMusic}, {1, P::NoSidThere}}},
        {"first at the music's last byte", {S, PRG, 0x1000, 0x0F41, 1, 0x1F40, 0xD500},
         {{0, P::InsideMusic}, {0, P::NoSidThere}}},
        {"first just after the music", {S, PRG, 0x1000, 0x0F40, 1, 0x1F40, 0xD500}, {{0, P::NoSidThere}}},
        {"its last register just before the music", {S, PRG, 0x1000, 4000, 1, 0x0FE0, 0xD500},
         {{0, P::NoSidThere}}},
        {"the timing code of a fast SID file", {S, SID, 0x1000, 4000, 2, 0x0FE0, 0xD500},
         {{0, P::InsideMusic}, {0, P::NoSidThere}}},
        {"no timing code at x1", {S, SID, 0x1000, 4000, 1, 0x0FE0, 0xD500}, {{0, P::NoSidThere}}},
        {"no timing code in a PRG file", {S, PRG, 0x1000, 4000, 2, 0x0FE0, 0xD500}, {{0, P::NoSidThere}}},
        {"music over the I/O area", {S, PRG, 0xD000, 0x1000, 1, 0xD400, 0xD500},
         {{0, P::InsideMusic}, {1, P::InsideMusic}}},
        {"both chips equal and in the music", {S, PRG, 0x1000, 4000, 1, 0x1000, 0x1000},
         {{0, P::InsideMusic}, {0, P::NoSidThere}, {1, P::InsideMusic}, {1, P::SameChip}, {1, P::NoSidThere}}},
        {"Gamemusic: the game's routine decides", {G, SID, 0x1000, 4000, 2, 0x1000, 0x1000}, {}},
    };
    for (const auto& c : cases) {
        const std::vector<Found> found = problems(c.choice);
        // A failed EXPECT does not end the loop, so one run shows all the rows that are wrong,
        // each by its name and what was found.
        EXPECT_EQ(found, c.expected) << c.what << ": " << describe(found);
    }
}

// Compares whole texts, so the addresses, the music's range and the channels named are checked
// together. Channels 1-3 belong to the first chip and 4-6 to the second. In the row with
// multiplier 2 the range starts at $0FF6, ten bytes before $1000, and ends at $1000 + $0F40 - 1 =
// $1F3F.
TEST(SidAddresses, TheTextsSayWhatWillBeHeard) {
    const struct {
        SidAddressChoice choice;
        std::vector<std::string> texts;
    } cases[] = {
        {{S, SID, 0x1000, 4000, 1, 0xD400, 0xD400},
         {"Both SIDs at $D400: channels 4-6 overwrite channels 1-3 on one chip",
          "2nd SID at $D400 cannot be named in a SID file: SID players play one chip only"}},
        {{S, PRG, 0x1000, 4000, 1, 0xD400, 0xD410},
         {"SIDs at $D400 and $D410 overlap: channels 4-6 overwrite channels 1-3"}},
        {{S, SID, 0x1000, 0x0F40, 2, 0xD400, 0x1F20},
         {"2nd SID at $1F20 lies inside the music ($0FF6-$1F3F): its register writes overwrite the music",
          "2nd SID at $1F20: no C64 has a SID there ($D400-$D7FF, $DE00-$DFFF), channels 4-6 are lost",
          "2nd SID at $1F20 cannot be named in a SID file: SID players play one chip only"}},
        {{S, SID, 0x1000, 4000, 1, 0xDE00, 0xD500},
         {"1st SID at $DE00: SID players have the 1st chip at $D400-$D7FF, channels 1-3 are not heard"}},
        {{S, BIN, 0x1000, 4000, 1, 0x0000, 0xD500},
         {"1st SID at $0000: no C64 has a SID there ($D400-$D7FF, $DE00-$DFFF), channels 1-3 are lost"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> texts;
        for (const SidAddressWarning& w : judgeSidAddresses(c.choice)) texts.push_back(w.text);
        EXPECT_EQ(texts, c.texts);
    }
}

// The widest values of every text still fit the screen from column 1.
TEST(SidAddresses, EveryTextFitsTheScreen) {
    // Between them these choices bring up both chips inside the music, a shared address, addresses
    // without a SID, overlapping chips and chips a SID file cannot describe. A new or longer text
    // needs a choice here that produces it, or its length goes unchecked.
    const SidAddressChoice widest[] = {
        {S, SID, 0xFF00, 0xFF, 32, 0xFFE0, 0xFFE0},
        {S, SID, 0x1000, 4000, 1, 0xDE00, 0xDFE0},
        {S, SID, 0x1000, 4000, 1, 0xD400, 0xD410},
    };
    for (const SidAddressChoice& choice : widest) {
        const std::vector<SidAddressWarning> warnings = judgeSidAddresses(choice);
        // Without this check a choice that gave no warning would pass, since the loop below would
        // have nothing to measure.
        EXPECT_FALSE(warnings.empty());
        // One column less than the screen has, because the text starts at column 1 and not at
        // column 0.
        for (const SidAddressWarning& w : warnings) EXPECT_LE(int(w.text.size()), kScreenColumns - 1) << w.text;
    }
}

// Sharing means the two chips overlap; other warnings do not count. The judgement is made from the
// warnings alone, so whatever suppresses SameChip also makes the answer false.
TEST(SidAddresses, OnlyOneChipInTwoIsSharing) {
    EXPECT_TRUE(sidsShareAChip(judgeSidAddresses({S, PRG, 0x1000, 4000, 1, 0xD400, 0xD400})));
    // $D500 is only 16 bytes above $D4F0, so the register ranges overlap although the addresses
    // differ and lie on different pages.
    EXPECT_TRUE(sidsShareAChip(judgeSidAddresses({S, PRG, 0x1000, 4000, 1, 0xD4F0, 0xD500})));
    // This pair does give a warning, NotForSidPlayers, which must not be taken for sharing.
    EXPECT_FALSE(sidsShareAChip(judgeSidAddresses({S, SID, 0x1000, 4000, 1, 0xD500, 0xD400})));
    EXPECT_FALSE(sidsShareAChip(judgeSidAddresses({S, PRG, 0x1000, 4000, 1, 0x0000, 0xFFE0})));
    // Equal addresses, yet false: for Gamemusic no warnings are given at all.
    EXPECT_FALSE(sidsShareAChip(judgeSidAddresses({G, PRG, 0x1000, 4000, 1, 0xD400, 0xD400})));
}

}  // namespace
