// SPDX-License-Identifier: GPL-2.0-or-later
// The costliest play call of a packed song and the warning it gives: the calls of a frame may
// take the whole frame and not a cycle more, an NTSC frame is shorter than a PAL one, a
// routine that does not come back is said, and the measurement runs the relocated routine of
// the built-in archive on the 6502 for every packed subtune, naming the song's own subtune.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/datafile.h"
#include "console/text_screen.h"
#include "data/builtin_archive.h"
#include "packer/packed_file.h"
#include "packer/packer_dialog.h"
#include "packer/play_cost.h"
#include "packer_test_support.h"
#include "player/player_lock.h"
#include "song/byte_stream.h"
#include "song/settings.h"

namespace {

constexpr int kMultipliers[] = {1, 2, 3, 4, 8, 16, 32};

PlayCost costOf(uint64_t worstCycles) {
    PlayCost cost;
    cost.worstCycles = worstCycles;
    cost.worstSubtune = 0;
    return cost;
}

TEST(PlayCostWarning, TheCallsOfAFrameMayTakeItWholeButNotACycleMore) {
    for (const int ntsc : {0, 1}) {
        const uint64_t frame = ntsc ? kNtscFrameCycles : kPalFrameCycles;
        for (const int m : kMultipliers) {
            SCOPED_TRACE((ntsc ? "NTSC x" : "PAL x") + std::to_string(m));
            const uint64_t fits = frame / uint64_t(m);
            EXPECT_EQ(playCostWarning(costOf(fits), m, ntsc), "");
            EXPECT_NE(playCostWarning(costOf(fits + 1), m, ntsc), "");
        }
    }
}

// A call that fits eight times into a PAL frame but not into an NTSC one.
TEST(PlayCostWarning, AnNtscFrameHoldsFewerCycles) {
    const PlayCost cost = costOf(2200);
    EXPECT_EQ(playCostWarning(cost, 8, 0), "");
    EXPECT_EQ(playCostWarning(cost, 8, 1),
              "A play call takes up to 2200 cycles (34 lines): x8 needs 103% of an NTSC frame and plays slower");
}

TEST(PlayCostWarning, TheTextGivesTheCallTheLinesAndTheShareOfTheFrame) {
    EXPECT_EQ(playCostWarning(costOf(2611), 8, 0),
              "A play call takes up to 2611 cycles (42 lines): x8 needs 107% of a PAL frame and plays slower");
    EXPECT_EQ(playCostWarning(costOf(2611), 16, 0),
              "A play call takes up to 2611 cycles (42 lines): x16 needs 213% of a PAL frame and plays slower");
    EXPECT_EQ(playCostWarning(costOf(30000), 1, 0),
              "A play call takes up to 30000 cycles, more than a PAL frame: x1 plays slower");
    EXPECT_EQ(playCostWarning(costOf(2611), 0, 0), "") << "no multiplier counts as x1";
}

TEST(PlayCostWarning, ARoutineThatDoesNotReturnIsSaidWhateverTheMultiplier) {
    PlayCost cost = costOf(100);
    cost.stuckSubtune = 0x1A;
    EXPECT_EQ(playCostWarning(cost, 1, 0), "Subtune 1A: a play call does not return, the file would hang the C64");
    cost.stuckInInit = true;
    EXPECT_EQ(playCostWarning(cost, 32, 1), "Subtune 1A: init does not return, the file would hang the C64");
}

// The widest values still fit the packer screen from column 1.
TEST(PlayCostWarning, EveryTextFitsTheScreen) {
    const struct {
        uint64_t cycles;
        int multiplier, ntsc;
    } widest[] = {
        {kNtscFrameCycles, 32, 1},   // the most lines and the largest share of a call within a frame
        {kPalFrameCycles, 32, 1},
        {1400000, 32, 1},            // about as long as a call may run before it counts as stuck
        {99999999, 32, 1},
    };
    for (const auto& w : widest) {
        const std::string text = playCostWarning(costOf(w.cycles), w.multiplier, w.ntsc);
        EXPECT_FALSE(text.empty()) << w.cycles;
        EXPECT_LE(int(text.size()), kScreenColumns - 1) << text;
    }
    PlayCost stuck;
    stuck.stuckSubtune = 0x1F;
    EXPECT_LE(int(playCostWarning(stuck, 32, 1).size()), kScreenColumns - 1);
}

TEST(PlayCostBudget, FewSubtunesGetThreeMinutesAndManyShareTheBudget) {
    EXPECT_EQ(playCallsPerSubtune(0), 0);
    for (int subtunes = 1; subtunes <= kSubtunes; ++subtunes) {
        const int calls = playCallsPerSubtune(subtunes);
        EXPECT_GT(calls, 0) << subtunes;
        EXPECT_LE(calls, kMeasuredPlayCalls) << subtunes;
        EXPECT_LE(calls * subtunes, kPlayCallBudget) << subtunes;
        if (subtunes * kMeasuredPlayCalls <= kPlayCallBudget) {
            EXPECT_EQ(calls, kMeasuredPlayCalls) << subtunes;
        }
    }
}

// --- on the 6502 --------------------------------------------------------------------------

void rowsOfNotes(int pattern, uint8_t firstNote) {
    for (int r = 0; r < 16; ++r)
        song.patterns[pattern].rows[r] = {uint8_t(firstNote + r % 12), uint8_t(1 << kInfoInstrumentShift), 0x37};
    song.patterns[pattern].rows[16] = {kNoteEndRow, 0, 0};
}

// Subtune 0: one channel without an orderlist, not packed. Subtune 1: every channel plays an
// empty pattern. Subtune 3: every channel a note on each row with arpeggio, pulse modulation
// and a wavetable that runs.
void buildLightAndBusySubtunes() {
    resetPackerTest();
    Instrument& busy = song.instruments[1];
    busy.attackDecay = 0x09;
    busy.sustainRelease = 0xA8;
    busy.pulse = 0x40;
    busy.pulseSpeed = 0x20;
    busy.pulseLimitLow = 0x20;
    busy.pulseLimitHigh = 0xE0;
    song.wavetables[1].pairs[0] = {0x41, 0x00};
    song.wavetables[1].pairs[1] = {0x21, 0x0C};
    song.wavetables[1].pairs[2] = {0x41, 0x07};
    song.wavetables[1].pairs[3] = {kWaveEndMark, 0x01};
    for (int c = 0; c < kChannels; ++c) {
        rowsOfNotes(1 + c, uint8_t(0x18 + c * 5));
        setOrderlistEntries(1, c, {0}, 0);
        setOrderlistEntries(3, c, {uint8_t(1 + c)}, 0);
    }
    setOrderlistEntries(0, 0, {}, 0);
    recountSong();
}

// Packs the global song with the Standard routine of the built-in archive for the settings'
// placement; 1 on success.
int packAndRelocate(std::unique_ptr<PackedSong>& packed) {
    packed = allocatePackedSong();
    const char* message = nullptr;
    int ok = 0;
    {
        PlayerGuard guard;
        ok = packSong(kPlayroutineStandard, *packed, &message);
    }
    EXPECT_EQ(ok, 1) << message;
    if (!ok) return 0;
    ok = resolvePackedSong(*packed, kPlayroutineStandard, &message);
    EXPECT_EQ(ok, 1) << message;
    return ok;
}

// The costliest of `calls` play calls of one packed subtune, counted call by call here.
uint64_t worstCallByHand(const PackedSong& packed, int subtune, int calls) {
    auto machine = std::make_unique<C64Machine>();
    ByteWriter program;
    appendPackedData(program, packed);
    EXPECT_EQ(loadProgram(*machine, packedPlacement(), program.bytes.data(), int(program.bytes.size())), 1);
    EXPECT_EQ(callInit(*machine, subtune), 1);
    uint64_t worst = 0;
    for (int k = 0; k < calls; ++k) {
        uint64_t cycles = 0;
        EXPECT_EQ(callPlay(*machine, &cycles), 1) << "call " << k;
        worst = std::max(worst, cycles);
    }
    return worst;
}

class PlayCostOnTheC64 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(openArchive(builtinArchive, builtinArchiveSize), 1); }
    void SetUp() override { resetPackerTest(); }
};

TEST_F(PlayCostOnTheC64, TheWorstCallIsTheCostliestOfEverySubtune) {
    constexpr int kCalls = 600;
    buildLightAndBusySubtunes();
    settings.packStartAddress = 0x2000;
    settings.sid1Address = 0xD420;
    settings.sid2Address = 0xDE00;
    std::unique_ptr<PackedSong> packed;
    ASSERT_EQ(packAndRelocate(packed), 1);
    ASSERT_EQ(packed->subtunes, 2);

    const uint64_t light = worstCallByHand(*packed, 0, kCalls), busy = worstCallByHand(*packed, 1, kCalls);
    ASSERT_GT(busy, light) << "six busy channels cost more than six empty ones";
    const PlayCost cost = measurePlayCost(*packed, packedPlacement(), kCalls);
    EXPECT_EQ(cost.worstCycles, busy);
    EXPECT_EQ(cost.worstSubtune, 3) << "the song's number of the second packed subtune";
    EXPECT_EQ(cost.calls, 2 * kCalls);
    EXPECT_EQ(cost.stuckSubtune, -1);
}

// Records what a watch is shown, skipping the subtunes it does not want.
class RecordingWatch : public PlayCallWatch {
public:
    explicit RecordingWatch(int only) : only_(only) {}
    bool measures(int packedSubtune) override { return only_ < 0 || packedSubtune == only_; }
    void played(const C64Machine&, int packedSubtune, int call, uint64_t cycles) override {
        subtunes.push_back(packedSubtune);
        calls.push_back(call);
        worst = std::max(worst, cycles);
    }
    std::vector<int> subtunes, calls;
    uint64_t worst = 0;

private:
    int only_;
};

TEST_F(PlayCostOnTheC64, AWatchSeesEveryCallOfTheSubtunesItWants) {
    constexpr int kCalls = 300;
    buildLightAndBusySubtunes();
    std::unique_ptr<PackedSong> packed;
    ASSERT_EQ(packAndRelocate(packed), 1);
    ASSERT_EQ(packed->subtunes, 2);
    for (const int only : {-1, 0, 1}) {
        SCOPED_TRACE("only " + std::to_string(only));
        RecordingWatch watch(only);
        const PlayCost cost = measurePlayCost(*packed, packedPlacement(), kCalls, &watch);
        const int measured = only < 0 ? 2 : 1;
        ASSERT_EQ(watch.calls.size(), size_t(measured * kCalls));
        EXPECT_EQ(cost.calls, measured * kCalls);
        for (size_t k = 0; k < watch.calls.size(); ++k) {
            EXPECT_EQ(watch.calls[k], int(k) % kCalls);
            EXPECT_EQ(watch.subtunes[k], only < 0 ? int(k) / kCalls : only);
        }
        EXPECT_EQ(watch.worst, cost.worstCycles);
        const uint64_t byHand = only < 0 ? std::max(worstCallByHand(*packed, 0, kCalls),
                                                     worstCallByHand(*packed, 1, kCalls))
                                         : worstCallByHand(*packed, only, kCalls);
        EXPECT_EQ(cost.worstCycles, byHand);
    }
}

// Through the song's end every call asked for is run; else the silent call ends the subtune.
TEST_F(PlayCostOnTheC64, ThroughTheSongEndEveryCallRuns) {
    buildLightAndBusySubtunes();
    std::unique_ptr<PackedSong> packed;
    ASSERT_EQ(packAndRelocate(packed), 1);
    packed->image[3] = 0x60;   // RTS in place of the play entry's JMP: no call writes
    RecordingWatch watch(-1);
    const PlayCost cost = measurePlayCost(*packed, packedPlacement(), 50, &watch, true);
    EXPECT_EQ(cost.calls, packed->subtunes * 50);
    EXPECT_EQ(watch.calls.size(), size_t(packed->subtunes * 50));
}

// The routine is relocated for its multiplier (its tempo and hard restart count calls), so
// each multiplier's judgement measures its own routine.
TEST_F(PlayCostOnTheC64, TheJudgementMeasuresTheRoutineOfItsMultiplier) {
    buildLightAndBusySubtunes();
    for (const int m : kMultipliers) {
        SCOPED_TRACE("x" + std::to_string(m));
        settings.speedMultiplier = m;
        std::unique_ptr<PackedSong> packed;
        ASSERT_EQ(packAndRelocate(packed), 1);
        const PlayCost cost = measurePlayCost(*packed, packedPlacement(), playCallsPerSubtune(packed->subtunes));
        ASSERT_GT(cost.worstCycles, 0u);
        EXPECT_EQ(cost.calls, 2 * playCallsPerSubtune(2));
        for (const int ntsc : {0, 1}) {
            const std::string said = judgePlayCost(*packed, kPlayroutineStandard, packedPlacement(), m, ntsc);
            EXPECT_EQ(said, playCostWarning(cost, m, ntsc));
            const uint64_t frame = ntsc ? kNtscFrameCycles : kPalFrameCycles;
            EXPECT_EQ(!said.empty(), cost.worstCycles * uint64_t(m) > frame) << said;
        }
    }
}

// A play entry that returns at once writes no register: the routine has nothing more to play.
TEST_F(PlayCostOnTheC64, ASubtuneWhoseCallWritesNothingEndsItsMeasurement) {
    buildLightAndBusySubtunes();
    std::unique_ptr<PackedSong> packed;
    ASSERT_EQ(packAndRelocate(packed), 1);
    packed->image[3] = 0x60;   // RTS in place of the play entry's JMP
    const PlayCost cost = measurePlayCost(*packed, packedPlacement(), 500);
    EXPECT_EQ(cost.calls, packed->subtunes);
    EXPECT_EQ(cost.stuckSubtune, -1);
    EXPECT_EQ(judgePlayCost(*packed, kPlayroutineStandard, packedPlacement(), 32, 1), "");
}

// An entry that jumps to itself never comes back; the subtune named is the song's.
TEST_F(PlayCostOnTheC64, AnEntryThatNeverReturnsIsSaid) {
    buildLightAndBusySubtunes();
    for (const int entry : {0, 3}) {
        SCOPED_TRACE(entry ? "play" : "init");
        std::unique_ptr<PackedSong> packed;
        ASSERT_EQ(packAndRelocate(packed), 1);
        ASSERT_EQ(packed->image[entry], 0x4C) << "the entries are JMPs";
        const int self = settings.packStartAddress + entry;
        packed->image[entry + 1] = uint8_t(self);
        packed->image[entry + 2] = uint8_t(self >> 8);
        const PlayCost cost = measurePlayCost(*packed, packedPlacement(), 100);
        EXPECT_EQ(cost.stuckSubtune, 1) << "the first packed subtune";
        EXPECT_EQ(cost.stuckInInit, entry == 0);
        EXPECT_EQ(judgePlayCost(*packed, kPlayroutineStandard, packedPlacement(), 1, 0),
                  std::string("Subtune 01: ") + (entry ? "a play call" : "init") +
                      " does not return, the file would hang the C64");
    }
}

TEST_F(PlayCostOnTheC64, GamemusicHasNoRoutineToJudge) {
    buildLightAndBusySubtunes();
    auto packed = allocatePackedSong();
    const char* message = nullptr;
    {
        PlayerGuard guard;
        ASSERT_EQ(packSong(kPlayroutineGamemusic, *packed, &message), 1) << message;
    }
    ASSERT_EQ(resolvePackedSong(*packed, kPlayroutineGamemusic, &message), 1) << message;
    EXPECT_EQ(judgePlayCost(*packed, kPlayroutineGamemusic, packedPlacement(), 32, 1), "");
}

}  // namespace
