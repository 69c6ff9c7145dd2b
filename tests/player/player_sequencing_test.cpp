// SPDX-License-Identifier: GPL-2.0-or-later
// Start frame, row timing, orderlist stepping and the 33-read budget.
#include <cstring>
#include <string>
#include <vector>

#include "player_test_support.h"

namespace {

constexpr uint8_t kC4 = 48;

class SequencingTest : public ::testing::Test {
protected:
    void SetUp() override { resetPlayerWorld(); }
};

// The cleared song with a C-4 + c on row 0 of pattern c, instrument 1 (AD $12, SR $34,
// sawtooth for one step).
TEST_F(SequencingTest, DefaultSongStartTrace) {
    setInstrument(1, 0x12, 0x34);
    setWavetable(1, {{0x21, 0x00}, {0xFF, 0x00}});
    for (int c = 0; c < kChannels; ++c) setRow(c, 0, static_cast<uint8_t>(kC4 + c), 1);
    startPlay(kRequestPlayFromStart, 0, 0);

    const uint16_t freqs[kChannels] = {0x1168, 0x1271, 0x138A, 0x14B3, 0x15EE, 0x173C};
    std::vector<RegisterChange> changes;
    for (int chip = 0; chip < kSidChipCount; ++chip) {
        // Filter step 0 of the cleared table, applied in the start frame, written in frame 1.
        changes.push_back({1, chip, kRegResonanceRouting, 0x80});
        changes.push_back({1, chip, kRegFilterModeVolume, 0x0F});
    }
    for (int c = 0; c < kChannels; ++c) {
        // Frame 2 fetches row 0: gate off, hard-restart envelope of the current instrument 0.
        changes.push_back(voiceChange(2, c, kRegAttackDecay, 0x0F));
        changes.push_back(voiceChange(2, c, kRegSustainRelease, 0x00));
        // Frame 4 is the first row start: note start with instrument 1.
        changes.push_back(voiceChange(4, c, kRegAttackDecay, 0x12));
        changes.push_back(voiceChange(4, c, kRegSustainRelease, 0x34));
        changes.push_back(voiceChange(4, c, kRegControl, 0x09));
        // Frame 5: the wavetable sets sawtooth and the note's pitch, then stops.
        changes.push_back(voiceChange(5, c, kRegControl, 0x21));
        for (const RegisterChange& f : freqChange(5, c, freqs[c])) changes.push_back(f);
    }
    const std::vector<TraceFrame> actual = recordFrames(20);
    EXPECT_TRUE(sameTrace(expectedFrames(TraceFrame{}, 20, changes), actual));

    for (int c = 0; c < kChannels; ++c) {
        EXPECT_EQ(channelStates[c].pattern, c);
        EXPECT_EQ(channelStates[c].orderPos, 1);
        EXPECT_EQ(channelStates[c].note, kC4 + c);
    }
    EXPECT_EQ(playerState, kPlayerPlaying);
}

TEST_F(SequencingTest, RowTimingOfTheDefaultSong) {
    startPlay(kRequestPlayFromStart, 0, 0);
    struct Step {
        int tick;
        int rowPos;
    };
    // Frame 0 is the start frame; rows last six frames and start at frames 4, 10, 16.
    const Step steps[] = {
        {4, 0xFF}, {3, 0}, {2, 3}, {1, 3}, {0, 3}, {5, 3}, {4, 3}, {3, 3}, {2, 6},
        {1, 6},    {0, 6}, {5, 6}, {4, 6}, {3, 6}, {2, 9}, {1, 9}, {0, 9},
    };
    for (size_t f = 0; f < std::size(steps); ++f) {
        playFrames(1);
        for (int c = 0; c < kChannels; ++c) {
            EXPECT_EQ(channelStates[c].tick, steps[f].tick) << "frame " << f << " channel " << c;
            EXPECT_EQ(channelStates[c].rowPos, steps[f].rowPos) << "frame " << f << " channel " << c;
        }
    }
}

TEST_F(SequencingTest, LastRowOfSixtyFourAndWrapToTheRestart) {
    startPlay(kRequestPlayFromStart, 0, 0);
    // Row r is fetched in frame 2 + 6r; row 63 in frame 380.
    playFrames(380);
    EXPECT_EQ(channelStates[0].rowPos, 3 * 63);
    playFrames(1);
    EXPECT_EQ(channelStates[0].rowPos, kPatternEnded);
    EXPECT_EQ(channelStates[0].tick, 2);
    playFrames(1);  // tick 1: the orderlist restarts at entry 0
    EXPECT_EQ(channelStates[0].rowPos, 0);
    EXPECT_EQ(channelStates[0].orderPos, 1);
    EXPECT_EQ(channelStates[0].pattern, 0);
    EXPECT_EQ(playerState, kPlayerPlaying);
}

// What one orderlist step found: the pattern it chose, the transpose in force and the
// repeats left, and where the next read starts.
struct PatternPlay {
    int pattern;
    int transpose;
    int repeats;
    int orderPos;
    bool operator==(const PatternPlay&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PatternPlay& p) {
    return out << "{pattern " << p.pattern << ", transpose " << p.transpose << ", repeats " << p.repeats
               << ", orderPos " << p.orderPos << "}";
}

// Runs frames and logs channel 0's pattern plays; stops logging when the song ends.
std::vector<PatternPlay> logPatternPlays(size_t count, bool* ended) {
    std::vector<PatternPlay> plays;
    *ended = false;
    for (int f = 0; f < 1000 && plays.size() < count; ++f) {
        const uint8_t before = channelStates[0].rowPos;
        playFrames(1);
        const ChannelState& ch = channelStates[0];
        if (playerState == kRequestStop) {
            *ended = true;
            break;
        }
        if (before == kPatternEnded && ch.rowPos != kPatternEnded)
            plays.push_back({ch.pattern, static_cast<int8_t>(ch.transpose), ch.repeatCount, ch.orderPos});
    }
    return plays;
}

struct OrderlistCase {
    const char* name;
    std::vector<uint8_t> entries;
    uint8_t restart;
    std::vector<PatternPlay> plays;
    bool ends;
};

TEST_F(SequencingTest, OrderlistEntries) {
    const OrderlistCase cases[] = {
        {"repeat plays the pattern three times, then again after the restart",
         {0xD2, 0x03},
         0,
         {{3, 0, 2, 2}, {3, 0, 1, 2}, {3, 0, 0, 2}, {3, 0, 2, 2}, {3, 0, 1, 2}, {3, 0, 0, 2}},
         false},
        {"transpose down 12 and up 3",
         {0xE4, 0x01, 0xF3, 0x02},
         0,
         {{1, -12, 0, 2}, {2, 3, 0, 4}, {1, -12, 0, 2}, {2, 3, 0, 4}},
         false},
        {"transposes replace each other, F0 is none",
         {0xF5, 0x01, 0xF0, 0x02},
         0,
         {{1, 5, 0, 2}, {2, 0, 0, 4}, {1, 5, 0, 2}},
         false},
        {"E0 is -16 and FE is +14", {0xE0, 0x01, 0xFE, 0x02}, 0, {{1, -16, 0, 2}, {2, 14, 0, 4}}, false},
        {"a repeat applies to the next pattern entry, after a transpose",
         {0xD1, 0xF2, 0x04, 0x05},
         0,
         {{4, 2, 1, 3}, {4, 2, 0, 3}, {5, 2, 0, 4}, {4, 2, 1, 3}},
         false},
        {"restart position inside the list", {0x01, 0x02, 0x03}, 1,
         {{1, 0, 0, 1}, {2, 0, 0, 2}, {3, 0, 0, 3}, {2, 0, 0, 2}, {3, 0, 0, 3}}, false},
        {"restart equal to the length ends the song", {0x01}, 1, {{1, 0, 0, 1}}, true},
        {"restart beyond the length ends the song", {0x01, 0x02}, 7, {{1, 0, 0, 1}, {2, 0, 0, 2}}, true},
    };
    for (const OrderlistCase& k : cases) {
        SCOPED_TRACE(k.name);
        resetPlayerWorld();
        for (int p = 0; p < 8; ++p) setPatternLength(p, 1);
        uint8_t* bytes = song.orderlists[0][0].bytes;
        int i = 0;
        for (uint8_t e : k.entries) bytes[i++] = e;
        bytes[i++] = kOrderEndMark;
        bytes[i] = k.restart;
        recountSong();
        startPlay(kRequestPlayFromStart, 0, 0);
        playFrames(1);  // start frame
        bool ended = false;
        const std::vector<PatternPlay> plays = logPatternPlays(k.ends ? 100 : k.plays.size(), &ended);
        EXPECT_EQ(plays, k.plays);
        EXPECT_EQ(ended, k.ends);
        if (k.ends) {
            EXPECT_EQ(channelStates[0].orderPos, 0);
            EXPECT_EQ(channelStates[0].rowPos, 0);
        }
    }
}

TEST_F(SequencingTest, SongEndStopsInTheNextFrameAndEndsFollowPlay) {
    setPatternLength(1, 1);
    setOrderlist(0, 0, {0x01}, 1);
    startPlay(kRequestPlayFromStart, 1, 0);
    playFrames(2);  // start frame, first orderlist step
    EXPECT_EQ(playerState, kPlayerPlaying);
    playFrames(2);  // row 0 fetched, then the step that finds the restart at the length
    EXPECT_EQ(playerState, kRequestStop);
    EXPECT_EQ(followPlay, 1);
    // The remaining channels of that frame still ran as playing.
    EXPECT_EQ(channelStates[5].tick, 1);
    playFrames(1);
    EXPECT_EQ(playerState, kPlayerStopped);
    EXPECT_EQ(followPlay, 0);
}

TEST_F(SequencingTest, OrderlistShortenedBehindThePlayPositionEndsTheSong) {
    for (int p = 0; p < 4; ++p) setPatternLength(p, 1);
    setOrderlist(0, 0, {0x01, 0x02, 0x03}, 0);
    startPlay(kRequestPlayFromStart, 0, 0);
    playFrames(4);  // start, read 01, fetch, read 02
    EXPECT_EQ(channelStates[0].pattern, 2);
    EXPECT_EQ(channelStates[0].orderPos, 2);
    setOrderlist(0, 0, {0x01}, 0);
    playFrames(5);  // pattern 2's only row is fetched in the last of these
    EXPECT_EQ(playerState, kPlayerPlaying);
    playFrames(1);  // orderPos 2 lies beyond the new length 1
    EXPECT_EQ(playerState, kRequestStop);
    EXPECT_EQ(channelStates[0].orderPos, 0);
    playFrames(1);
    EXPECT_EQ(playerState, kPlayerStopped);
}

struct BudgetCase {
    const char* name;
    std::vector<uint8_t> first;   // channel 1's entries (restart 0)
    std::vector<uint8_t> second;  // channel 2's entries (restart 0)
    PatternPlay firstAfter;       // after frame 1, repeats unused
    PatternPlay secondAfter;
};

std::vector<uint8_t> transposes(int count, std::vector<uint8_t> tail) {
    std::vector<uint8_t> entries(count, 0xF1);
    entries.insert(entries.end(), tail.begin(), tail.end());
    return entries;
}

TEST_F(SequencingTest, ThirtyThreeOrderlistReadsPerFrame) {
    // Channels keep the pattern they had when the budget runs out; they start with 0x40 + c.
    const BudgetCase cases[] = {
        {"32 reads, the 33rd serves the next channel",
         transposes(31, {0x05}), {0x06}, {5, 1, 0, 32}, {6, 0, 0, 1}},
        {"the next channel gets one read only",
         transposes(31, {0x05}), {0xF3, 0x06}, {5, 1, 0, 32}, {0x41, 3, 0, 1}},
        {"33 reads find the pattern, nothing left",
         transposes(32, {0x05}), {0x06}, {5, 1, 0, 33}, {0x41, 0, 0, 0}},
        {"33 transposes use it all up",
         transposes(33, {0x05}), {0x06}, {0x40, 1, 0, 33}, {0x41, 0, 0, 0}},
        {"an orderlist of transposes only loops until the budget ends",
         {0xF1, 0xF2}, {0x06}, {0x40, 2, 0, 0}, {0x41, 0, 0, 0}},
    };
    for (const BudgetCase& k : cases) {
        SCOPED_TRACE(k.name);
        resetPlayerWorld();
        auto put = [](int channel, const std::vector<uint8_t>& entries) {
            uint8_t* bytes = song.orderlists[0][channel].bytes;
            int i = 0;
            for (uint8_t e : entries) bytes[i++] = e;
            bytes[i++] = kOrderEndMark;
            bytes[i] = 0;
        };
        put(0, k.first);
        put(1, k.second);
        recountSong();
        for (int c = 0; c < kChannels; ++c) channelStates[c].pattern = static_cast<uint8_t>(0x40 + c);
        startPlay(kRequestPlayFromStart, 0, 0);
        playFrames(2);
        const ChannelState* chs = channelStates;
        EXPECT_EQ((PatternPlay{chs[0].pattern, static_cast<int8_t>(chs[0].transpose), 0, chs[0].orderPos}),
                  k.firstAfter);
        EXPECT_EQ((PatternPlay{chs[1].pattern, static_cast<int8_t>(chs[1].transpose), 0, chs[1].orderPos}),
                  k.secondAfter);
        for (int c = 0; c < kChannels; ++c) EXPECT_EQ(chs[c].rowPos, 0) << "channel " << c;
        // Channels 3 to 6 found no read left in this frame.
        for (int c = 2; c < kChannels; ++c) {
            EXPECT_EQ(chs[c].pattern, 0x40 + c);
            EXPECT_EQ(chs[c].orderPos, 0);
        }
        // The budget is per frame: the next fetch reads row 0 of the pattern in force.
        playFrames(1);
        EXPECT_EQ(chs[2].rowPos, 3);
    }
}

TEST_F(SequencingTest, LoopingThePatternsAtTheStartPositionsReadsOneEntry) {
    for (int p = 0; p < 8; ++p) setPatternLength(p, 1);
    for (int p = 0x40; p < 0x46; ++p) setPatternLength(p, 1);
    setOrderlist(0, 0, {0x01, 0x02}, 0);
    setOrderlist(0, 1, {0x03, 0xF5, 0x04}, 0);
    setOrderlist(0, 2, {0xD3, 0x05}, 0);
    startPosition[0] = 1;
    startPosition[1] = 1;
    for (int c = 0; c < kChannels; ++c) channelStates[c].pattern = static_cast<uint8_t>(0x40 + c);
    startPlay(kRequestLoopPatterns, 0, 0);
    playFrames(2);
    const ChannelState* chs = channelStates;
    EXPECT_EQ(chs[0].pattern, 2);
    EXPECT_EQ(chs[0].orderPos, 2);
    // A transpose entry: the transpose holds and the channel loops its old pattern.
    EXPECT_EQ(chs[1].pattern, 0x41);
    EXPECT_EQ(chs[1].transpose, 5);
    EXPECT_EQ(chs[1].orderPos, 2);
    // A repeat entry: likewise, with the repeats counted down first.
    EXPECT_EQ(chs[2].pattern, 0x42);
    EXPECT_EQ(chs[2].repeatCount, 3);
    EXPECT_EQ(chs[3].pattern, 3);
    playFrames(60);
    EXPECT_EQ(playerState, kPlayerPlaying);
    const int patterns[kChannels] = {2, 0x41, 0x42, 3, 4, 5};
    const int orderPos[kChannels] = {2, 2, 1, 1, 1, 1};
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_EQ(chs[c].pattern, patterns[c]) << "channel " << c;
        EXPECT_EQ(chs[c].orderPos, orderPos[c]) << "channel " << c;
        EXPECT_EQ(chs[c].orderMode, kOrderNoStep) << "channel " << c;
    }
    EXPECT_EQ(chs[2].repeatCount, 0);
}

TEST_F(SequencingTest, PlayFromTheStartPositionsKeepsTheTempo) {
    for (int p = 0; p < 8; ++p) setPatternLength(p, 1);
    setOrderlist(0, 0, {0x01, 0x02, 0x03}, 0);
    startPosition[0] = 2;
    for (ChannelState& ch : channelStates) ch.tempo = 2;
    startPlay(kRequestPlayFromPositions, 0, 0);
    playFrames(2);
    EXPECT_EQ(channelStates[0].pattern, 3);
    EXPECT_EQ(channelStates[0].orderPos, 3);
    EXPECT_EQ(channelStates[0].tempo, 2);
    EXPECT_EQ(channelStates[0].orderMode, kOrderNormal);
    // After the end mark the list restarts at entry 0.
    playFrames(3);
    EXPECT_EQ(channelStates[0].pattern, 1);
}

TEST_F(SequencingTest, StartPositionBeyondAShortenedOrderlistStartsFromTheBeginning) {
    setOrderlist(0, 4, {0x04, 0x07, 0x08}, 0);
    for (int c = 0; c < kChannels; ++c) startPosition[c] = 0;
    startPosition[0] = 0;
    startPosition[4] = 2;
    setOrderlist(0, 0, {0x00, 0x06, 0x07}, 0);
    startPosition[0] = 1;
    setOrderlist(0, 4, {0x04, 0x07}, 0);  // now shorter than channel 5's start position
    for (ChannelState& ch : channelStates) ch.tempo = 2;
    startPlay(kRequestPlayFromPositions, 0, 0);
    playFrames(2);
    EXPECT_EQ(channelStates[0].pattern, 0);
    EXPECT_EQ(channelStates[0].orderPos, 1);
    EXPECT_EQ(channelStates[4].pattern, 4);
    EXPECT_EQ(channelStates[0].tempo, 5);
}

TEST_F(SequencingTest, AnEmptyOrderlistStopsAtOnce) {
    setOrderlist(0, 3, {}, 0);
    startPlay(kRequestPlayFromStart, 0, 0);
    playFrames(1);
    EXPECT_EQ(playerState, kPlayerStopped);
    // Subtune 1 is empty after a clear.
    startPlay(kRequestPlayFromStart, 0, 1);
    playFrames(1);
    EXPECT_EQ(playerState, kPlayerStopped);
    EXPECT_EQ(playingSubtune, 1);
}

TEST_F(SequencingTest, PlaysTheRequestedSubtune) {
    for (int c = 0; c < kChannels; ++c) setOrderlist(2, c, {static_cast<uint8_t>(0x10 + c)}, 0);
    startPlay(kRequestPlayFromStart, 0, 2);
    playFrames(2);
    EXPECT_EQ(playingSubtune, 2);
    for (int c = 0; c < kChannels; ++c) EXPECT_EQ(channelStates[c].pattern, 0x10 + c);
}

// Frames (counted from the start frame) in which channels 1 and 2 start a row.
std::vector<int> rowStartFrames(int channel, const std::vector<std::vector<int>>& log) {
    std::vector<int> starts;
    for (size_t f = 0; f < log.size(); ++f)
        if (log[f][channel] == 0) starts.push_back(static_cast<int>(f));
    return starts;
}

std::vector<int> rowLengths(const std::vector<int>& starts, size_t count) {
    std::vector<int> lengths;
    for (size_t i = 0; i + 1 < starts.size() && lengths.size() < count; ++i)
        lengths.push_back(starts[i + 1] - starts[i]);
    return lengths;
}

struct TempoCase {
    const char* name;
    uint8_t firstData;   // command 7 on row 0 of channel 1
    uint8_t secondData;  // command 7 on row 0 of channel 2 (0xEF: none)
    uint8_t funkFirst;   // byte 3 of filter step 0
    uint8_t funkSecond;  // byte 4
    std::vector<int> firstLengths;
    std::vector<int> secondLengths;
};

TEST_F(SequencingTest, TempoCommandsAndFunktempo) {
    const TempoCase cases[] = {
        {"02 changes nothing", 0x02, 0xEF, 0, 0, {6, 6, 6}, {6, 6, 6}},
        {"03 gives three-frame rows on all channels", 0x03, 0xEF, 0, 0, {3, 3, 3}, {3, 3, 3}},
        {"00 is funktempo starting with byte 3", 0x00, 0xEF, 7, 5, {7, 5, 7, 5}, {7, 5, 7, 5}},
        {"01 is funktempo starting with byte 4", 0x01, 0xEF, 7, 5, {5, 7, 5, 7}, {5, 7, 5, 7}},
        {"85 sets this channel only", 0x85, 0xEF, 0, 0, {5, 5, 5}, {6, 6, 6}},
        {"80 is funktempo on this channel only", 0x80, 0xEF, 4, 8, {4, 8, 4}, {6, 6, 6}},
        {"EF is a timing mark only", 0xEF, 0xEF, 0, 0, {6, 6, 6}, {6, 6, 6}},
        {"all-channel command on the lower channel, own tempo above", 0x04, 0x83, 0, 0, {4, 4, 4}, {3, 3, 3}},
        {"all-channel command on the higher channel overrides", 0x83, 0x04, 0, 0, {4, 4, 4}, {4, 4, 4}},
    };
    for (const TempoCase& k : cases) {
        SCOPED_TRACE(k.name);
        resetPlayerWorld();
        setRow(0, 0, kNoteRest, 0, 7, k.firstData);
        setRow(1, 0, kNoteRest, 0, 7, k.secondData);
        setFilterStep(0, 0x80, 0x0F, k.funkFirst, k.funkSecond);
        startPlay(kRequestPlayFromStart, 0, 0);
        std::vector<std::vector<int>> log;
        for (int f = 0; f < 40; ++f) {
            playFrames(1);
            log.push_back({channelStates[0].tick, channelStates[1].tick});
        }
        const std::vector<int> first = rowStartFrames(0, log);
        const std::vector<int> second = rowStartFrames(1, log);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first[0], 4);
        EXPECT_EQ(rowLengths(first, k.firstLengths.size()), k.firstLengths);
        EXPECT_EQ(rowLengths(second, k.secondLengths.size()), k.secondLengths);
    }
}

TEST_F(SequencingTest, RowsShorterThanTheHardRestartNeverFetchAgain) {
    // Funktempo rows of two frames never reach tick 2: the channel repeats the row start of
    // row 0 (instrument 1, command 7) without a new note and never advances.
    setFilterStep(0, 0x80, 0x0F, 2, 2);
    setInstrument(1, 0x12, 0x34);
    setWavetable(1, {{0x21, 0x00}, {0xFF, 0x00}});
    setRow(0, 0, kC4, 1, 7, 0x80);
    setRow(0, 1, kC4 + 2, 1);
    startPlay(kRequestPlayFromStart, 0, 0);
    playFrames(5);  // start frame, step, fetch, tick 1, note start
    EXPECT_EQ(channelStates[0].note, kC4);
    EXPECT_EQ(channelStates[0].rowPos, 3);
    int rowStarts = 0;
    for (int f = 0; f < 50; ++f) {
        playFrames(1);
        if (channelStates[0].tick == 0) ++rowStarts;
        EXPECT_EQ(channelStates[0].rowPos, 3);
        EXPECT_EQ(channelStates[0].newNote & 0x80, 0x80);
        EXPECT_EQ(channelStates[0].instrument, 1);
        EXPECT_EQ(channelStates[0].command, 7);
        EXPECT_EQ(voiceReg(0, kRegControl), 0x21);
    }
    EXPECT_EQ(rowStarts, 25);
    EXPECT_EQ(channelStates[0].note, kC4);
}

// With a hard restart of one frame and two-frame funktempo rows, a note on the last row of a
// pattern starts in the frame in which the next row falls due: the orderlist step comes
// first, then the fetch reads the new pattern's row 0.
TEST_F(SequencingTest, FetchDueAtThePatternEndStepsTheOrderlistFirst) {
    settings.hardRestartFrames = 1;
    settings.hardRestartTicks = 1;
    setFilterStep(0, 0x80, 0x0F, 2, 2);
    setInstrument(1, 0x12, 0x34, 0x01);  // hard restart off
    setWavetable(1, {{0x21, 0x00}, {0xFF, 0x00}});
    setPatternLength(0, 1);
    setRow(0, 0, kC4, 1, 7, 0x80);
    startPlay(kRequestPlayFromStart, 0, 0);
    // Frame 1 reads pattern 0, frame 2 fetches its only row, frame 3 starts the note.
    const std::vector<TraceFrame> actual = recordFrames(10);
    std::vector<RegisterChange> changes = {
        // Step 0's byte 3 is a cutoff as well as the first funktempo length.
        {1, 0, kRegCutoff, 0x02}, {1, 0, kRegResonanceRouting, 0x80}, {1, 0, kRegFilterModeVolume, 0x0F},
        {1, 1, kRegCutoff, 0x02}, {1, 1, kRegResonanceRouting, 0x80}, {1, 1, kRegFilterModeVolume, 0x0F},
        // Frame 2: the fetch with instrument 0 still current: hard-restart envelope.
        voiceChange(2, 0, kRegAttackDecay, 0x0F), voiceChange(2, 0, kRegSustainRelease, 0x00),
        voiceChange(3, 0, kRegAttackDecay, 0x12), voiceChange(3, 0, kRegSustainRelease, 0x34),
        voiceChange(3, 0, kRegControl, 0x09),
        // Frame 4: wavetable step, then the orderlist step and the fetch of row 0 again,
        // whose note turns the gate off.
        voiceChange(4, 0, kRegControl, 0x20),
        voiceChange(5, 0, kRegControl, 0x09),
        voiceChange(6, 0, kRegControl, 0x20),
        voiceChange(7, 0, kRegControl, 0x09),
        voiceChange(8, 0, kRegControl, 0x20),
        voiceChange(9, 0, kRegControl, 0x09),
    };
    for (const RegisterChange& f : freqChange(4, 0, 0x1168)) changes.push_back(f);
    EXPECT_TRUE(sameTrace(expectedFrames(TraceFrame{}, 10, changes), actual));
    EXPECT_EQ(channelStates[0].orderPos, 1);
    EXPECT_EQ(channelStates[0].pattern, 0);
}

// The same fetch falling due when the orderlist step ends the song: the channel is done for
// the frame, as at any song end; nothing is fetched from the pattern the song ended on, so the
// last frame keeps the note's gate and envelope (an instrument with hard restart on).
TEST_F(SequencingTest, FetchDueWhenTheSongEndsFetchesNothing) {
    settings.hardRestartFrames = 1;
    settings.hardRestartTicks = 1;
    setFilterStep(0, 0x80, 0x0F, 2, 2);
    setInstrument(1, 0x12, 0x34);  // hard restart on
    setWavetable(1, {{0x21, 0x00}, {0xFF, 0x00}});
    setPatternLength(0, 1);
    setRow(0, 0, kC4, 1, 7, 0x80);
    setOrderlist(0, 0, {0x00}, 1);  // restart at the length: the end
    startPlay(kRequestPlayFromStart, 1, 0);
    const std::vector<TraceFrame> actual = recordFrames(7);
    std::vector<RegisterChange> changes = {
        {1, 0, kRegCutoff, 0x02}, {1, 0, kRegResonanceRouting, 0x80}, {1, 0, kRegFilterModeVolume, 0x0F},
        {1, 1, kRegCutoff, 0x02}, {1, 1, kRegResonanceRouting, 0x80}, {1, 1, kRegFilterModeVolume, 0x0F},
        voiceChange(2, 0, kRegAttackDecay, 0x0F), voiceChange(2, 0, kRegSustainRelease, 0x00),
        voiceChange(3, 0, kRegAttackDecay, 0x12), voiceChange(3, 0, kRegSustainRelease, 0x34),
        voiceChange(3, 0, kRegControl, 0x09),
        // Frame 4: the wavetable sets sawtooth with the gate; the orderlist step ends the song.
        voiceChange(4, 0, kRegControl, 0x21),
        // Frame 5 handles the stop and writes nothing; frame 6 plays stopped: waveform 0.
        voiceChange(6, 0, kRegControl, 0x00),
    };
    for (const RegisterChange& f : freqChange(4, 0, 0x1168)) changes.push_back(f);
    EXPECT_TRUE(sameTrace(expectedFrames(TraceFrame{}, 7, changes), actual));
    EXPECT_EQ(playerState, kPlayerStopped);
    EXPECT_EQ(followPlay, 0);
}

TEST_F(SequencingTest, TransposedNotesOutsideTheTableHaveNoPitch) {
    struct Case {
        uint8_t transpose;
        uint8_t note;
        int played;
    };
    const Case cases[] = {
        {0xFE, 0x55, 0x63},  // +14 above B-7
        {0xE0, 0x05, 0x75},  // -16 below C-0 wraps to 0x75
        {0xF2, 0x5D, 0x5F},  // A-7 + 2
        {0xF1, 0x5C, 0x5D},  // still a note: A-7
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.note);
        resetPlayerWorld();
        setInstrument(1, 0x12, 0x34);
        setWavetable(1, {{0x21, 0x00}, {0xFF, 0x00}});
        setOrderlist(0, 0, {k.transpose, 0x00}, 0);
        setRow(0, 0, k.note, 1);
        startPlay(kRequestPlayFromStart, 0, 0);
        playFrames(6);
        EXPECT_EQ(channelStates[0].note, k.played);
        EXPECT_EQ(voiceReg(0, kRegControl), 0x21);
        EXPECT_EQ(voiceFreq(0), k.played < 96 ? frequencyTable[k.played] : 0);
    }
    EXPECT_EQ(frequencyTable[0x5D], 0xEA33);
}

// subtuneLoops tells from the orderlists what playing finds out: a subtune that loops plays on
// past every channel's end, one that does not stops. Patterns of two rows keep the passes short.
TEST_F(SequencingTest, SubtuneLoopsSaysWhetherPlayingEnds) {
    constexpr int kFrames = 5000;   // past the end of every orderlist below
    const struct {
        const char* what;
        void (*change)();
        int subtune;
        bool loops;
    } cases[] = {
        {"every list back to its start", [] {}, 0, true},
        {"restart inside a longer list", [] { setOrderlist(0, 5, {0, 0xD1, 0, 0}, 2); }, 0, true},
        {"one list's restart at its length", [] { setOrderlist(0, 3, {0}, 1); }, 0, false},
        {"one list's restart far past it", [] { setOrderlist(0, 1, {0, 0}, 0xF0); }, 0, false},
        {"one list empty", [] { setOrderlist(0, 2, {}, 0); }, 0, false},
        {"a full list without its end mark",
         [] {
             std::memset(song.orderlists[0][0].bytes, 0, kOrderlistBytes);
             recountSong();
         },
         0, false},
        {"a subtune with empty lists", [] {}, 1, false},
    };
    for (const auto& c : cases) {
        resetPlayerWorld();
        setPatternLength(0, 2);
        c.change();
        EXPECT_EQ(subtuneLoops(c.subtune), c.loops) << c.what;
        startPlay(kRequestPlayFromStart, 0, c.subtune);
        playFrames(1);
        bool stopped = false;
        for (int f = 0; f < kFrames && !stopped; ++f) {
            stopped = playerState.load() != kPlayerPlaying;
            playFrames(1);
        }
        EXPECT_EQ(!stopped, c.loops) << c.what << ": the player";
    }
}

}  // namespace
