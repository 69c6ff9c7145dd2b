// SPDX-License-Identifier: GPL-2.0-or-later
// Pattern commands, key off and hard restart, frame by frame.
#include <vector>

#include "player_test_support.h"

namespace {

constexpr uint8_t kC4 = 48;
constexpr uint8_t kD4 = 50;

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetPlayerWorld();
        // Instrument 1: AD $12, SR $34, sawtooth for one step, then the wavetable stops.
        setInstrument(1, 0x12, 0x34);
        setWavetable(1, {{0x21, 0x00}, {0xFF, 0x00}});
    }

    // Changes every trace of the cleared song has: filter step 0 written in frame 1.
    static std::vector<RegisterChange> startChanges() {
        return {{1, 0, kRegResonanceRouting, 0x80}, {1, 0, kRegFilterModeVolume, 0x0F},
                {1, 1, kRegResonanceRouting, 0x80}, {1, 1, kRegFilterModeVolume, 0x0F}};
    }
    static void add(std::vector<RegisterChange>& to, const std::vector<RegisterChange>& more) {
        to.insert(to.end(), more.begin(), more.end());
    }
    // Channel 1 fetches row 0 in frame 2 (instrument 0 current: hard-restart envelope),
    // starts it in frame 4 and sets sawtooth and the pitch in frame 5.
    static std::vector<RegisterChange> firstNote(uint16_t freq) {
        std::vector<RegisterChange> c = startChanges();
        add(c, {voiceChange(2, 0, kRegAttackDecay, 0x0F), voiceChange(2, 0, kRegSustainRelease, 0x00),
                voiceChange(4, 0, kRegAttackDecay, 0x12), voiceChange(4, 0, kRegSustainRelease, 0x34),
                voiceChange(4, 0, kRegControl, 0x09), voiceChange(5, 0, kRegControl, 0x21)});
        add(c, freqChange(5, 0, freq));
        return c;
    }
};

TEST_F(CommandsTest, TonePortamentoSlidesWithoutGateOrNoteStart) {
    setRow(0, 0, kC4, 1);
    setRow(0, 1, kD4, 0, 3, 0x10);
    setRow(0, 2, kNoteRest, 0, 3, 0x10);
    startPlay(kRequestPlayFromStart, 0, 0);
    std::vector<RegisterChange> c = firstNote(0x1168);
    // Row 1 is fetched in frame 8 (no gate off, no envelope) and starts in frame 10 without a
    // note start; from frame 11 the pitch moves 4 x $10 per frame towards D-4 ($138A).
    const uint16_t slide[] = {0x11A8, 0x11E8, 0x1228, 0x1268, 0x12A8};
    for (int i = 0; i < 5; ++i) add(c, freqChange(11 + i, 0, slide[i]));
    // Row 2 starts in frame 16 (no slide in a row start frame), then three more steps and
    // the target, which is never passed.
    add(c, freqChange(17, 0, 0x12E8));
    add(c, freqChange(18, 0, 0x1328));
    add(c, freqChange(19, 0, 0x1368));
    add(c, freqChange(20, 0, 0x138A));
    EXPECT_TRUE(sameTrace(expectedFrames(TraceFrame{}, 24, c), recordFrames(24)));
    EXPECT_EQ(channelStates[0].note, kD4);
}

TEST_F(CommandsTest, TonePortamentoWaitsForTheWavetable) {
    // Absolute C-4 steps with delays keep the wavetable running until frame 17.
    setWavetable(1, {{0x21, 0xB0}, {0x07, 0xB0}, {0x03, 0xB0}, {0xFF, 0x00}});
    setRow(0, 0, kC4, 1);
    for (int r = 1; r < 4; ++r) setRow(0, r, r == 1 ? kD4 : kNoteRest, 0, 3, 0x10);
    startPlay(kRequestPlayFromStart, 0, 0);
    std::vector<RegisterChange> c = firstNote(0x1168);
    add(c, freqChange(18, 0, 0x11A8));
    add(c, freqChange(19, 0, 0x11E8));
    add(c, freqChange(20, 0, 0x1228));
    add(c, freqChange(21, 0, 0x1268));
    add(c, freqChange(23, 0, 0x12A8));  // frame 22 is row 3's start
    EXPECT_TRUE(sameTrace(expectedFrames(TraceFrame{}, 24, c), recordFrames(24)));
}

TEST_F(CommandsTest, TonePortamentoWithZeroSpeedTiesTheNote) {
    setRow(0, 0, kC4, 1);
    setRow(0, 1, kD4, 0, 3, 0x00);
    startPlay(kRequestPlayFromStart, 0, 0);
    std::vector<RegisterChange> c = firstNote(0x1168);
    add(c, freqChange(11, 0, 0x138A));
    EXPECT_TRUE(sameTrace(expectedFrames(TraceFrame{}, 16, c), recordFrames(16)));
}

struct SlideCase {
    const char* name;
    uint8_t transpose;  // orderlist entry before pattern 0
    uint8_t from;       // row 0's note
    uint8_t to;         // row 1's note, command 3 with data 0xFF (4 x $FF = $3FC per frame)
    std::vector<uint16_t> freqs;  // frames 11..19; frame 16 is row 2's start
};

// Comparisons and sums are 16-bit unsigned: a step that wraps past 0 or $FFFF is not taken
// for passing the target.
TEST_F(CommandsTest, TonePortamentoArithmetic) {
    const SlideCase cases[] = {
        {"down to the target, which is never passed", 0xF0, 60, 48,
         {0x1ED4, 0x1AD8, 0x16DC, 0x12E0, 0x1168, 0x1168, 0x1168, 0x1168, 0x1168}},
        // D-1 down to a note without pitch (0x60): the sum wraps below 0 and goes on.
        {"down past 0 wraps", 0xFE, 0x00, 0x52,
         {0xFE75, 0xFA79, 0xF67D, 0xF281, 0xEE85, 0xEE85, 0xEA89, 0xE68D, 0xE291}},
        // A-7 up to B-7 ($FFFF): the sum wraps past $FFFF to a value below the target.
        {"up past $FFFF wraps", 0xF2, 0x5B, 0x5D,
         {0xEE2F, 0xF22B, 0xF627, 0xFA23, 0xFE1F, 0xFE1F, 0x021B, 0x0617, 0x0A13}},
    };
    for (const SlideCase& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        setOrderlist(0, 0, {k.transpose, 0x00}, 0);
        setRow(0, 0, k.from, 1);
        setRow(0, 1, k.to, 0, 3, 0xFF);
        setRow(0, 2, kNoteRest, 0, 3, 0xFF);
        startPlay(kRequestPlayFromStart, 0, 0);
        playFrames(11);  // start frame to frame 10, row 1's start: no slide yet
        EXPECT_EQ(voiceFreq(0), frequencyTable[(k.from + k.transpose + 0x10) & 0x7F]);
        std::vector<uint16_t> freqs;
        for (int f = 11; f < 20; ++f) {
            playFrames(1);
            freqs.push_back(voiceFreq(0));
        }
        EXPECT_EQ(freqs, k.freqs);
        EXPECT_EQ(channelStates[0].note, (k.to + k.transpose + 0x10) & 0x7F);
    }
}

struct VibratoCase {
    const char* name;
    uint8_t note;
    uint8_t data;
};

// The vibrato's swing as described for the musician: starting upwards from a cleared counter,
// (X + 2) / 2 frames up, then X + 2 frames down, X + 2 up and so on, by Y x 16 per frame,
// 16-bit wrapping.
std::vector<uint16_t> describedVibrato(uint16_t freq, uint8_t data, int frames) {
    const int x = data >> 4;
    const uint16_t amount = static_cast<uint16_t>((data & 0x0F) * 16);
    std::vector<uint16_t> freqs;
    int left = (x + 2) / 2;
    bool up = true;
    for (int f = 0; f < frames; ++f) {
        if (left == 0) {
            up = !up;
            left = x + 2;
        }
        --left;
        freq = static_cast<uint16_t>(up ? freq + amount : freq - amount);
        freqs.push_back(freq);
    }
    return freqs;
}

TEST_F(CommandsTest, VibratoSwing) {
    const VibratoCase cases[] = {
        {"X 0", 48, 0x01}, {"X 2", 48, 0x23}, {"odd X 5", 48, 0x52},
        {"X 15 (the counter goes past $80)", 48, 0xF4}, {"wraps below 0 on C-0", 0, 0x2F},
    };
    for (const VibratoCase& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        // Rows of 127 frames keep row starts out of the way; play from the start positions
        // keeps that tempo.
        for (ChannelState& ch : channelStates) ch.tempo = 0x7E;
        setRow(0, 0, k.note, 1, 4, k.data);
        startPlay(kRequestPlayFromPositions, 0, 0);
        playFrames(6);  // start frame to frame 5: the wavetable has set the pitch and stopped
        ASSERT_EQ(voiceFreq(0), frequencyTable[k.note]);
        std::vector<uint16_t> freqs;
        for (int f = 0; f < 60; ++f) {
            playFrames(1);
            freqs.push_back(voiceFreq(0));
        }
        EXPECT_EQ(freqs, describedVibrato(frequencyTable[k.note], k.data, 60));
    }
}

struct EffectCase {
    const char* name;
    uint8_t note;
    int command;
    uint8_t data;
    std::vector<uint16_t> freqs;  // frames 6..13; frame 10 is row 1's start
};

TEST_F(CommandsTest, RunningEffects) {
    const EffectCase cases[] = {
        {"portamento up", kC4, 1, 0x10, {0x11A8, 0x11E8, 0x1228, 0x1268, 0x1268, 0x12A8, 0x12E8, 0x1328}},
        {"portamento down", kC4, 2, 0x10, {0x1128, 0x10E8, 0x10A8, 0x1068, 0x1068, 0x1028, 0x0FE8, 0x0FA8}},
        {"portamento wraps at 16 bits", 0, 2, 0x50, {0xFFD7, 0xFE97, 0xFD57, 0xFC17, 0xFC17, 0xFAD7, 0xF997, 0xF857}},
        // Offsets 3, 7, 0, one frame each; the row start of row 1 runs it too.
        {"arpeggio", kC4, 0, 0x37, {0x14B3, 0x1A15, 0x1168, 0x14B3, 0x1A15, 0x1168, 0x14B3, 0x1A15}},
        // X of 8 or more: two frames each, offset X - 8.
        {"slow arpeggio", kC4, 0, 0xC7, {0x15EE, 0x15EE, 0x1A15, 0x1A15, 0x1168, 0x1168, 0x15EE, 0x15EE}},
        {"arpeggio 00 does nothing", kC4, 0, 0x00, {0x1168, 0x1168, 0x1168, 0x1168, 0x1168, 0x1168, 0x1168, 0x1168}},
        // Two frames up, then X + 2 = 4 frames down, 4 up; no step in row 1's start.
        {"vibrato", kC4, 4, 0x21, {0x1178, 0x1188, 0x1178, 0x1168, 0x1168, 0x1158, 0x1148, 0x1158}},
        {"set filter has no running effect", kC4, 5, 0x00, {0x1168, 0x1168, 0x1168, 0x1168, 0x1168, 0x1168, 0x1168, 0x1168}},
    };
    for (const EffectCase& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        setRow(0, 0, k.note, 1, k.command, k.data);
        setRow(0, 1, kNoteRest, 0, k.command, k.data);
        startPlay(kRequestPlayFromStart, 0, 0);
        playFrames(6);  // start frame to frame 5: the wavetable has set the note's pitch
        EXPECT_EQ(voiceFreq(0), frequencyTable[k.note]);
        std::vector<uint16_t> freqs;
        for (int f = 6; f < 14; ++f) {
            playFrames(1);
            freqs.push_back(voiceFreq(0));
        }
        EXPECT_EQ(freqs, k.freqs);
    }
}

TEST_F(CommandsTest, KeyOffTurnsTheGateOffHardRestartTicksBeforeItsRow) {
    for (int ticks : {1, 2, 4}) {
        SCOPED_TRACE(ticks);
        SetUp();
        settings.hardRestartTicks = ticks;
        setRow(0, 0, kC4, 1);
        setRow(0, 1, kNoteKeyOff);
        startPlay(kRequestPlayFromStart, 0, 0);
        // Row 0 starts ticks + 2 frames after the start frame, row 1 six frames later; the
        // key off is fetched `ticks` frames before that: in frame 8 in every case.
        const int rowOneStart = ticks + 8;
        for (int f = 0; f <= rowOneStart + 2; ++f) {  // frame 0 is the start frame
            playFrames(1);
            if (f >= ticks + 2) {
                const int expected = f == ticks + 2 ? 0x09 : f < 8 ? 0x21 : 0x20;
                EXPECT_EQ(voiceReg(0, kRegControl), expected) << "frame " << f;
            }
            if (f >= ticks + 2) {
                // A key off only clears the gate: no hard-restart envelope.
                EXPECT_EQ(voiceReg(0, kRegAttackDecay), 0x12) << "frame " << f;
                EXPECT_EQ(voiceReg(0, kRegSustainRelease), 0x34) << "frame " << f;
            }
        }
        EXPECT_EQ(channelStates[0].gateMask, kGateOff);
    }
}

struct HardRestartCase {
    const char* name;
    uint8_t pulse;
    int adsr;
    uint8_t fetchAttackDecay;  // in the frame of row 1's fetch
    uint8_t fetchSustainRelease;
};

TEST_F(CommandsTest, HardRestartOnAndOff) {
    const HardRestartCase cases[] = {
        {"on, default envelope", 0x00, 0x0F00, 0x0F, 0x00},
        {"on, envelope from the settings", 0x00, 0x1A2B, 0x1A, 0x2B},
        {"off by bit 0 of the pulse byte", 0x01, 0x0F00, 0x12, 0x34},
    };
    for (const HardRestartCase& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        settings.hardRestartAdsr = k.adsr;
        setInstrument(1, 0x12, 0x34, k.pulse);
        setRow(0, 0, kC4, 1);
        setRow(0, 1, kD4);
        startPlay(kRequestPlayFromStart, 0, 0);
        std::vector<RegisterChange> c = startChanges();
        // Row 0 is fetched while instrument 0 (hard restart on) is current.
        add(c, {voiceChange(2, 0, kRegAttackDecay, k.adsr >> 8),
                voiceChange(2, 0, kRegSustainRelease, k.adsr & 0xFF),
                voiceChange(4, 0, kRegAttackDecay, 0x12), voiceChange(4, 0, kRegSustainRelease, 0x34),
                voiceChange(4, 0, kRegControl, 0x09), voiceChange(5, 0, kRegControl, 0x21),
                voiceChange(8, 0, kRegControl, 0x20),
                voiceChange(8, 0, kRegAttackDecay, k.fetchAttackDecay),
                voiceChange(8, 0, kRegSustainRelease, k.fetchSustainRelease),
                voiceChange(10, 0, kRegAttackDecay, 0x12), voiceChange(10, 0, kRegSustainRelease, 0x34),
                voiceChange(10, 0, kRegControl, 0x09), voiceChange(11, 0, kRegControl, 0x21)});
        add(c, freqChange(5, 0, 0x1168));
        add(c, freqChange(11, 0, 0x138A));
        EXPECT_TRUE(sameTrace(expectedFrames(TraceFrame{}, 14, c), recordFrames(14)));
    }
}

TEST_F(CommandsTest, SetSustainRelease) {
    setInstrument(1, 0x12, 0x34, 0x01);  // no hard restart, so only command 6 writes SR
    setRow(0, 0, kC4, 1);
    setRow(0, 1, kD4, 0, 6, 0x56);       // with a note: the note start uses $56
    setRow(0, 2, kNoteRest, 0, 6, 0x78);  // without: the register gets $78 at the row start
    startPlay(kRequestPlayFromStart, 0, 0);
    std::vector<RegisterChange> c = startChanges();
    add(c, {voiceChange(2, 0, kRegAttackDecay, 0x0F), voiceChange(2, 0, kRegSustainRelease, 0x00),
            voiceChange(4, 0, kRegAttackDecay, 0x12), voiceChange(4, 0, kRegSustainRelease, 0x34),
            voiceChange(4, 0, kRegControl, 0x09), voiceChange(5, 0, kRegControl, 0x21),
            voiceChange(8, 0, kRegControl, 0x20), voiceChange(10, 0, kRegSustainRelease, 0x56),
            voiceChange(10, 0, kRegControl, 0x09), voiceChange(11, 0, kRegControl, 0x21),
            voiceChange(16, 0, kRegSustainRelease, 0x78)});
    add(c, freqChange(5, 0, 0x1168));
    add(c, freqChange(11, 0, 0x138A));
    EXPECT_TRUE(sameTrace(expectedFrames(TraceFrame{}, 18, c), recordFrames(18)));
}

TEST_F(CommandsTest, SetFilterAppliesAStepToTheChannelsChip) {
    setFilterStep(3, 0x91, 0x2F, 0x40, 0x00);
    setRow(3, 0, kNoteRest, 0, 5, 0x43);  // channel 4, step 0x43 AND 0x3F = 3
    startPlay(kRequestPlayFromStart, 0, 0);
    std::vector<RegisterChange> c = startChanges();
    // Row 0 starts in frame 4; the step reaches the second chip's registers in frame 5.
    add(c, {{5, 1, kRegCutoff, 0x40}, {5, 1, kRegResonanceRouting, 0x91}, {5, 1, kRegFilterModeVolume, 0x2F}});
    EXPECT_TRUE(sameTrace(expectedFrames(TraceFrame{}, 8, c), recordFrames(8)));
}

// Data $40 names step 0: applied like any step, but its next byte (here 5, also the second
// funktempo length) is never followed, so the running modulation ends there.
TEST_F(CommandsTest, SetFilterStepZeroStopsTheProgram) {
    setFilterStep(0, 0x80, 0x0F, 0x00, 0x05);
    setFilterStep(2, 0x00, 0x7F, 0x01, 0x00);  // +1 for 127 frames
    setFilterStep(5, 0x8F, 0x4F, 0x77, 0x00);
    setInstrument(1, 0x12, 0x34, 0x00, 0, 0, 0, 2);
    setRow(0, 0, kC4, 1);
    setRow(0, 1, kNoteRest, 0, 5, 0x40);
    startPlay(kRequestPlayFromStart, 0, 0);
    std::vector<RegisterChange> c = firstNote(0x1168);
    // The note start in frame 4 applies step 2; frames 5 to 10 add 1 each (frame 10's program
    // runs before row 1's start applies step 0), then the cutoff stands.
    for (int f = 5; f <= 10; ++f) c.push_back({f, 0, kRegCutoff, f - 4});
    EXPECT_TRUE(sameTrace(expectedFrames(TraceFrame{}, 16, c), recordFrames(16)));
    EXPECT_EQ(filterPrograms[0].nextStep, 0);
    EXPECT_EQ(filterPrograms[0].modTime, 0);
}

TEST_F(CommandsTest, VolumeMaskCommand) {
    struct Case {
        uint8_t mask;
        uint8_t typeVolume;
        uint8_t expected;
    };
    const Case cases[] = {
        {0xFF, 0x1F, 0x1F}, {0xF7, 0x0F, 0x07}, {0xF7, 0x08, 0x00}, {0xF0, 0x1F, 0x10}, {0xF0, 0x0F, 0x00},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mask);
        SetUp();
        setFilterStep(0, 0x80, k.typeVolume, 0x00, 0x00);
        setRow(0, 0, kNoteRest, 0, 7, k.mask);
        startPlay(kRequestPlayFromStart, 0, 0);
        playFrames(5);  // row 0 starts in frame 4
        EXPECT_EQ(sidImages[0].reg[kRegFilterModeVolume], k.typeVolume);
        playFrames(1);
        EXPECT_EQ(volumeMask, k.mask);
        EXPECT_EQ(sidImages[0].reg[kRegFilterModeVolume], k.expected);
        EXPECT_EQ(sidImages[1].reg[kRegFilterModeVolume], k.expected);
        // Play starts and stops keep the mask.
        stopPlay();
        playFrames(2);
        startPlay(kRequestPlayFromStart, 0, 0);
        playFrames(2);
        EXPECT_EQ(sidImages[1].reg[kRegFilterModeVolume], k.expected);
        // A song clear resets it.
        {
            PlayerGuard guard;
            clearSong(false, false, false, false, false);
        }
        playFrames(2);
        EXPECT_EQ(sidImages[1].reg[kRegFilterModeVolume], k.typeVolume);
    }
}

}  // namespace
