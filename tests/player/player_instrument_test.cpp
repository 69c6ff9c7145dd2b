// SPDX-License-Identifier: GPL-2.0-or-later
// Note start, wavetables, pulse modulation, the two filter programs and mute.
#include <utility>
#include <vector>

#include "player_test_support.h"

namespace {

constexpr uint8_t kC0 = 0;
constexpr uint8_t kC4 = 48;

class InstrumentTest : public ::testing::Test {
protected:
    void SetUp() override { resetPlayerWorld(); }
};

struct Sound {
    int control;
    int freq;
    bool operator==(const Sound&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sound& s) {
    char text[32];
    std::snprintf(text, sizeof text, "{%02X, %04X}", s.control, s.freq);
    return out << text;
}

// A test note on channel 1 while stopped starts in the third frame after the call (two
// hard-restart frames first); returns control and frequency from that frame on.
std::vector<Sound> testNoteSounds(uint8_t note, int frames) {
    playTestNote(note, 0, 1);
    playFrames(2);
    std::vector<Sound> sounds;
    for (int f = 0; f < frames; ++f) {
        playFrames(1);
        sounds.push_back({voiceReg(0, kRegControl), voiceFreq(0)});
    }
    return sounds;
}

struct WaveCase {
    const char* name;
    std::vector<WavePair> pairs;
    uint8_t note;
    std::vector<Sound> sounds;  // from the note start frame
    int wavePosAfter;
    uint8_t counterBefore = 0;  // effectCounter when the note starts; a note start keeps it
};

TEST_F(InstrumentTest, Wavetables) {
    const WaveCase cases[] = {
        {"the cleared instrument is silent: test bit kept, pitch set",
         {{0x00, 0x00}, {0xFF, 0x00}}, kC4, {{0x09, 0}, {0x09, 0x1168}, {0x09, 0x1168}}, 0},
        {"pulse for one frame, then sawtooth an octave up",
         {{0x41, 0x00}, {0x21, 0x0C}, {0xFF, 0x00}}, kC4,
         {{0x09, 0}, {0x41, 0x1168}, {0x21, 0x22D0}, {0x21, 0x22D0}}, 0},
        {"absolute C-0 held by jumping back to pair 1",
         {{0x41, 0x80}, {0xFF, 0x01}}, kC4, {{0x09, 0}, {0x41, 0x0117}, {0x41, 0x0117}, {0x41, 0x0117}}, 1},
        {"a delay of 2 waits two frames and applies its note in the third",
         {{0x41, 0x00}, {0x02, 0x0C}, {0xFF, 0x00}}, kC4,
         {{0x09, 0}, {0x41, 0x1168}, {0x41, 0x1168}, {0x41, 0x1168}, {0x41, 0x22D0}, {0x41, 0x22D0}}, 0},
        {"a first pair that is a delay keeps the note start's control",
         {{0x02, 0x0C}, {0xFF, 0x00}}, kC4, {{0x09, 0}, {0x09, 0}, {0x09, 0}, {0x09, 0x22D0}}, 0},
        {"relative 7F on C-0 is note 7F without pitch",
         {{0x21, 0x00}, {0x21, 0x7F}, {0xFF, 0x00}}, kC0, {{0x09, 0}, {0x21, 0x0117}, {0x21, 0x0000}}, 0},
        // G#-6 (0x50) + 0x3C = 0x8C, and 0x8C AND 0x7F = 0x0C is C-1.
        {"a relative sum past 7F keeps its low seven bits",
         {{0x21, 0x3C}, {0xFF, 0x00}}, 0x50, {{0x09, 0}, {0x21, 0x022D}, {0x21, 0x022D}}, 0},
        {"absolute DF is B-7, absolute FF is note 7F without pitch",
         {{0x21, 0xDF}, {0x41, 0xFF}, {0xFF, 0x00}}, kC4, {{0x09, 0}, {0x21, 0xFFFF}, {0x41, 0x0000}}, 0},
        {"a delay of 7 entered with the counter at 5 applies its note in the third frame",
         {{0x07, 0x0C}, {0xFF, 0x00}}, kC4, {{0x09, 0}, {0x09, 0}, {0x09, 0}, {0x09, 0x22D0}, {0x09, 0x22D0}}, 0, 5},
        {"a delay equal to the kept counter applies at once",
         {{0x03, 0x0C}, {0x21, 0x00}, {0xFF, 0x00}}, kC4, {{0x09, 0}, {0x09, 0x22D0}, {0x21, 0x1168}}, 0, 3},
        {"a jump to pair 2 loops pairs 2 and 3",
         {{0x41, 0x00}, {0x21, 0x0C}, {0x11, 0x18}, {0xFF, 0x02}}, kC4,
         {{0x09, 0}, {0x41, 0x1168}, {0x21, 0x22D0}, {0x11, 0x45A1}, {0x21, 0x22D0}, {0x11, 0x45A1}}, 3},
        // Left to us: an end mark is never played, and targets past pair 126 stop the table.
        {"a first pair that is an end mark stops at once",
         {{0xFF, 0x00}}, kC4, {{0x09, 0}, {0x09, 0}, {0x09, 0}}, 0},
        {"a first end mark with a jump target stops as well",
         {{0xFF, 0x01}, {0x21, 0x00}}, kC4, {{0x09, 0}, {0x09, 0}, {0x09, 0}}, 0},
        {"a jump onto an end mark stops there",
         {{0x41, 0x00}, {0xFF, 0x02}}, kC4, {{0x09, 0}, {0x41, 0x1168}, {0x41, 0x1168}, {0x41, 0x1168}}, 0},
        {"jump target 127 stops", {{0x41, 0x00}, {0xFF, 0x7F}}, kC4, {{0x09, 0}, {0x41, 0x1168}, {0x41, 0x1168}}, 0},
        {"jump target 80 stops", {{0x41, 0x00}, {0xFF, 0x80}}, kC4, {{0x09, 0}, {0x41, 0x1168}, {0x41, 0x1168}}, 0},
        {"jump target FF stops", {{0x41, 0x00}, {0xFF, 0xFF}}, kC4, {{0x09, 0}, {0x41, 0x1168}, {0x41, 0x1168}}, 0},
        // Pair 126 is set below; pair 127 is a zero delay whose look-ahead ends the table.
        {"jump target 126 plays pairs 126 and 127",
         {{0x41, 0x00}, {0xFF, 0x7E}}, kC4, {{0x09, 0}, {0x41, 0x1168}, {0x11, 0x22D0}, {0x11, 0x1168}}, 0},
    };
    for (const WaveCase& k : cases) {
        SCOPED_TRACE(k.name);
        resetPlayerWorld();
        setInstrument(1, 0x12, 0x34, 0x01);
        setWavetable(1, {});
        for (size_t i = 0; i < k.pairs.size(); ++i) song.wavetables[1].pairs[i] = k.pairs[i];
        if (k.pairs.size() == 2 && k.pairs[1].note == 0x7E) song.wavetables[1].pairs[125] = WavePair{0x11, 0x0C};
        channelStates[0].effectCounter = k.counterBefore;
        EXPECT_EQ(testNoteSounds(k.note, static_cast<int>(k.sounds.size())), k.sounds);
        EXPECT_EQ(channelStates[0].wavePos, k.wavePosAfter);
    }
}

TEST_F(InstrumentTest, TheTableEndsAfterPair127) {
    // No end mark anywhere: pair 127 plays and its look-ahead finds the end of the table.
    setInstrument(1, 0x12, 0x34, 0x01);
    for (WavePair& p : song.wavetables[1].pairs) p = WavePair{0x21, 0x00};
    song.wavetables[1].pairs[126] = WavePair{0x41, 0x0C};
    // The next instrument's table right behind it must not be taken for more pairs.
    song.wavetables[2].pairs[0] = WavePair{0x11, 0x18};
    const std::vector<Sound> sounds = testNoteSounds(kC4, 130);
    for (int f = 1; f < 127; ++f) EXPECT_EQ(sounds[f], (Sound{0x21, 0x1168})) << "frame " << f;
    EXPECT_EQ(sounds[127], (Sound{0x41, 0x22D0}));
    EXPECT_EQ(sounds[128], (Sound{0x41, 0x22D0}));
    EXPECT_EQ(channelStates[0].wavePos, 0);
}

TEST_F(InstrumentTest, JumpContinuesInTheChannelsCurrentInstrument) {
    // Instrument 1 loops pair 1 with pulse; instrument 2's table has sawtooth an octave up.
    struct Case {
        const char* name;
        uint8_t secondTarget;  // note byte of instrument 2's pair 2, read as the jump target
        Sound afterChange;
        int wavePos;
    };
    const Case cases[] = {
        {"target from instrument 2's table", 0x01, {0x21, 0x22D0}, 1},
        {"a target of 0 there stops the table", 0x00, {0x41, 0x1168}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetPlayerWorld();
        setInstrument(1, 0x12, 0x34, 0x01);
        setInstrument(2, 0x56, 0x78, 0x01);
        setWavetable(1, {{0x41, 0x00}, {0xFF, 0x01}});
        setWavetable(2, {{0x21, 0x0C}, {0xFF, k.secondTarget}});
        setRow(0, 0, kC4, 1);
        setRow(0, 1, kNoteRest, 2);  // instrument change without a note
        startPlay(kRequestPlayFromStart, 0, 0);
        playFrames(11);  // row 1 starts in frame 10
        EXPECT_EQ(channelStates[0].instrument, 2);
        // Frame 10 still stepped instrument 1's pair 1, then jumped into instrument 2.
        EXPECT_EQ((Sound{voiceReg(0, kRegControl), voiceFreq(0)}), (Sound{0x41, 0x1168}));
        EXPECT_EQ(channelStates[0].waveInstrument, 2);
        playFrames(2);
        EXPECT_EQ((Sound{voiceReg(0, kRegControl), voiceFreq(0)}), k.afterChange);
        EXPECT_EQ(channelStates[0].wavePos, k.wavePos);
        // No note started: the envelope is instrument 1's.
        EXPECT_EQ(voiceReg(0, kRegAttackDecay), 0x12);
    }
}

struct PulseCase {
    const char* name;
    uint8_t pulse;
    uint8_t speed;
    uint8_t low;
    uint8_t high;
    std::vector<std::pair<int, int>> widths;  // frame after the call, 12-bit width
    bool hardRestart;                         // bit 0 of the pulse byte clear
};

TEST_F(InstrumentTest, PulseModulation) {
    const PulseCase cases[] = {
        // Before the note start (frames 1 and 2) the width of 0 moves with instrument 1's speed.
        {"rises to the high limit, falls below the low limit, rises again",
         0x21, 0x20, 0x40, 0x80,
         {{1, 0x020}, {2, 0x040}, {3, 0x202}, {4, 0x222}, {50, 0x7E2}, {51, 0x802}, {52, 0x7E2},
          {83, 0x402}, {84, 0x3E2}, {85, 0x402}, {86, 0x422}},
         false},
        // After one step up with both limits 0, the width only falls, wrapping at 12 bits.
        {"both limits 0", 0x80, 0x10, 0x00, 0x00,
         {{3, 0x808}, {4, 0x818}, {5, 0x808}, {6, 0x7F8}, {133, 0x008}, {134, 0xFF8}, {135, 0xFE8}},
         true},
        {"width past the 12 bits wraps", 0xFE, 0x40, 0x00, 0xFF, {{3, 0xFEF}, {4, 0x02F}, {5, 0x06F}}, true},
    };
    for (const PulseCase& k : cases) {
        SCOPED_TRACE(k.name);
        resetPlayerWorld();
        setInstrument(1, 0x12, 0x34, k.pulse, k.speed, k.low, k.high);
        playTestNote(kC4, 0, 1);
        // The call writes the hard-restart envelope only when bit 0 is clear.
        EXPECT_EQ(voiceReg(0, kRegAttackDecay), k.hardRestart ? 0x0F : 0x00);
        int frame = 0;
        for (const auto& [at, width] : k.widths) {
            playFrames(at - frame);
            frame = at;
            EXPECT_EQ(channelStates[0].pulseWidth, width) << "frame " << at;
            EXPECT_EQ(voicePulse(0), width & 0xFFE) << "frame " << at;
        }
    }
}

TEST_F(InstrumentTest, PulseRegisterDropsBitZero) {
    setInstrument(1, 0x12, 0x34, 0x80, 0x01, 0x00, 0xFF);
    playTestNote(kC4, 0, 1);
    playFrames(4);  // note start in frame 3 gives 0x808, frame 4 0x809
    EXPECT_EQ(channelStates[0].pulseWidth, 0x809);
    EXPECT_EQ(voiceReg(0, kRegPulseLow), 0x08);
    EXPECT_EQ(voiceReg(0, kRegPulseHigh), 0x08);
}

// Only bits 1 to 7 of the pulse byte give a start width: with them all clear the width and
// the direction run on from the previous note, whatever bit 0 (hard restart) says.
TEST_F(InstrumentTest, PulseByteWithoutWidthBitsKeepsWidthAndDirection) {
    for (uint8_t pulse : {0x00, 0x01}) {
        SCOPED_TRACE(pulse);
        resetPlayerWorld();
        setInstrument(1, 0x12, 0x34, 0x80, 0x10, 0x00, 0x80);
        setInstrument(2, 0x12, 0x34, pulse, 0x01, 0x00, 0x80);
        playTestNote(kC4, 0, 1);
        playFrames(4);  // 0x808, then 0x818 and the direction turns down
        EXPECT_EQ(channelStates[0].pulseDir, 1);
        playTestNote(kC4, 0, 2);
        playFrames(3);  // two frames with instrument 2's speed, then its note start
        EXPECT_EQ(channelStates[0].pulseWidth, 0x816);
        EXPECT_EQ(channelStates[0].pulseDir, 1);
        EXPECT_EQ(voiceReg(0, kRegControl), 0x09);
        playFrames(1);
        EXPECT_EQ(channelStates[0].pulseWidth, 0x815);
    }
}

TEST_F(InstrumentTest, PulseStandsStillInFetchStepAndNoteStartFrames) {
    setInstrument(1, 0x12, 0x34, 0x80, 0x10, 0x00, 0xFF);
    channelStates[0].instrument = 1;
    setPatternLength(0, 2);
    setRow(0, 0, kC4, 1);
    startPlay(kRequestPlayFromStart, 0, 0);
    // Frame 1 steps the orderlist, 2 fetches row 0, 3 modulates, 4 starts the note, 5 to 7
    // modulate, 8 fetches row 1 (a rest), 9 steps the orderlist, 10 and 11 modulate.
    const int widths[] = {0x000, 0x000, 0x000, 0x010, 0x808, 0x818, 0x828, 0x838,
                          0x838, 0x838, 0x848, 0x858};
    for (int f = 0; f < 12; ++f) {
        playFrames(1);
        EXPECT_EQ(channelStates[0].pulseWidth, widths[f]) << "frame " << f;
    }
}

TEST_F(InstrumentTest, FilterModulationStep) {
    setInstrument(1, 0x12, 0x34, 0x01, 0, 0, 0, 0x41);  // filter field 0x41 AND 0x3F = 1
    setFilterStep(1, 0x81, 0x1F, 0x20, 0x02);
    setFilterStep(2, 0x00, 0x05, 0x10, 0x00);
    playTestNote(kC4, 0, 1);
    // Frames 1 and 2 write step 0 (applied by the stop); frame 3 starts the note and applies
    // step 1, which reaches the registers in frame 4 together with step 2; then five frames
    // of +$10.
    std::vector<RegisterChange> c = {
        {1, 0, kRegResonanceRouting, 0x80}, {1, 0, kRegFilterModeVolume, 0x0F},
        {1, 1, kRegResonanceRouting, 0x80}, {1, 1, kRegFilterModeVolume, 0x0F},
        voiceChange(3, 0, kRegAttackDecay, 0x12), voiceChange(3, 0, kRegSustainRelease, 0x34),
        voiceChange(3, 0, kRegControl, 0x09), voiceChange(4, 0, kRegFreqLow, 0x68),
        voiceChange(4, 0, kRegFreqHigh, 0x11),
        {4, 0, kRegCutoff, 0x20}, {4, 0, kRegResonanceRouting, 0x81}, {4, 0, kRegFilterModeVolume, 0x1F},
        {5, 0, kRegCutoff, 0x30}, {6, 0, kRegCutoff, 0x40}, {7, 0, kRegCutoff, 0x50},
        {8, 0, kRegCutoff, 0x60}, {9, 0, kRegCutoff, 0x70},
    };
    std::vector<TraceFrame> actual = recordFrames(13);
    actual.insert(actual.begin(), TraceFrame{});  // index = frame after the call
    std::vector<TraceFrame> expected = expectedFrames(TraceFrame{}, 14, c);
    EXPECT_TRUE(sameTrace(expected, actual));
    EXPECT_EQ(filterPrograms[0].modTime, 0);
    EXPECT_EQ(filterPrograms[0].nextStep, 0);
}

// Next fields are taken AND 0x3F, so 0x42 leads to step 2 and 0x40 to step 0, whose own next
// field is never followed; the cutoff sum wraps at 8 bits.
TEST_F(InstrumentTest, NextStepsAreMaskedAndTheCutoffWraps) {
    setInstrument(1, 0x12, 0x34, 0x01, 0, 0, 0, 1);
    setFilterStep(1, 0x81, 0x1F, 0x20, 0x42);
    setFilterStep(2, 0x00, 0x03, 0xF0, 0x40);  // three frames of -$10
    setFilterStep(0, 0x84, 0x2E, 0x00, 0x07);  // cutoff kept
    setFilterStep(7, 0x8F, 0x4F, 0x77, 0x00);
    playTestNote(kC4, 0, 1);
    // Frame 1 writes the cleared step 0 the stop applied; frame 3 starts the note and applies
    // step 1, frame 4 goes on to step 2, frames 5 to 7 modulate, frame 8 applies step 0.
    std::vector<RegisterChange> c = {
        {1, 0, kRegResonanceRouting, 0x80}, {1, 0, kRegFilterModeVolume, 0x0F},
        {1, 1, kRegResonanceRouting, 0x80}, {1, 1, kRegFilterModeVolume, 0x0F},
        voiceChange(3, 0, kRegAttackDecay, 0x12), voiceChange(3, 0, kRegSustainRelease, 0x34),
        voiceChange(3, 0, kRegControl, 0x09),
        {4, 0, kRegCutoff, 0x20}, {4, 0, kRegResonanceRouting, 0x81}, {4, 0, kRegFilterModeVolume, 0x1F},
        {5, 0, kRegCutoff, 0x10}, {6, 0, kRegCutoff, 0x00}, {7, 0, kRegCutoff, 0xF0},
        {8, 0, kRegResonanceRouting, 0x84}, {8, 0, kRegFilterModeVolume, 0x2E},
    };
    for (const RegisterChange& f : freqChange(4, 0, 0x1168)) c.push_back(f);
    std::vector<TraceFrame> actual = recordFrames(14);
    actual.insert(actual.begin(), TraceFrame{});
    EXPECT_TRUE(sameTrace(expectedFrames(TraceFrame{}, 15, c), actual));
    EXPECT_EQ(filterPrograms[0].nextStep, 0);
}

TEST_F(InstrumentTest, TwoIndependentFilterPrograms) {
    setInstrument(1, 0x12, 0x34, 0x01, 0, 0, 0, 1);
    setInstrument(2, 0x56, 0x78, 0x01, 0, 0, 0, 3);
    setFilterStep(1, 0x81, 0x1F, 0x20, 0x02);
    setFilterStep(2, 0x00, 0x02, 0x08, 0x01);  // two frames of +8, then step 1 again
    setFilterStep(3, 0x91, 0x2F, 0x40, 0x00);  // routing 0x01 of the second chip: channel 4
    playTestNote(kC4, 0, 1);
    playTestNote(kC4, 3, 2);
    // Hard restart is off for both: nothing is written at the call.
    std::vector<RegisterChange> c = {
        {1, 0, kRegResonanceRouting, 0x80}, {1, 0, kRegFilterModeVolume, 0x0F},
        {1, 1, kRegResonanceRouting, 0x80}, {1, 1, kRegFilterModeVolume, 0x0F},
    };
    for (int ch : {0, 3}) {
        c.push_back(voiceChange(3, ch, kRegAttackDecay, ch == 0 ? 0x12 : 0x56));
        c.push_back(voiceChange(3, ch, kRegSustainRelease, ch == 0 ? 0x34 : 0x78));
        c.push_back(voiceChange(3, ch, kRegControl, 0x09));
        for (const RegisterChange& f : freqChange(4, ch, 0x1168)) c.push_back(f);
    }
    // First chip: step 1 and then step 2 in frame 4, +8 in frames 5 and 6, step 1 again in
    // frame 7 (cutoff $20), step 2 in frame 8, +8 in frames 9 and 10.
    c.insert(c.end(), {{4, 0, kRegCutoff, 0x20}, {4, 0, kRegResonanceRouting, 0x81},
                       {4, 0, kRegFilterModeVolume, 0x1F}, {5, 0, kRegCutoff, 0x28},
                       {6, 0, kRegCutoff, 0x30}, {7, 0, kRegCutoff, 0x20}, {9, 0, kRegCutoff, 0x28},
                       {10, 0, kRegCutoff, 0x30}});
    // Second chip: step 3 alone, from frame 4 on.
    c.insert(c.end(), {{4, 1, kRegCutoff, 0x40}, {4, 1, kRegResonanceRouting, 0x91},
                       {4, 1, kRegFilterModeVolume, 0x2F}});
    std::vector<TraceFrame> actual = recordFrames(10);
    actual.insert(actual.begin(), TraceFrame{});
    EXPECT_TRUE(sameTrace(expectedFrames(TraceFrame{}, 11, c), actual));
}

TEST_F(InstrumentTest, SetStepWithCutoffZeroKeepsTheCutoff) {
    setInstrument(1, 0x12, 0x34, 0x01, 0, 0, 0, 1);
    setFilterStep(1, 0x82, 0x2F, 0x00, 0x00);
    filterPrograms[0].cutoff = 0x55;
    filterPrograms[0].modTime = 0;
    playTestNote(kC4, 0, 1);
    playFrames(4);
    EXPECT_EQ(sidImages[0].reg[kRegCutoff], 0x55);
    EXPECT_EQ(sidImages[0].reg[kRegResonanceRouting], 0x82);
    EXPECT_EQ(sidImages[0].reg[kRegFilterModeVolume], 0x2F);
}

TEST_F(InstrumentTest, StepZeroIsNeverFollowed) {
    setFilterStep(0, 0x80, 0x1F, 0x30, 0x05);
    setFilterStep(5, 0x8F, 0x4F, 0x77, 0x00);
    startPlay(kRequestPlayFromStart, 0, 0);
    playFrames(5);
    EXPECT_EQ(filterPrograms[0].nextStep, 0);
    EXPECT_EQ(sidImages[0].reg[kRegCutoff], 0x30);
    EXPECT_EQ(sidImages[0].reg[kRegResonanceRouting], 0x80);
    EXPECT_EQ(sidImages[1].reg[kRegFilterModeVolume], 0x1F);
}

TEST_F(InstrumentTest, MutedChannelTrace) {
    setInstrument(1, 0x12, 0x34, 0x80, 0x10, 0x00, 0xFF);
    setWavetable(1, {{0x21, 0x00}, {0xFF, 0x00}});
    setRow(0, 0, kC4, 1);
    setRow(0, 1, kC4 + 2);
    startPlay(kRequestPlayFromStart, 0, 0);
    std::vector<TraceFrame> actual = recordFrames(7);  // frames 0 to 6
    toggleMute(0);
    std::vector<TraceFrame> more = recordFrames(5);  // frames 7 to 11, muted
    actual.insert(actual.end(), more.begin(), more.end());
    toggleMute(0);
    more = recordFrames(5);  // frames 12 to 16
    actual.insert(actual.end(), more.begin(), more.end());

    std::vector<RegisterChange> c = {
        {1, 0, kRegResonanceRouting, 0x80}, {1, 0, kRegFilterModeVolume, 0x0F},
        {1, 1, kRegResonanceRouting, 0x80}, {1, 1, kRegFilterModeVolume, 0x0F},
        voiceChange(2, 0, kRegAttackDecay, 0x0F), voiceChange(2, 0, kRegSustainRelease, 0x00),
        voiceChange(4, 0, kRegAttackDecay, 0x12), voiceChange(4, 0, kRegSustainRelease, 0x34),
        voiceChange(4, 0, kRegControl, 0x09), voiceChange(4, 0, kRegPulseLow, 0x08),
        voiceChange(4, 0, kRegPulseHigh, 0x08), voiceChange(5, 0, kRegControl, 0x21),
        voiceChange(5, 0, kRegPulseLow, 0x18), voiceChange(6, 0, kRegPulseLow, 0x28),
        // Muted from frame 7: control 08 only; frequency and pulse stay as in frame 6.
        voiceChange(7, 0, kRegControl, 0x08),
        // The hard restart of row 1's fetch and its note start still write the envelope.
        voiceChange(8, 0, kRegAttackDecay, 0x0F), voiceChange(8, 0, kRegSustainRelease, 0x00),
        voiceChange(10, 0, kRegAttackDecay, 0x12), voiceChange(10, 0, kRegSustainRelease, 0x34),
        // Unmuted in frame 12: the waveform stays 08, pitch and pulse are written again.
        voiceChange(12, 0, kRegPulseLow, 0x28), voiceChange(13, 0, kRegPulseLow, 0x38),
        voiceChange(14, 0, kRegPulseLow, 0x38),  // fetch of row 2: no modulation
        voiceChange(15, 0, kRegPulseLow, 0x48), voiceChange(16, 0, kRegPulseLow, 0x58),
    };
    for (const RegisterChange& f : freqChange(5, 0, 0x1168)) c.push_back(f);
    for (const RegisterChange& f : freqChange(12, 0, 0x138A)) c.push_back(f);
    EXPECT_TRUE(sameTrace(expectedFrames(TraceFrame{}, 17, c), actual));
    EXPECT_EQ(channelStates[0].waveform, 0x08);
    EXPECT_EQ(playerState, kPlayerPlaying);
}

}  // namespace
