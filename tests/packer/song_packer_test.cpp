// SPDX-License-Identifier: GPL-2.0-or-later
// packSongData on songs set up in the tables: subtunes, patterns, instruments, the shared
// wavetable data with its limit, the filter table, the pointer fix-up and the Gamemusic
// header. Expected bytes are worked out by hand.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "packer_test_support.h"

namespace {

// Copies count bytes into a vector, so that gtest compares them by value and prints both sides on
// a failure. data must hold at least count bytes.
Bytes bytesOf(const uint8_t* data, int count) { return Bytes(data, data + count); }

// Writes a complete orderlist into the global song: the entries, the end mark and the restart
// position. Two bytes must remain free after the entries; nothing here checks that. With no
// entries the end mark stands first, which makes the list empty and keeps its subtune from being
// packed.
void setOrderlist(int subtune, int channel, const Bytes& entries, uint8_t restart = 0) {
    Orderlist& list = song.orderlists[subtune][channel];
    // Clears what an earlier call left, as the new list may be shorter than the old one.
    std::memset(list.bytes, 0, sizeof list.bytes);
    if (!entries.empty()) std::memcpy(list.bytes, entries.data(), entries.size());
    list.bytes[entries.size()] = kOrderEndMark;
    list.bytes[entries.size() + 1] = restart;
}

// Replaces an instrument's wavetable in the global song. The caller supplies the end pair, whose
// first byte is 0xFF, and no more than kWavetablePairs pairs, as the copy is not bounded.
void setWavetable(int instrument, const std::vector<WavePair>& pairs) {
    Wavetable& w = song.wavetables[instrument];
    std::memset(&w, 0x77, sizeof w);   // bytes after the end mark are not part of it
    std::memcpy(w.pairs, pairs.data(), pairs.size() * sizeof(WavePair));
}

// Pattern 0's first row names the instrument, so instruments 1..instrument are packed.
void useInstrument(int instrument) { song.patterns[0].rows[0] = row(0x20, instrument); }

// The tests edit the global song, call pack() and read the result from packed. pack() may be
// called repeatedly in one test, each time after further edits.
class SongPackerTest : public ::testing::Test {
protected:
    // The song is global and outlives a test, so each test has to start from the reset state.
    void SetUp() override { resetPackerTest(); }

    // Packs the song as it is now into a fresh PackedSong and returns packSongData's result: 1 for
    // success, 0 for a refusal with the reason in message. Clearing message first keeps the reason
    // of an earlier refusal from being read as the present one. Pointers into the previous packed
    // song are invalid afterwards.
    int pack() {
        packed = allocatePackedSong();
        message = nullptr;
        return packSongData(*packed, &message);
    }

    // Reads the last of an instrument's eight packed bytes, the place where its wavetable starts.
    // Both numbers count from 1: instrument 1 is the first record, and index 1 is the first pair
    // of the shared data. Valid only after a successful pack().
    int wavetableIndex(int instrument) const {
        return packed->instruments[(instrument - 1) * kPackedInstrumentBytes + 7];
    }

    std::unique_ptr<PackedSong> packed;
    const char* message = nullptr;
};

// Fixes the smallest result, to which the other tests add their changes.
TEST_F(SongPackerTest, ClearedSong) {
    ASSERT_EQ(pack(), 1);
    const PackedSong& p = *packed;
    EXPECT_EQ(p.subtunes, 1);
    EXPECT_EQ(p.patterns, 6);
    EXPECT_EQ(p.instrumentCount, 1);
    EXPECT_EQ(bytesOf(p.instruments, 8), (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(bytesOf(p.wavetable, p.wavetableBytes), (Bytes{0x00, 0x00, 0xFF, 0x00}));
    // Pointer tables hold all low bytes first and then all high bytes. The six orderlists take 3
    // bytes each, a pattern, the end mark and the restart, hence the offsets 0, 3, .. 15 with high
    // bytes of 0. Until resolvePointers runs these are offsets and not addresses.
    EXPECT_EQ(bytesOf(p.songtable, songtableBytes(p)), (Bytes{0, 3, 6, 9, 12, 15, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytesOf(p.patternTable, patternTableBytes(p)), (Bytes{0, 6, 12, 18, 24, 30, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytesOf(p.filterTable, p.filterBytes), (Bytes{0x80, 0x0F, 0xFF, 0xFF}));
    EXPECT_EQ(p.orderlistBytes, 18);
    Bytes patterns;
    for (int k = 0; k < 6; ++k) patterns = patterns + Bytes{0x5F, 0, 0, 0xC2, 0xBF, 0xFF};
    EXPECT_EQ(bytesOf(p.patternData, p.patternBytes), patterns);
    EXPECT_EQ(p.imageSize, 0);   // the image comes with loadPlayroutineImage
    // The sum of the areas checked above: 8 instrument, 4 wavetable, 12 songtable, 12 pattern
    // table, 4 filter, 18 orderlist and 36 pattern bytes.
    EXPECT_EQ(packedTotalSize(p), 94);
}

TEST_F(SongPackerTest, SubtunesWithAnEmptyOrderlistAreLeftOutWithoutAGap) {
    for (int c = 0; c < kChannels; ++c) {
        // Channel 3 of subtune 1 stays empty, and this alone leaves the whole subtune out,
        // although its five other channels have a pattern.
        if (c != 3) setOrderlist(1, c, {0x20});
        setOrderlist(2, c, {uint8_t(6 + c)});
    }
    setOrderlist(2, 0, {0xD1, 0x06, 0xE4, 0x06}, 1);   // repeat and transpose copied as they are
    ASSERT_EQ(pack(), 1);
    const PackedSong& p = *packed;
    EXPECT_EQ(p.subtunes, 2);
    // Two subtunes give 12 low bytes and 12 high bytes. Subtune 2 follows subtune 0 directly: its
    // first list starts at 18 and takes 4 entries, the end mark and the restart, 6 bytes, so the
    // next one starts at 24.
    EXPECT_EQ(bytesOf(p.songtable, songtableBytes(p)),
              (Bytes{0, 3, 6, 9, 12, 15, 18, 24, 27, 30, 33, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytesOf(p.orderlists + 18, p.orderlistBytes - 18),
              (Bytes{0xD1, 0x06, 0xE4, 0x06, 0xFF, 0x01, 7, 0xFF, 0, 8, 0xFF, 0, 9, 0xFF, 0, 10, 0xFF, 0,
                     11, 0xFF, 0}));
    // Subtune 1 is not packed, but its pattern 0x20 still counts for the patterns.
    EXPECT_EQ(p.patterns, 0x21);
}

// With one empty orderlist in every subtune there is nothing to play: no 0-song file.
TEST_F(SongPackerTest, ASongWithoutAPackableSubtuneIsRefused) {
    // Takes the reset song's only packable subtune away, so that the refusal depends on subtune 1
    // alone.
    setOrderlist(0, 3, {});
    for (int c = 0; c < kChannels; ++c)
        if (c != 5) setOrderlist(1, c, {0x01});
    EXPECT_EQ(pack(), 0);
    EXPECT_STREQ(message, kNoSubtuneMessage);
    setOrderlist(1, 5, {0x02});
    ASSERT_EQ(pack(), 1) << "one full subtune is enough";
    EXPECT_EQ(packed->subtunes, 1);
}

// A channel that can never reach a pattern entry from its first entry is refused, naming the
// first such subtune and channel; one that reaches a pattern, however late, is packed.
TEST_F(SongPackerTest, AChannelThatNeverPlaysAPatternIsRefused) {
    // Each case is one channel's list: its entries, where it restarts after the end mark, and
    // whether packing must succeed.
    struct Case {
        const char* what;
        Bytes entries;
        uint8_t restart;
        bool packs;
    } cases[] = {
        {"transposes and repeats only, looping", {0xF3, 0xD2, 0xE4}, 0, false},
        {"a transpose, then the end", {0xF3}, 1, false},
        {"a jump back past the pattern", {0xF3, 0xF2, 0x01}, 0, true},
        {"a pattern after many transposes", Bytes(120, 0xF1), 0, true},
        {"a loop without a pattern after one", {0x01, 0xF3}, 1, true},
    };
    // Makes entry 120 a pattern after 120 transposes, so a search that gives up early would refuse
    // a list that does play.
    cases[3].entries.push_back(0x02);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The subtune's other channels get a pattern, so that only the list under test can cause a
        // refusal. Each pass rewrites all six, which removes the previous case.
        setOrderlist(2, 0, {0x00});
        for (int ch = 1; ch < kChannels; ++ch) setOrderlist(2, ch, {0x00});
        setOrderlist(2, 4, c.entries, c.restart);
        // The last case packs although its loop holds no pattern: pattern 1 at entry 0 is reached
        // before the restart at 1 repeats the transpose for good. In the second case the restart
        // at 1 lands on the end mark itself, so nothing is ever reached.
        EXPECT_EQ(pack(), c.packs ? 1 : 0);
        if (!c.packs) {
            // The message counts subtunes from 0 but channels from 1: index 2 becomes 02 and index
            // 4 becomes CHANNEL 5.
            EXPECT_STREQ(message, "SUBTUNE 02: CHANNEL 5 NEVER PLAYS A PATTERN");
        }
    }
}

TEST_F(SongPackerTest, EveryPatternUpToTheHighestUsedIsPackedAndCounts) {
    // The highest pattern named is 8, so patterns 0 to 8 are packed, nine in all, whether or not
    // an orderlist uses them.
    setOrderlist(0, 0, {0x08});
    song.patterns[7].rows[3] = row(0x10, 4);    // unused pattern below np: packed, counts
    song.patterns[9].rows[0] = row(0x10, 12);   // beyond np: neither
    ASSERT_EQ(pack(), 1);
    EXPECT_EQ(packed->patterns, 9);
    EXPECT_EQ(packed->instrumentCount, 4);
    // Nine low bytes, then nine high bytes. The row set in pattern 7 makes it 10 bytes long
    // instead of 6, so pattern 8 starts at 42 + 10 = 52.
    EXPECT_EQ(bytesOf(packed->patternTable, 18),
              (Bytes{0, 6, 12, 18, 24, 30, 36, 42, 52, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// No pattern row names an instrument, yet the count does not fall to 0. Instrument 2 has data of
// its own but stays out, since use in the patterns decides and not content.
TEST_F(SongPackerTest, ASongWithoutInstrumentsPacksInstrumentOne) {
    song.instruments[1].attackDecay = 0x12;
    song.instruments[2].attackDecay = 0x34;
    ASSERT_EQ(pack(), 1);
    EXPECT_EQ(packed->instrumentCount, 1);
    EXPECT_EQ(packed->instruments[0], 0x12);
}

// Several fields change form. In the third byte the nibbles change places and the former low one
// drops by one, with 0 staying 0: 0xA5 gives 0x4A, 0x40 gives 0x04. The fifth and sixth keep only
// their high nibble, 0x35 giving 0x03. The seventh is multiplied by four modulo 256: 0x05 gives
// 0x14, 0x50 gives 0x40. The eighth is the wavetable index, 1 for both as their tables are equal.
TEST_F(SongPackerTest, InstrumentFields) {
    song.instruments[1] = Instrument{0x1F, 0xA8, 0xA5, 0x13, 0xF0, 0x35, 0x05, 0, "lead"};
    song.instruments[2] = Instrument{0x00, 0x00, 0x40, 0x21, 0x8F, 0x0F, 0x50, 0, "bass"};
    useInstrument(2);
    ASSERT_EQ(pack(), 1);
    EXPECT_EQ(bytesOf(packed->instruments, 16),
              (Bytes{0x1F, 0xA8, 0x4A, 0x13, 0x0F, 0x03, 0x14, 0x01,
                     0x00, 0x00, 0x04, 0x20, 0x08, 0x00, 0x40, 0x01}));
}

// A table whose bytes already stand in the data from a pair boundary on gets that place's index
// and adds nothing; otherwise it is appended.
TEST_F(SongPackerTest, WavetablesShareTheEarliestCopyAtAPairBoundary) {
    setWavetable(1, {{0x21, 0x41}, {0x0C, 0xFF}, {0x05, 0x00}, {0xFF, 0x00}});
    setWavetable(2, {{0x21, 0x41}, {0x0C, 0xFF}, {0x05, 0x00}, {0xFF, 0x00}});   // the same
    setWavetable(3, {{0x0C, 0xFF}, {0x05, 0x00}, {0xFF, 0x00}});                 // the tail of 1
    setWavetable(4, {{0x41, 0x0C}, {0xFF, 0x05}});                 // stands in 1 only off a pair
    setWavetable(5, {{0xFF, 0x00}});                               // first at pair 4
    useInstrument(5);
    ASSERT_EQ(pack(), 1);
    EXPECT_EQ(bytesOf(packed->wavetable, packed->wavetableBytes),
              (Bytes{0x21, 0x41, 0x0C, 0xFF, 0x05, 0x00, 0xFF, 0x00, 0x41, 0x0C, 0xFF, 0x05}));
    EXPECT_EQ(wavetableIndex(1), 1);
    EXPECT_EQ(wavetableIndex(2), 1);
    EXPECT_EQ(wavetableIndex(3), 2);
    // The bytes 0x41, 0x0C, 0xFF, 0x05 occur from offset 1 of the data, but an index can name only
    // whole pairs. So table 4 is appended after the four pairs of table 1 and starts at pair 5.
    EXPECT_EQ(wavetableIndex(4), 5);
    EXPECT_EQ(wavetableIndex(5), 4);
}

TEST_F(SongPackerTest, AJumpTargetThatNamesNoPairPacksAsAStop) {
    const struct {
        uint8_t target, packed;
    } cases[] = {{0x01, 0x01}, {0x7E, 0x7E}, {0x7F, 0x00}, {0x80, 0x00}, {0xFF, 0x00}};
    for (const auto& c : cases) {
        // SetUp runs once for the whole test, so each target needs its own reset.
        resetPackerTest();
        setWavetable(1, {{0x41, 0x0C}, {0xFF, c.target}});
        ASSERT_EQ(pack(), 1);
        EXPECT_EQ(bytesOf(packed->wavetable, packed->wavetableBytes), (Bytes{0x41, 0x0C, 0xFF, c.packed}))
            << "target " << int(c.target);
    }
}

// Instruments 1..count, each with a wavetable of `pairs` pairs no other one shares.
void distinctWavetables(int count, int pairs) {
    // The first byte of a pair carries the instrument number, so no table's beginning occurs in
    // another. Only the closing 0xFF, 0x00 pair is the same in all, and it counts towards pairs.
    for (int i = 1; i <= count; ++i) {
        std::vector<WavePair> w;
        for (int k = 0; k < pairs - 1; ++k) w.push_back({uint8_t(0x10 + i), uint8_t(k)});
        w.push_back({0xFF, 0x00});
        setWavetable(i, w);
    }
    useInstrument(count);
}

// Exactly at the limit: 4 tables of 64 pairs of 2 bytes are 512 bytes. The fourth starts after 3 *
// 64 = 192 pairs, at index 193.
TEST_F(SongPackerTest, WavetableDataUpTo512BytesPacks) {
    distinctWavetables(4, 64);
    ASSERT_EQ(pack(), 1);
    EXPECT_EQ(packed->wavetableBytes, 512);
    EXPECT_EQ(wavetableIndex(4), 193);
}

TEST_F(SongPackerTest, MoreThan512BytesOfWavetablesStopThePacking) {
    distinctWavetables(4, 64);
    // 0x30 is not used by the other four tables, whose first bytes are 0x11 to 0x14, so nothing
    // can be shared and 4 bytes are added to the full 512.
    setWavetable(5, {{0x30, 0x00}, {0xFF, 0x00}});
    useInstrument(5);
    EXPECT_EQ(pack(), 0);
    EXPECT_STREQ(message, kWavetableTooLargeMessage);
}

// All 127 pairs are data, so the packer has to add the end pair itself. A table then takes 256
// bytes, which means two reach the limit of 512 exactly and a third is refused.
TEST_F(SongPackerTest, AWavetableWithoutEndMarkIsTakenWholeAndGetsOne) {
    for (int i = 1; i <= 3; ++i) {
        Wavetable& w = song.wavetables[i];
        for (int k = 0; k < kWavetablePairs; ++k) w.pairs[k] = {uint8_t(0x20 + i), uint8_t(k)};
    }
    useInstrument(2);
    ASSERT_EQ(pack(), 1);
    EXPECT_EQ(packed->wavetableBytes, 2 * (kWavetableBytes + 2));
    for (int i = 0; i < 2; ++i) {
        const uint8_t* table = packed->wavetable + i * (kWavetableBytes + 2);
        EXPECT_EQ(table[2 * (kWavetablePairs - 1)], 0x21 + i) << "pair 127 as it was";
        EXPECT_EQ(table[kWavetableBytes], kWaveEndMark) << "end mark after pair 127";
        EXPECT_EQ(table[kWavetableBytes + 1], 0) << "stopping";
    }
    // The first table takes its pairs and the added end pair, so the second starts at
    // kWavetablePairs + 2, counting from 1.
    EXPECT_EQ(wavetableIndex(2), kWavetablePairs + 2);
    useInstrument(3);
    EXPECT_EQ(pack(), 0);
    EXPECT_STREQ(message, kWavetableTooLargeMessage);
}

// Step 0 packs differently from the others: its last two bytes each drop by one, 0x05 to 0x04 and
// 0x03 to 0x02. In the later steps the last byte, the next step, becomes a byte offset by
// multiplying by four: step 2 gives 8 and step 1 gives 4.
TEST_F(SongPackerTest, FilterTableNextStepsAndFunktempo) {
    song.filterTable.steps[0] = {0x80, 0x0F, 0x05, 0x03};
    song.filterTable.steps[1] = {0x91, 0x1F, 0x40, 0x02};
    song.filterTable.steps[2] = {0x00, 0x10, 0x20, 0x01};
    ASSERT_EQ(pack(), 1);
    EXPECT_EQ(bytesOf(packed->filterTable, packed->filterBytes),
              (Bytes{0x80, 0x0F, 0x04, 0x02, 0x91, 0x1F, 0x40, 0x08, 0x00, 0x10, 0x20, 0x04,
                     0x80, 0x0F, 0x00, 0x00}));
}

TEST_F(SongPackerTest, FilterTableIsAtMostSixtyFourSteps) {
    // The command asks for step 0xFF, far beyond the table, and the packed size must stop at
    // kFilterSteps.
    song.patterns[0].rows[5] = row(kNoteRest, 0, kCommandSetFilterStep, 0xFF);
    ASSERT_EQ(pack(), 1);
    EXPECT_EQ(packed->filterBytes, kFilterSteps * kFilterStepBytes);
}

TEST_F(SongPackerTest, PackingLeavesTheSongAsItWas) {
    song.patterns[2].rows[0] = row(0x30, 3, 7, 0x05);
    song.patterns[2].rows[1] = row(0x31, 0, 4, 0x12);
    song.filterTable.steps[1] = {0x91, 0x1F, 0x40, 0x02};
    std::strcpy(song.author, "Somebody");
    recountSong();
    const std::unique_ptr<Song> before = snapshotSong();
    ASSERT_EQ(pack(), 1);
    // Compares only the part of Song before orderlistLength; that member and those after it are
    // not checked.
    EXPECT_EQ(std::memcmp(before.get(), &song, offsetof(Song, orderlistLength)), 0);
    EXPECT_STREQ(packed->author, "Somebody");
}

// Offsets become addresses by adding the area's start. From 0xFFF0 the orderlist at 15 lands on
// 0xFFFF and the next, at 18, wraps to 0x0002, so the carry has to reach the high byte and
// anything above 16 bits is dropped.
TEST_F(SongPackerTest, PointersGetTheAreaAddressesAddedWrappingAtSixteenBits) {
    setOrderlist(1, 0, {0x01});
    for (int c = 1; c < kChannels; ++c) setOrderlist(1, c, {0x02});
    ASSERT_EQ(pack(), 1);
    PackedLayout layout = layoutPackedSong(*packed, 0x1000);
    // Overwrites the computed addresses, as the areas of so small a song at $1000 would never
    // reach the wrap.
    layout.orderlists = 0xFFF0;
    layout.patterns = 0x2345;
    resolvePointers(*packed, layout);
    // Orderlists at offsets 0, 3, .. 33; patterns at 0, 6, .. 30.
    EXPECT_EQ(bytesOf(packed->songtable, 24),
              (Bytes{0xF0, 0xF3, 0xF6, 0xF9, 0xFC, 0xFF, 0x02, 0x05, 0x08, 0x0B, 0x0E, 0x11,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(bytesOf(packed->patternTable, 12),
              (Bytes{0x45, 0x4B, 0x51, 0x57, 0x5D, 0x63, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23}));
}

TEST_F(SongPackerTest, LayoutFollowsTheAreaOrder) {
    ASSERT_EQ(pack(), 1);
    packed->imageSize = 1638;
    const PackedLayout l = layoutPackedSong(*packed, 0x1000);
    // $1000 + 1638 = $1666, then 8, 2, 2, 12, 12, 4 and 18 bytes.
    EXPECT_EQ(l.instruments, 0x1666);
    // The packed data keeps wavetable pairs together, but the layout gives them two columns, one
    // per byte of the pair. The cleared song's 4 bytes thus become two areas of 2.
    EXPECT_EQ(l.waveColumn, 0x166E);
    EXPECT_EQ(l.noteColumn, 0x1670);
    EXPECT_EQ(l.songtable, 0x1672);
    EXPECT_EQ(l.patternTable, 0x167E);
    EXPECT_EQ(l.filterTable, 0x168A);
    EXPECT_EQ(l.orderlists, 0x168E);
    EXPECT_EQ(l.patterns, 0x16A0);
}

// Fills the song until sizes reach or pass what a byte can hold. 31 instruments of 8 bytes are
// 248, 0xF8, while 512 wavetable bytes, or 256 pairs, leave 0x00.
TEST_F(SongPackerTest, GamemusicHeaderBytesAreModulo256) {
    for (int s = 0; s < kSubtunes; ++s)
        for (int c = 0; c < kChannels; ++c) setOrderlist(s, c, {kOrderHighestPattern});
    distinctWavetables(4, 64);
    // These tables are found in the end pair of table 1, so the instrument count can rise to 31
    // while the wavetable data stays at its limit.
    for (int i = 5; i <= 31; ++i) setWavetable(i, {{0xFF, 0x00}});   // shares an end pair
    song.patterns[7].rows[0] = row(0x10, 31);
    ASSERT_EQ(pack(), 1);
    // pack() makes no image, so the header needs a buffer of its own before it is written. The
    // parentheses set it to zero.
    packed->image.reset(new uint8_t[kGamemusicHeaderBytes]());
    packed->imageSize = kGamemusicHeaderBytes;
    writeGamemusicHeader(*packed);
    EXPECT_EQ(bytesOf(packed->image.get(), 4), (Bytes{0xF8, 0x00, 0xC0, 0xD0}));
}

}  // namespace
