// SPDX-License-Identifier: GPL-2.0-or-later
// The comparison's allowance for the pulse steps of 16 never hides a real difference. Each
// song below plays on the real 6502 exactly as packed, and first compares as the same with
// the drift documented; then the tracker's side is changed after packing, and the change must
// be reported at the frame, chip and register where the tracker's registers first move.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corpus.h"
#include "packed_c64.h"
#include "player/play_control.h"

namespace {

constexpr int kFrames = 200;
constexpr uint8_t kPulseGate = 0x41;
constexpr uint8_t kNote = 40;
constexpr int kSecondNoteRow = 8;
// Speed $13 and limits $25..$63: the routine steps by $12 and turns in whole $100s, so the
// pulse drifts from the tracker's within a few frames.
constexpr uint8_t kDriftSpeed = 0x13, kLimitLow = 0x25, kLimitHigh = 0x63;
constexpr uint8_t kStartPulse = 0x48;

void startSong() {
    applyPlaySettings({1, 2});
    resetPlayerWorld();
    setFilterStep(0, 0, 0, 0, 0);
}

// The channel (0..5) plays instrument 1 from row 0 and, with `second` set, instrument 2 from
// row 8; a cleared song plays pattern c on channel c.
void buildSong(int channel, uint8_t speed, int second) {
    startSong();
    setInstrument(1, 0x00, 0xF0, kStartPulse, speed, kLimitLow, kLimitHigh);
    setWavetable(1, {{kPulseGate, 0x00}, {0xFF, 0x00}});
    setRow(channel, 0, kNote, 1);
    if (second) setRow(channel, kSecondNoteRow, kNote, second);
}

// A second instrument that keeps the pulse width it finds (no start pulse); it modulates as
// instrument 1 or not at all.
void addKeepingInstrument(uint8_t speed) {
    setInstrument(2, 0x00, 0xF0, 0x00, speed, kLimitLow, kLimitHigh);
    setWavetable(2, {{kPulseGate, 0x00}, {0xFF, 0x00}});
}

std::vector<TraceFrame> trackerTrace() {
    startTrackerAsC64(0);
    return recordFrames(kFrames);
}

SubtuneComparison compare(C64Machine& machine) { return compareSubtune(machine, 0, 0, kFrames, ComparisonRules{}); }

struct TrackerChange {
    const char* what;
    std::function<void(int channel)> build;    // the song as packed
    std::function<void(int channel)> change;   // the tracker's side afterwards
    bool drifts;                               // the packed song drifts by the documented steps
};

// Packs the song, checks that it compares as the same, then changes the tracker's side and
// wants the change reported where the tracker's compared registers first move.
void expectTheChangeReported(const TrackerChange& c, int channel) {
    const int chip = channel / kVoicesPerChip;
    c.build(channel);
    recountSong();
    C64Machine machine;
    std::string error;
    ASSERT_EQ(loadPackedSong(machine, kDefaultPlacement, error), 1) << error;
    const std::vector<TraceFrame> before = trackerTrace();
    const SubtuneComparison packed = compare(machine);
    ASSERT_TRUE(packed.same()) << "the packed song itself differs in frame " << packed.difference.frame
                               << ", register " << packed.difference.reg << packed.problem;
    EXPECT_EQ(packed.pulseSteps.frame >= 0, c.drifts) << "the drift is documented, frame " << packed.pulseSteps.frame;
    if (c.drifts) {
        EXPECT_LT(packed.pulseSteps.frame, kSecondNoteRow * 6) << "before the second note";
    }

    c.change(channel);
    recountSong();
    const std::vector<TraceFrame> after = trackerTrace();
    const RegisterMask mask = differenceMask();
    int frame = -1, reg = -1;
    for (int f = 0; f < kFrames && frame < 0; ++f)
        for (int r = 0; r < kSidRegisterCount && frame < 0; ++r)
            if ((after[size_t(f)].reg[chip][r] ^ before[size_t(f)].reg[chip][r]) & mask.reg[chip][r]) frame = f, reg = r;
    ASSERT_GE(frame, 0) << "the change moves the tracker's compared registers";

    // The packed program as it was built; only the tracker plays the change.
    c.build(channel);
    recountSong();
    ASSERT_EQ(loadPackedSong(machine, kDefaultPlacement, error), 1) << error;
    c.change(channel);
    recountSong();
    const SubtuneComparison changed = compare(machine);
    EXPECT_FALSE(changed.same()) << "the change is reported";
    EXPECT_EQ(changed.difference.frame, frame);
    EXPECT_EQ(changed.difference.chip, chip);
    EXPECT_EQ(changed.difference.reg, reg) << sidRegisterName(reg);
    EXPECT_EQ(changed.difference.tracker, after[size_t(frame)].reg[chip][reg]);
}

TEST(PackedComparison, ThePulseStepAllowanceHidesNoRealDifference) {
    const TrackerChange cases[] = {
        {"a start pulse that is no step of the sweep", [](int c) { buildSong(c, kDriftSpeed, 0); },
         [](int) { song.instruments[1].pulse = 0xE8; }, true},
        {"a start pulse of an instrument that does not modulate", [](int c) { buildSong(c, 0, 0); },
         [](int) { song.instruments[1].pulse = 0x58; }, false},
        {"a note of another frequency while the pulse drifts",
         [](int c) {
             buildSong(c, kDriftSpeed, 2);
             addKeepingInstrument(kDriftSpeed);
         },
         [](int c) { song.patterns[c].rows[kSecondNoteRow].note = kNote + 7; }, true},
        {"a pulse reset while the drifted pulse stands without modulation",
         [](int c) {
             buildSong(c, kDriftSpeed, 2);
             addKeepingInstrument(0);
         },
         [](int) { song.instruments[2].pulse = kStartPulse; }, true},
    };
    // The first chip's first voice and the second chip's second.
    for (const int channel : {0, 4}) {
        for (const TrackerChange& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", channel " + std::to_string(channel + 1));
            expectTheChangeReported(c, channel);
        }
    }
}

}  // namespace
