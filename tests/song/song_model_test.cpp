// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstring>

#include <gtest/gtest.h>

#include "song/song.h"
#include "song_test_support.h"

namespace {

// Checks the rules of the song in memory: what clearSong writes into each part, that it leaves
// unselected parts alone and calls its listeners first, and how the counts follow from the tables.
// orderlistLength, patternLength and highestUsedPattern are stored values, so the tests edit the
// tables and then call recountSong, or recountCurrent for one place, before they read them.
// highestUsedFilterStep needs no such call and finds its result when asked.
class SongModel : public ::testing::Test {
protected:
    void SetUp() override {
        // Listeners go first so that the clear below cannot call one left by another test. The
        // default length must also be set before the clear, because cleared patterns take their
        // length from it.
        removeClearListeners();
        defaultPatternLength = kStartPatternLength;
        clearSong(kClearAll);
    }
    void TearDown() override {
        removeClearListeners();
        defaultPatternLength = kStartPatternLength;
    }
};

TEST_F(SongModel, StartupClearPlaysPatternsZeroToFiveAndLeavesOtherSubtunesEmpty) {
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_EQ(c, song.orderlists[0][c].bytes[0]);
        EXPECT_EQ(kOrderEndMark, song.orderlists[0][c].bytes[1]);
        // The byte right after the end mark is the restart position, so a cleared list restarts at
        // its first entry.
        EXPECT_EQ(0, song.orderlists[0][c].bytes[2]);
        EXPECT_EQ(1, song.orderlistLength[0][c]);
        for (int i = 3; i < kOrderlistBytes; ++i) ASSERT_EQ(0, song.orderlists[0][c].bytes[i]) << c << " " << i;
    }
    for (int s = 1; s < kSubtunes; ++s) {
        for (int c = 0; c < kChannels; ++c) {
            EXPECT_EQ(kOrderEndMark, song.orderlists[s][c].bytes[0]);
            EXPECT_EQ(0, song.orderlistLength[s][c]);
            for (int i = 1; i < kOrderlistBytes; ++i) ASSERT_EQ(0, song.orderlists[s][c].bytes[i]);
        }
    }
    for (int p = 0; p < kPatterns; ++p) {
        EXPECT_EQ(64, song.patternLength[p]);
        for (int r = 0; r < kPatternRows; ++r) {
            const PatternRow& row = song.patterns[p].rows[r];
            // Every row from 64 on is an end row, not just the first one. Overwriting row 64 alone
            // therefore makes the pattern 65 rows long.
            ASSERT_EQ(r < 64 ? kNoteRest : kNoteEndRow, row.note) << p << " " << r;
            ASSERT_EQ(0, row.info);
            ASSERT_EQ(0, row.data);
        }
    }
    EXPECT_EQ(5, song.highestUsedPattern);
}

TEST_F(SongModel, ClearedInstrumentsWavetablesFilterTableAndNames) {
    for (int i = 0; i < kInstruments; ++i) {
        // Looking at the raw bytes covers every field of the instrument, including the name,
        // without listing them.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&song.instruments[i]);
        for (size_t b = 0; b < sizeof(Instrument); ++b) ASSERT_EQ(0, bytes[b]);
        const Wavetable& w = song.wavetables[i];
        EXPECT_EQ(0x00, w.pairs[0].waveform);
        EXPECT_EQ(0x00, w.pairs[0].note);
        EXPECT_EQ(kWaveEndMark, w.pairs[1].waveform);
        EXPECT_EQ(0x00, w.pairs[1].note);
        for (int k = 2; k < 126; ++k) ASSERT_EQ(0, w.pairs[k].waveform | w.pairs[k].note) << k;
        // A second end mark stands in the last pair, far behind the one in pair 1 that ends the
        // cleared table.
        EXPECT_EQ(kWaveEndMark, w.pairs[126].waveform);
        EXPECT_EQ(0x00, w.pairs[126].note);
    }
    for (const FilterStep& s : song.filterTable.steps) {
        EXPECT_EQ(0x80, s.control);
        EXPECT_EQ(0x0F, s.typeTime);
        EXPECT_EQ(0x00, s.freqSpeed);
        EXPECT_EQ(0x00, s.next);
    }
    for (const char* name : {song.name, song.author, song.copyright})
        for (int i = 0; i < kSongNameBytes; ++i) ASSERT_EQ(0, name[i]);
}

TEST_F(SongModel, ClearedPatternsTakeTheDefaultLength) {
    // 80 is the longest length that still leaves a row for the end row, which is then row 80.
    for (int length : {1, 17, 80}) {
        defaultPatternLength = length;
        clearSong(false, true, false, false, false);
        EXPECT_EQ(length, song.patternLength[0]);
        EXPECT_EQ(length, song.patternLength[207]);
        EXPECT_EQ(kNoteEndRow, song.patterns[100].rows[80].note);
    }
}

// Fills every part with marks, clears one selection and checks which parts kept their marks.
struct PartialClearCase {
    const char* label;
    ClearSelection selection;
};

// Deriving from SongModel gives each selection a freshly cleared song, so a mark that is missing
// afterwards was removed by the clear under test.
class PartialClear : public SongModel, public ::testing::WithParamInterface<PartialClearCase> {};

TEST_P(PartialClear, TouchesOnlyTheSelectedParts) {
    const ClearSelection& sel = GetParam().selection;
    std::strcpy(song.name, "name");
    std::strcpy(song.copyright, "(c)");
    setOrderlistEntries(3, 2, {7, 0xD1, 9}, 1);
    song.patterns[40].rows[0] = {0x30, 0x0D, 0x22};
    song.instruments[4].attackDecay = 0x12;
    song.wavetables[4].pairs[0] = {0x41, 0x80};
    song.filterTable.steps[3] = {1, 2, 3, 4};
    // Brings the counts in line with the marks: the list 7, 0xD1, 9 has length 3, and since 0xD1
    // is not a pattern number the highest pattern is 9.
    recountSong();

    clearSong(sel);

    // Each check compares the flag with "the mark is gone", so it fails when a selected part
    // survives and also when an unselected part is cleared.
    EXPECT_EQ(sel.names, song.name[0] == 0);
    EXPECT_EQ(sel.names, song.copyright[0] == 0);
    EXPECT_EQ(sel.orderlists, song.orderlists[3][2].bytes[0] == kOrderEndMark);
    EXPECT_EQ(sel.orderlists ? 0 : 3, song.orderlistLength[3][2]);
    // The test does not recount after the clear, so clearSong must do it. Cleared orderlists play
    // patterns 0 to 5, which gives 5; otherwise the 9 from the marks remains.
    EXPECT_EQ(sel.orderlists ? 5 : 9, song.highestUsedPattern);
    EXPECT_EQ(sel.patterns, song.patterns[40].rows[0].note == kNoteRest);
    EXPECT_EQ(sel.instruments, song.instruments[4].attackDecay == 0);
    // Wavetables have no flag of their own and are cleared together with the instruments.
    EXPECT_EQ(sel.instruments, song.wavetables[4].pairs[0].waveform == 0);
    EXPECT_EQ(sel.filterTable, song.filterTable.steps[3].control == 0x80);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, PartialClear,
    ::testing::Values(PartialClearCase{"nothing", {false, false, false, false, false}},
                      PartialClearCase{"orderlists", {true, false, false, false, false}},
                      PartialClearCase{"patterns", {false, true, false, false, false}},
                      PartialClearCase{"instruments", {false, false, true, false, false}},
                      PartialClearCase{"filtertable", {false, false, false, true, false}},
                      PartialClearCase{"names", {false, false, false, false, true}},
                      PartialClearCase{"patterns_and_instruments", {false, true, true, false, false}}),
    [](const auto& info) { return std::string(info.param.label); });

// What a listener saw, to check that it runs once per clear, with the selection, before the
// tables change.
ClearSelection seenSelection;
int seenCalls = 0;
uint8_t seenOrderlistByte = 0;
int otherCalls = 0;

void recordingListener(const ClearSelection& s) {
    seenSelection = s;
    ++seenCalls;
    seenOrderlistByte = song.orderlists[1][0].bytes[0];
}

void otherListener(const ClearSelection&) {
    ++otherCalls;
}

TEST_F(SongModel, ClearListenersRunOnceEachWithTheSelectionBeforeTheTablesChange) {
    seenCalls = otherCalls = 0;
    addClearListener(recordingListener);
    addClearListener(recordingListener);   // registering twice keeps one
    addClearListener(otherListener);
    // A null listener must be ignored, or the clear below would call through a null pointer.
    addClearListener(nullptr);
    setOrderlistEntries(1, 0, {0x42}, 0);

    clearSong(true, false, true, false, true);

    EXPECT_EQ(1, seenCalls);
    EXPECT_EQ(1, otherCalls);
    // Had the listener run after the tables were cleared, it would have seen the end mark here and
    // not 0x42.
    EXPECT_EQ(0x42, seenOrderlistByte);
    EXPECT_TRUE(seenSelection.orderlists);
    EXPECT_FALSE(seenSelection.patterns);
    EXPECT_TRUE(seenSelection.instruments);
    EXPECT_FALSE(seenSelection.filterTable);
    EXPECT_TRUE(seenSelection.names);
    EXPECT_EQ(kOrderEndMark, song.orderlists[1][0].bytes[0]);

    removeClearListeners();
    clearSong(kClearAll);
    EXPECT_EQ(1, seenCalls);
}

TEST_F(SongModel, OrderlistWithoutEndMarkInItsFirst254BytesHasLength254) {
    std::memset(song.orderlists[2][4].bytes, 0x01, kOrderlistBytes);
    recountSong();
    EXPECT_EQ(kMaxOrderlistEntries, song.orderlistLength[2][4]);
    // Index 253 is the last place where an end mark counts. A mark there gives length 253, and
    // none at all gives 254.
    song.orderlists[2][4].bytes[253] = kOrderEndMark;
    recountSong();
    EXPECT_EQ(253, song.orderlistLength[2][4]);
}

TEST_F(SongModel, PatternWithoutEndRowHasLength81) {
    // With all 81 rows set to rests there is no end row to find, so the length is the full row
    // count, one more than the longest pattern that has an end row.
    for (PatternRow& row : song.patterns[9].rows) row.note = kNoteRest;
    recountSong();
    EXPECT_EQ(81, song.patternLength[9]);
}

TEST_F(SongModel, HighestUsedPatternCountsOnlyPatternEntriesBeforeTheEndMark) {
    clearSong(true, false, false, false, false);
    // A cleared song still names patterns 0 to 5 in subtune 0, so every list is emptied to reach
    // the case where no pattern is named. The result is then 0, the same as when only pattern 0 is
    // used.
    for (int s = 0; s < kSubtunes; ++s)
        for (int c = 0; c < kChannels; ++c) setOrderlistEntries(s, c, {}, 0);
    recountSong();
    EXPECT_EQ(0, song.highestUsedPattern);

    // Repeats, transposes, the restart position and bytes after it are not pattern numbers.
    setOrderlistEntries(7, 3, {0xD5, 0xE3, 0xFE, 0x0C, 0xDF}, 0xC0);
    // Five entries put the end mark at index 5 and the restart byte 0xC0 at index 6, so this byte
    // lies behind both. Of 0x0C, 0xC0 and 0xCE, only 0x0C is an entry.
    song.orderlists[7][3].bytes[10] = 0xCE;
    recountSong();
    EXPECT_EQ(0x0C, song.highestUsedPattern);

    // 0xCF is 207, the highest pattern number, placed in the last channel of the last subtune to
    // check that the scan reaches the end of both.
    setOrderlistEntries(31, 5, {0xCF}, 0);
    recountSong();
    EXPECT_EQ(0xCF, song.highestUsedPattern);
}

// recountCurrent looks at one pattern and one orderlist. It cannot know whether another list still
// names the old highest pattern, so it keeps that value until recountSong scans them all.
TEST_F(SongModel, RecountCurrentRaisesButNeverLowersTheHighestPattern) {
    setOrderlistEntries(4, 1, {0x20, 0x30}, 0);
    recountCurrent(0, 4, 1);
    EXPECT_EQ(0x30, song.highestUsedPattern);
    EXPECT_EQ(2, song.orderlistLength[4][1]);

    setOrderlistEntries(4, 1, {0x10}, 0);
    recountCurrent(0, 4, 1);
    EXPECT_EQ(0x30, song.highestUsedPattern);
    EXPECT_EQ(1, song.orderlistLength[4][1]);
    recountSong();
    EXPECT_EQ(0x10, song.highestUsedPattern);

    song.patterns[12].rows[20].note = kNoteEndRow;
    song.patterns[13].rows[10].note = kNoteEndRow;
    recountCurrent(12, 0, 0);
    EXPECT_EQ(20, song.patternLength[12]);
    EXPECT_EQ(64, song.patternLength[13]);   // only the named pattern is recounted
}

TEST_F(SongModel, RecountCurrentIgnoresArgumentsOutsideTheTables) {
    auto before = snapshotSong();
    // Each set has one argument just outside its table, at -1 or at the table's size, and valid
    // values for the other two, so every bound is tried by itself.
    for (auto [p, s, c] : {std::tuple{-1, 0, 0}, {kPatterns, 0, 0}, {0, -1, 0}, {0, kSubtunes, 0}, {0, 0, -1},
                           {0, 0, kChannels}})
        recountCurrent(p, s, c);
    EXPECT_EQ(0, std::memcmp(before.get(), &song, sizeof(Song)));
}

TEST_F(SongModel, HighestUsedFilterStep) {
    // The result is one more than the highest step number in use. A cleared song refers to step 0
    // alone, which gives 1.
    EXPECT_EQ(1, highestUsedFilterStep());

    song.instruments[3].filterStep = 5;
    EXPECT_EQ(6, highestUsedFilterStep());

    song.filterTable.steps[0].next = 6;   // funktempo value in step 0
    EXPECT_EQ(7, highestUsedFilterStep());

    song.instruments[0].filterStep = 9;   // instrument 0 counts too
    EXPECT_EQ(10, highestUsedFilterStep());

    // Command 5 data counts whole, without masking, but only before the end row.
    song.patterns[100].rows[3] = {0x20, 0x08 | kCommandSetFilterStep, 0x7F};
    EXPECT_EQ(0x80, highestUsedFilterStep());
    // With command 4 the data byte no longer names a filter step, so the result falls back to the
    // 9 of instrument 0, plus one.
    song.patterns[100].rows[3].info = 0x08 | 4;
    EXPECT_EQ(10, highestUsedFilterStep());
    song.patterns[100].rows[70] = {0x20, kCommandSetFilterStep, 0xF0};   // after the 64-row end
    EXPECT_EQ(10, highestUsedFilterStep());
    song.filterTable.steps[63].next = 0xFF;
    // 0xFF + 1 must come out as 256 and not wrap to 0 as it would in a byte.
    EXPECT_EQ(256, highestUsedFilterStep());
}

}  // namespace
