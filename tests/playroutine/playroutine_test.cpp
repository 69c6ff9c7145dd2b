// SPDX-License-Identifier: GPL-2.0-or-later
// The C64 playroutine on its own and where it is meant to differ from the tracker: the init
// call, subtune selection, what a play call leaves alone, and one test for each difference
// the comparison with the tracker keeps clear of.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "packed_c64.h"
#include "corpus.h"
#include "player/play_control.h"

namespace {

constexpr int kImageBytes = 1638;
constexpr uint16_t kStack = 0x0100;

void loadOrFail(C64Machine& machine, const C64Placement& at = kDefaultPlacement) {
    std::string error;
    ASSERT_EQ(loadPackedSong(machine, at, error), 1) << error;
}

void startSong() {
    applyPlaySettings({1, 2});
    resetPlayerWorld();
    setFilterStep(0, 0, 0, 0, 0);
}

uint16_t voiceFrequency(const TraceFrame& frame, int channel) {
    const int chip = channel / kChannelsPerChip, voice = channel % kChannelsPerChip;
    return uint16_t(frame.reg[chip][voiceRegister(voice, kRegFreqLow)] |
                    frame.reg[chip][voiceRegister(voice, kRegFreqHigh)] << 8);
}

uint8_t voiceRegisterOf(const TraceFrame& frame, int channel, int reg) {
    return frame.reg[channel / kChannelsPerChip][voiceRegister(channel % kChannelsPerChip, reg)];
}

// Frames in which channel 0 starts a note (control $09 after anything else).
std::vector<int> noteStarts(const std::vector<TraceFrame>& frames, int channel = 0) {
    std::vector<int> starts;
    uint8_t last = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        const uint8_t control = voiceRegisterOf(frames[f], channel, kRegControl);
        if (control == 0x09 && last != 0x09) starts.push_back(static_cast<int>(f));
        last = control;
    }
    return starts;
}

// --- The routine ------------------------------------------------------------------------

TEST(Playroutine, EverySubtuneNumberSelectsItsSixOrderlists) {
    startSong();
    setInstrument(1, 0x00, 0xF0);
    setWavetable(1, {{0x41, 0x00}, {0xFF, 0x00}});
    // Subtune s, channel c plays pattern 6s + c: one note of its own.
    for (int s = 0; s < kSubtunes; ++s) {
        for (int c = 0; c < kChannels; ++c) {
            const int pattern = kChannels * s + c;
            setPatternLength(pattern, 2);
            setRow(pattern, 0, static_cast<uint8_t>(pattern % 90), 1);
            setOrderlist(s, c, {static_cast<uint8_t>(pattern)}, 0);
        }
    }
    C64Machine machine;
    loadOrFail(machine);
    for (int s = 0; s < kSubtunes; ++s) {
        loadOrFail(machine);
        const std::vector<TraceFrame> calls = recordPlayCalls(machine, s, 8);
        ASSERT_EQ(calls.size(), 8u);
        for (int c = 0; c < kChannels; ++c)
            EXPECT_EQ(voiceFrequency(calls.back(), c), frequencyTable[(kChannels * s + c) % 90])
                << "subtune " << s << ", channel " << c;
    }
}

TEST(Playroutine, TheCallAfterInitProcessesNoRowAndWritesEveryVoiceInOrder) {
    startSong();
    setInstrument(1, 0x12, 0x34, 0x08);
    setWavetable(1, {{0x41, 0x00}, {0xFF, 0x00}});
    for (int c = 0; c < kChannels; ++c) setRow(c, 0, 40, 1);
    C64Machine machine;
    loadOrFail(machine);
    ASSERT_EQ(callInit(machine, 0), 1);
    EXPECT_TRUE(machine.memory.sidWrites.empty()) << "init only arms";
    ASSERT_EQ(callPlay(machine), 1);
    // Per chip: the filter registers, then the three voices in the order $02 $03 $05 $06 $00
    // $01 $04, each with the values of a channel that has started nothing yet.
    const uint8_t voiceOrder[] = {2, 3, 5, 6, 0, 1, 4};
    std::vector<std::pair<int, int>> voiceWrites;
    for (const SidWrite& w : machine.memory.sidWrites) {
        if (w.reg < kRegCutoffLow) {
            voiceWrites.push_back({w.chip, w.reg});
            EXPECT_EQ(w.value, 0) << "chip " << w.chip << " register " << int(w.reg);
        }
    }
    ASSERT_EQ(voiceWrites.size(), size_t(kChannels * kVoiceRegisterStride));
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < kVoiceRegisterStride; ++i)
            EXPECT_EQ(voiceWrites[c * kVoiceRegisterStride + i],
                      std::make_pair(c / kChannelsPerChip, voiceRegister(c % kChannelsPerChip, voiceOrder[i])))
                << "channel " << c << ", write " << i;
    // The rows come later: the first note starts in the fifth call, as in the tracker.
    machine.memory.sidWrites.clear();
    std::vector<TraceFrame> calls{chipRegisters(machine)};
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(callPlay(machine), 1);
        calls.push_back(chipRegisters(machine));
    }
    EXPECT_EQ(noteStarts(calls), std::vector<int>{4});
}

TEST(Playroutine, PlayKeepsZeroPageAndTouchesOnlyItsImageDataStackAndChips) {
    applyPlaySettings({1, 2});
    buildCorpusSong(corpusSongs().front());
    C64Machine machine;
    loadOrFail(machine);
    machine.memory.bytes[0xFC] = 0x5A;
    machine.memory.bytes[0xFD] = 0xA5;
    std::vector<uint8_t> before(machine.memory.bytes, machine.memory.bytes + 0x10000);
    ASSERT_EQ(callInit(machine, 0), 1);
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(callPlay(machine), 1) << "call " << i;
        ASSERT_EQ(machine.memory.bytes[0xFC], 0x5A) << "call " << i;
        ASSERT_EQ(machine.memory.bytes[0xFD], 0xA5) << "call " << i;
    }
    const C64Placement& at = machine.at;
    for (int address = 0; address < 0x10000; ++address) {
        if (machine.memory.bytes[address] == before[address]) continue;
        const bool image = address >= at.start && address < at.start + kImageBytes;
        const bool stack = address >= kStack && address < kStack + 0x100;
        const bool chips = (address >= at.sid1 && address < at.sid1 + kSidRangeBytes) ||
                           (address >= at.sid2 && address < at.sid2 + kSidRangeBytes);
        EXPECT_TRUE(image || stack || chips) << "changed $" << std::hex << address;
    }
    EXPECT_EQ(std::memcmp(machine.memory.bytes + at.start + kImageBytes, &before[at.start + kImageBytes],
                          static_cast<size_t>(machine.loadedBytes - kImageBytes)),
              0)
        << "the packed data stays as loaded";
}

TEST(Playroutine, ARowDueAtThePatternEndTakesTheOrderlistStepFirstAsTheTracker) {
    // Two-frame funktempo rows with a one-frame hard restart: the row after a pattern's last
    // note is due the call after that note starts, before the pattern's end was acted on.
    resetPlayerWorld();
    applyPlaySettings({1, 1});
    setFilterStep(0, 0, 0, 2, 2);
    setInstrument(1, 0x00, 0xF0);
    setWavetable(1, {{0x41, 0x00}, {0xFF, 0x00}});
    setPatternLength(0, 2);
    setRow(0, 0, 40, 1, 7, 0x00);
    setRow(0, 1, 42, 1, 7, 0x00);
    setPatternLength(1, 3);
    setRow(1, 0, 50, 1, 7, 0x00);
    setRow(1, 1, 52, 1, 7, 0x00);
    setRow(1, 2, 53, 1, 7, 0x00);
    setOrderlist(0, 0, {0, 1}, 0);
    const std::vector<TraceFrame> tracker = trackerFrames(0, 120);
    C64Machine machine;
    loadOrFail(machine);
    const std::vector<TraceFrame> c64 = recordPlayCalls(machine, 0, 120);
    EXPECT_GE(noteStarts(tracker).size(), 20u);
    EXPECT_TRUE(sameTrace(tracker, c64, differenceMask()));
}

TEST(Playroutine, ToneportamentoLeavesTheCounterAsTheTrackerDoes) {
    // The counter shared by vibrato, arpeggio and wavetable delays: a slide that lands exactly
    // keeps it, one that passes its target and a tie reset it, and sitting on the target
    // keeps it. Both routines run side by side, counter and registers compared each frame.
    startSong();
    setInstrument(1, 0x00, 0xF0);
    setWavetable(1, {{0x41, 0x00}, {0xFF, 0x00}});
    setPatternLength(0, 8);
    const struct {
        uint8_t note;
        int command;
        uint8_t data;
    } rows[8] = {
        {40, 0, 0},
        {kNoteRest, 4, 0x35},   // ends at counter 1, frequency $0AF7 - $50
        {40, 3, 0x14},          // $50 back in one step: lands exactly, then sits on the target
        {kNoteRest, 4, 0x35},
        {43, 3, 0x40},          // steps of $100 pass the target
        {kNoteRest, 4, 0x35},
        {kNoteRest, 3, 0x00},   // tie
        {kNoteRest, 4, 0x35},
    };
    for (int r = 0; r < 8; ++r) setRow(0, r, rows[r].note, r == 0 ? 1 : 0, rows[r].command, rows[r].data);
    C64Machine machine;
    loadOrFail(machine);
    {
        PlayerGuard guard;
        std::memset(filterPrograms, 0, sizeof filterPrograms);
        for (ChannelState& ch : channelStates) ch.instrument = 1;
    }
    startPlay(kRequestPlayFromStart, 0, 0);
    ASSERT_EQ(callInit(machine, 0), 1);
    const int counter = machine.at.start + 0x4FE + 3 * 42;   // block D, channel 0
    std::vector<TraceFrame> tracker, c64;
    std::vector<int> counters;
    for (int frame = 0; frame < 52; ++frame) {
        playFrames(1);
        ASSERT_EQ(callPlay(machine), 1);
        tracker.push_back(captureImages());
        c64.push_back(chipRegisters(machine));
        counters.push_back(channelStates[0].effectCounter);
        EXPECT_EQ(int(machine.memory.bytes[counter]), counters.back()) << "frame " << frame;
    }
    EXPECT_TRUE(sameTrace(tracker, c64, differenceMask()));
    EXPECT_EQ(counters[3 + 6 * 2 + 5], 1) << "kept after the exact landing";
}

TEST(Playroutine, TimingMarksAreCounted) {
    startSong();
    setPatternLength(0, 4);
    for (int row = 0; row < 4; ++row) setRow(0, row, kNoteRest, 0, 7, 0xEF);
    C64Machine machine;
    loadOrFail(machine);
    recordPlayCalls(machine, 0, 1 + 3 + 4 * 6);
    EXPECT_EQ(machine.memory.bytes[machine.at.start + 0x4FD], 4) << "one mark per row start";
}

TEST(Playroutine, AWavetableOfAll127PairsStopsAfterItsLastPairAsInTheTracker) {
    // Without an end mark the tracker stops after pair 127; the pairs of the next packed
    // wavetable must not run on.
    startSong();
    setInstrument(1, 0x00, 0xF0);
    Wavetable& full = song.wavetables[1];
    for (int k = 0; k < kWavetablePairs; ++k) full.pairs[k] = {0x41, uint8_t(k % 12)};
    setInstrument(2, 0x00, 0xF0);
    setWavetable(2, {{0x21, 0x00}, {0x11, 0x05}, {0xFF, 0x00}});
    setPatternLength(0, 32);
    setRow(0, 0, 40, 1);
    setPatternLength(1, 32);
    setRow(1, 0, 40, 2);
    setOrderlist(0, 1, {1}, 0);
    const std::vector<TraceFrame> tracker = trackerFrames(0, 180);
    C64Machine machine;
    loadOrFail(machine);
    const std::vector<TraceFrame> c64 = recordPlayCalls(machine, 0, 180);
    EXPECT_EQ(voiceRegisterOf(tracker.back(), 0, kRegControl), 0x41);
    EXPECT_TRUE(sameTrace(tracker, c64, differenceMask()));
}

TEST(Playroutine, AWavetableJumpTargetThatNamesNoPairStopsAsInTheTracker) {
    // Targets 127 and above name no pair: the tracker stops the wavetable there.
    for (const uint8_t target : {uint8_t(127), uint8_t(0x80), uint8_t(0xFF)}) {
        SCOPED_TRACE(int(target));
        startSong();
        setInstrument(1, 0x00, 0xF0);
        setWavetable(1, {{0x41, 0x0C}, {0x41, 0x00}, {0xFF, target}});
        setInstrument(2, 0x00, 0xF0);
        setWavetable(2, {{0x21, 0x00}, {0x11, 0x05}, {0xFF, 0x00}});
        setPatternLength(0, 8);
        setRow(0, 0, 40, 1);
        setPatternLength(1, 8);
        setRow(1, 0, 40, 2);
        setOrderlist(0, 1, {1}, 0);
        const std::vector<TraceFrame> tracker = trackerFrames(0, 30);
        C64Machine machine;
        loadOrFail(machine);
        // Memory after the song is not zero on a C64: a pulse waveform with notes.
        std::memset(machine.memory.bytes + machine.at.start + machine.loadedBytes, 0x41, 0x400);
        const std::vector<TraceFrame> c64 = recordPlayCalls(machine, 0, 30);
        EXPECT_TRUE(sameTrace(tracker, c64, differenceMask()));
    }
}

// --- Where the routine is meant to differ from the tracker -------------------------------

TEST(PlayroutineDifference, TempoTwoGivesRowsOfThreeCalls) {
    startSong();
    setInstrument(1, 0x00, 0xF0);
    setWavetable(1, {{0x41, 0x00}, {0xFF, 0x00}});
    setPatternLength(0, 16);
    for (int row = 0; row < 16; ++row) setRow(0, row, 40, 1, 7, 0x02);
    const std::vector<int> tracker = noteStarts(trackerFrames(0, 60));
    C64Machine machine;
    loadOrFail(machine);
    const std::vector<int> c64 = noteStarts(recordPlayCalls(machine, 0, 60));
    ASSERT_GE(tracker.size(), 3u);
    ASSERT_GE(c64.size(), 4u);
    EXPECT_EQ(tracker[2] - tracker[1], 6) << "the tracker ignores data 02";
    EXPECT_EQ(tracker[1] - tracker[0], 6);
    // The first row's reload already takes tempo 2.
    EXPECT_EQ(c64[1] - c64[0], 3);
    EXPECT_EQ(c64[3] - c64[2], 3);
}

// Calls from the gate going off to the next note start on channel 0.
std::vector<int> gateOffLeads(const std::vector<TraceFrame>& frames) {
    std::vector<int> leads;
    int off = -1;
    for (size_t f = 1; f < frames.size(); ++f) {
        const uint8_t was = voiceRegisterOf(frames[f - 1], 0, kRegControl);
        const uint8_t now = voiceRegisterOf(frames[f], 0, kRegControl);
        if ((was & kControlGate) && !(now & kControlGate)) off = static_cast<int>(f);
        if (now == 0x09 && was != 0x09 && off >= 0) leads.push_back(static_cast<int>(f) - off);
    }
    return leads;
}

TEST(PlayroutineDifference, OneFrameHardRestartAtDoubleSpeedFetchesThreeCallsEarly) {
    startSong();
    applyPlaySettings({2, 1});
    setInstrument(1, 0x00, 0xF0);
    setWavetable(1, {{0x41, 0x00}, {0xFF, 0x00}});
    setPatternLength(0, 8);
    for (int row = 0; row < 8; ++row) setRow(0, row, static_cast<uint8_t>(40 + row), 1);
    const std::vector<int> tracker = gateOffLeads(trackerFrames(0, 100));
    C64Machine machine;
    loadOrFail(machine);
    const std::vector<int> c64 = gateOffLeads(recordPlayCalls(machine, 0, 100));
    ASSERT_FALSE(tracker.empty());
    ASSERT_FALSE(c64.empty());
    EXPECT_EQ(tracker.front(), 2) << "hardRestartTicks = 1 x 2";
    EXPECT_EQ(c64.front(), 3) << "2 x 2 - 1";
    // At speed 1 the two agree.
    applyPlaySettings({1, 1});
    EXPECT_EQ(gateOffLeads(trackerFrames(0, 60)).front(), 1);
    loadOrFail(machine);
    EXPECT_EQ(gateOffLeads(recordPlayCalls(machine, 0, 60)).front(), 1);
}

// --- Song ends and the orderlist reads of one call ----------------------------------------

// Channel 0 plays pattern 0 and then ends the song with the restart position; channel 1 loops.
TEST(Playroutine, ARestartAtOrPastTheOrderlistsEndStopsTheSongAsInTheTracker) {
    for (const uint8_t restart : {uint8_t(1), uint8_t(3), uint8_t(0xFF)}) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        startSong();
        setInstrument(1, 0x00, 0xF0);
        setWavetable(1, {{0x41, 0x00}, {0xFF, 0x00}});
        setPatternLength(0, 2);
        setRow(0, 0, 40, 1);
        setPatternLength(1, 2);
        setRow(1, 0, 50, 1);
        setOrderlist(0, 0, {0}, restart);
        setOrderlist(0, 1, {1}, 0);
        PlayedBoth played;
        ASSERT_TRUE(playsAsTheTracker(0, 60, differenceMask(), &played));
        EXPECT_GT(played.endFrame, 0) << "the song ends";
        // Init plays the subtune again after a stop.
        C64Machine machine;
        loadOrFail(machine);
        const std::vector<TraceFrame> first = recordPlayCalls(machine, 0, 30);
        const std::vector<TraceFrame> again = recordPlayCalls(machine, 0, 30);
        ASSERT_EQ(again.size(), 30u);
        EXPECT_EQ(noteStarts(again), noteStarts(first));
    }
}

// Channel 0: pattern 0, then 200 transposes before pattern 1; the tracker reads 33 entries a
// frame in all and replays the current pattern when they run out, and so must the routine,
// which keeps every call short.
TEST(Playroutine, TwoHundredTransposesInARowAreReadThirtyThreeACallAsInTheTracker) {
    startSong();
    setInstrument(1, 0x00, 0xF0);
    setWavetable(1, {{0x41, 0x00}, {0xFF, 0x00}});
    setPatternLength(0, 2);
    setRow(0, 0, 40, 1);
    setPatternLength(1, 2);
    setRow(1, 0, 52, 1);
    std::vector<uint8_t> entries{0};
    for (int t = 0; t < 200; ++t) entries.push_back(t % 2 ? 0xF3 : 0xEE);
    entries.push_back(1);
    uint8_t* bytes = song.orderlists[0][0].bytes;
    for (size_t e = 0; e < entries.size(); ++e) bytes[e] = entries[e];
    bytes[entries.size()] = kOrderEndMark;
    bytes[entries.size() + 1] = 0;
    // Channel 3 steps its orderlist in the same frames and gets no reads when they are used up.
    setOrderlist(0, 3, {0xF1, 0, 0xF2, 0}, 0);
    recountSong();
    PlayedBoth played;
    ASSERT_TRUE(playsAsTheTracker(0, 400, differenceMask(), &played));
    EXPECT_EQ(played.endFrame, -1);
    std::vector<int> starts = noteStarts(played.c64);
    ASSERT_GE(starts.size(), 3u);
    EXPECT_EQ(voiceFrequency(played.c64[size_t(starts.back())], 0), frequencyTable[52 + 3]) << "the last transpose, +3";
    C64Machine machine;
    loadOrFail(machine);
    ASSERT_EQ(callInit(machine, 0), 1);
    uint64_t worst = 0;
    for (int call = 0; call < 400; ++call) {
        uint64_t cycles = 0;
        ASSERT_EQ(callPlay(machine, &cycles), 1);
        worst = std::max(worst, cycles);
    }
    EXPECT_LE(worst, 3500u) << "no call runs away";
}

// The orderlist loops over a transpose only: both replay pattern 0 once the reads of the
// frame are used up, and no call loops.
TEST(Playroutine, AnOrderlistLoopWithoutAPatternReplaysTheLastPatternAsInTheTracker) {
    startSong();
    setInstrument(1, 0x00, 0xF0);
    setWavetable(1, {{0x41, 0x00}, {0xFF, 0x00}});
    setPatternLength(0, 3);
    setRow(0, 0, 40, 1);
    setOrderlist(0, 0, {0, 0xF3}, 1);
    PlayedBoth played;
    ASSERT_TRUE(playsAsTheTracker(0, 200, differenceMask(), &played));
    EXPECT_GE(noteStarts(played.c64).size(), 5u) << "pattern 0 plays again and again";
}

TEST(PlayroutineDifference, ATransposedNoteWithBitSevenIsDroppedAfterItsHardRestart) {
    startSong();
    setInstrument(1, 0x12, 0x34);
    setWavetable(1, {{0x41, 0x00}, {0xFF, 0x00}});
    setPatternLength(0, 2);
    setRow(0, 0, 5, 1);     // 5 - 16 = -11: bit 7 set
    setOrderlist(0, 0, {0xE0, 0}, 1);
    const std::vector<TraceFrame> tracker = trackerFrames(0, 20);
    C64Machine machine;
    loadOrFail(machine);
    const std::vector<TraceFrame> c64 = recordPlayCalls(machine, 0, 20);
    EXPECT_FALSE(noteStarts(tracker).empty()) << "the tracker plays note $75";
    EXPECT_TRUE(noteStarts(c64).empty()) << "the C64 routine drops it";
    // Its hard restart happened all the same (frame 2 fetches the row).
    EXPECT_EQ(voiceRegisterOf(c64[2], 0, kRegAttackDecay), 0x0F);
    EXPECT_EQ(voiceRegisterOf(c64[2], 0, kRegSustainRelease), 0x00);
}

TEST(PlayroutineDifference, PulseWidthStartsWithoutTheLowFourBitsAndLimitsUseTheTopFour) {
    startSong();
    // Pulse $81: the tracker starts at $808, the C64 routine at $800. Limit high $85: the
    // tracker turns at $850, the C64 routine at $800 already.
    setInstrument(1, 0x00, 0xF0, 0x81, 0x10, 0x00, 0x85);
    setWavetable(1, {{0x41, 0x00}, {0xFF, 0x00}});
    setRow(0, 0, 40, 1);
    const std::vector<TraceFrame> tracker = trackerFrames(0, 30);
    C64Machine machine;
    loadOrFail(machine);
    const std::vector<TraceFrame> c64 = recordPlayCalls(machine, 0, 30);
    const int start = noteStarts(tracker).front();
    ASSERT_EQ(noteStarts(c64).front(), start);
    EXPECT_EQ(voiceRegisterOf(tracker[start], 0, kRegPulseLow), 0x08);
    EXPECT_EQ(voiceRegisterOf(c64[start], 0, kRegPulseLow), 0x00);
    EXPECT_EQ(voiceRegisterOf(c64[start], 0, kRegPulseHigh), 0x08);
    // Next call: both add $10; the C64 routine turns down at once (bit 0 of the low register).
    EXPECT_EQ(voiceRegisterOf(tracker[start + 1], 0, kRegPulseLow), 0x18);
    EXPECT_EQ(voiceRegisterOf(c64[start + 1], 0, kRegPulseLow), 0x11);
    EXPECT_EQ(voiceRegisterOf(c64[start + 2], 0, kRegPulseLow), 0x01) << "going down";
    EXPECT_EQ(voiceRegisterOf(tracker[start + 2], 0, kRegPulseLow), 0x28) << "still going up";
}

TEST(PlayroutineDifference, AClearedFilterTableStartsWithCutoffFF) {
    applyPlaySettings({1, 2});
    resetPlayerWorld();   // the cleared filter table
    const std::vector<TraceFrame> tracker = trackerFrames(0, 4);
    C64Machine machine;
    loadOrFail(machine);
    const std::vector<TraceFrame> c64 = recordPlayCalls(machine, 0, 4);
    for (int chip = 0; chip < kSidChipCount; ++chip) {
        EXPECT_EQ(tracker[1].reg[chip][kRegCutoff], 0x00) << "the tracker keeps the cutoff";
        EXPECT_EQ(c64[1].reg[chip][kRegCutoff], 0xFF) << "chip " << chip;
        EXPECT_EQ(c64[1].reg[chip][kRegResonanceRouting], 0x80);
        EXPECT_EQ(c64[1].reg[chip][kRegFilterModeVolume], 0x0F);
    }
}

TEST(PlayroutineDifference, MutedChannelsAndTestNotesDoNotReachThePackedSong) {
    startSong();
    setInstrument(1, 0x00, 0xF0);
    setWavetable(1, {{0x21, 0x00}, {0xFF, 0x00}});
    for (int c = 0; c < kChannels; ++c) setRow(c, 0, 40, 1);
    toggleMute(1);
    playTestNote(50, 2, 1);
    C64Machine machine;
    loadOrFail(machine);
    const std::vector<TraceFrame> c64 = recordPlayCalls(machine, 0, 10);
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_EQ(voiceRegisterOf(c64.back(), c, kRegControl), 0x21) << "channel " << c;
        EXPECT_EQ(voiceFrequency(c64.back(), c), frequencyTable[40]) << "channel " << c;
    }
}

// --- Where the tracker's own text and this routine's part ways beyond the list above -----

TEST(PlayroutineDifference, ChannelsStartWithInstrumentOne) {
    // Rows before the first instrument play instrument 1: the image starts every channel
    // with it, where the tracker keeps the channel's instrument from before (0 after a clear).
    startSong();
    setInstrument(1, 0x00, 0xF0);
    setWavetable(1, {{0x21, 0x00}, {0xFF, 0x00}});
    setRow(0, 0, 40);
    C64Machine machine;
    loadOrFail(machine);
    const std::vector<TraceFrame> c64 = recordPlayCalls(machine, 0, 8);
    EXPECT_EQ(voiceRegisterOf(c64.back(), 0, kRegControl), 0x21);
    {
        PlayerGuard guard;
        for (ChannelState& ch : channelStates) ch.instrument = 0;
    }
    startPlay(kRequestPlayFromStart, 0, 0);
    const std::vector<TraceFrame> tracker = recordFrames(8);
    EXPECT_EQ(voiceRegisterOf(tracker.back(), 0, kRegControl), 0x09) << "the cleared instrument 0";
}

TEST(PlayroutineDifference, ArpeggioDataEightyPacksToNoArpeggio) {
    // Data $80 (offsets 0, one step per frame) becomes 0 after packing: the C64 routine runs no
    // arpeggio and leaves the frequency where the wavetable left it.
    startSong();
    setInstrument(1, 0x00, 0xF0);
    setWavetable(1, {{0x41, 0x0C}, {0xFF, 0x00}});
    setPatternLength(0, 4);
    setRow(0, 0, 40, 1, 0, 0x80);
    for (int row = 1; row < 4; ++row) setRow(0, row, kNoteRest, 0, 0, 0x80);
    const std::vector<TraceFrame> tracker = trackerFrames(0, 14);
    C64Machine machine;
    loadOrFail(machine);
    const std::vector<TraceFrame> c64 = recordPlayCalls(machine, 0, 14);
    EXPECT_EQ(voiceFrequency(tracker.back(), 0), frequencyTable[40]);
    EXPECT_EQ(voiceFrequency(c64.back(), 0), frequencyTable[52]);
}

TEST(PlayroutineDifference, AJumpAfterAnInstrumentChangeContinuesAtTheOldTargetInTheNewTable) {
    // Instrument 1 loops over its pairs 2-3; a row changes to instrument 2 without a note. At
    // the jump the tracker reads the target at the same place of instrument 2's table (an
    // end mark with 0 here: it stops); the C64 routine keeps the old target (pair 2) and goes
    // on in instrument 2's pairs.
    startSong();
    setInstrument(1, 0x00, 0xF0);
    setWavetable(1, {{0x41, 0x00}, {0x41, 0x0C}, {0x41, 0x07}, {0xFF, 0x02}});
    setInstrument(2, 0x00, 0xF0);
    setWavetable(2, {{0x21, 0x00}, {0x11, 0x05}, {0x11, 0x03}, {0xFF, 0x00}});
    setPatternLength(0, 4);
    setRow(0, 0, 40, 1);
    setRow(0, 1, kNoteRest, 2);
    const std::vector<TraceFrame> tracker = trackerFrames(0, 20);
    C64Machine machine;
    loadOrFail(machine);
    const std::vector<TraceFrame> c64 = recordPlayCalls(machine, 0, 20);
    EXPECT_EQ(voiceRegisterOf(tracker.back(), 0, kRegControl), 0x41) << "stopped in instrument 1's waveform";
    EXPECT_EQ(voiceRegisterOf(c64.back(), 0, kRegControl), 0x11) << "running in instrument 2's pairs";
}

}  // namespace
