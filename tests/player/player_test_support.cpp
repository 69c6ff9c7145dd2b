// SPDX-License-Identifier: GPL-2.0-or-later
#include "player_test_support.h"

#include <cstdio>
#include <cstring>

namespace {

// Puts the global player and song into a known state, writes small songs straight into the song's
// tables, steps the player and compares the SID register images it leaves. Recorded frames are
// copies of those images taken after each playFrame; the expected side grows from one start image
// by applying register changes, so both count frames from 0 and line up index by index. The
// comparison stops at the first difference and puts it into words. The builders and readers share
// the player's globals, so a reset must come before building, or state from an earlier test leaks
// in.
const char* const kVoiceRegisterNames[kVoiceRegisterStride] = {
    "frequency low", "frequency high", "pulse low", "pulse high",
    "control",       "attack/decay",   "sustain/release",
};

// The voice blocks come first in the chip, so division gives the voice and the remainder the
// register in its block: 11 is $0B, 11 / 7 + 1 = 2 and 11 % 7 = 4, "voice 2 control". Registers
// past the voices index the four shared names from kRegCutoffLow.
std::string registerName(int reg) {
    char text[64];
    if (reg < kVoicesPerChip * kVoiceRegisterStride) {
        std::snprintf(text, sizeof text, "$%02X (voice %d %s)", reg, reg / kVoiceRegisterStride + 1,
                      kVoiceRegisterNames[reg % kVoiceRegisterStride]);
    } else {
        static const char* const names[] = {"cutoff low", "cutoff", "resonance/routing", "mode/volume"};
        std::snprintf(text, sizeof text, "$%02X (%s)", reg, names[reg - kRegCutoffLow]);
    }
    return text;
}

}  // namespace

void resetPlayerWorld() {
    PlayerGuard guard;
    settings = Settings{};
    // Removing first leaves exactly one listener however often the reset runs. Both lines must
    // precede clearSong, which reaches the player through that listener.
    removeClearListeners();
    addClearListener(playerClearListener);
    defaultPatternLength = kStartPatternLength;
    clearChannelStates();
    std::memset(filterPrograms, 0, sizeof filterPrograms);
    std::memset(sidImages, 0, sizeof sidImages);
    for (int& position : startPosition) position = 0;
    followPlay = 0;
    requestedSubtune = 0;
    timeFrames = timeSeconds = timeMinutes = 0;
    clearSong(kClearAll);
    // As at program start: the clear's stop request is handled by the first frame, which
    // resets the channels and writes no register.
    playFrame();
}

void setRow(int pattern, int row, uint8_t note, int instrument, int command, uint8_t data) {
    PatternRow& r = song.patterns[pattern].rows[row];
    r.note = note;
    // Instrument and command share one byte and neither is masked, so a command too large for the
    // bits below kInfoInstrumentShift would change the instrument.
    r.info = static_cast<uint8_t>((instrument << kInfoInstrumentShift) | command);
    r.data = data;
}

// Shortening overwrites the rows past the end, so their notes are lost. Lengthening turns old end
// marks into rests and keeps real notes: going from 16 to 32 rows makes rows 16 to 31 rests.
void setPatternLength(int pattern, int rows) {
    for (int r = 0; r < kPatternRows; ++r) {
        PatternRow& row = song.patterns[pattern].rows[r];
        if (r >= rows) row = PatternRow{kNoteEndRow, 0, 0};
        else if (row.note == kNoteEndRow) row = PatternRow{kNoteRest, 0, 0};
    }
    recountSong();
}

// Entries {0, 1} with restart 0 are stored as 0, 1, kOrderEndMark, 0. The entries and these two
// closing bytes must fit in kOrderlistBytes.
void setOrderlist(int subtune, int channel, std::initializer_list<uint8_t> entries, uint8_t restart) {
    uint8_t* bytes = song.orderlists[subtune][channel].bytes;
    std::memset(bytes, 0, kOrderlistBytes);
    int i = 0;
    for (uint8_t e : entries) bytes[i++] = e;
    bytes[i++] = kOrderEndMark;
    bytes[i] = restart;
    recountSong();
}

void setWavetable(int instrument, std::initializer_list<WavePair> pairs) {
    Wavetable& table = song.wavetables[instrument];
    // Pairs left over from a longer earlier table would otherwise remain behind the new ones.
    std::memset(&table, 0, sizeof table);
    int i = 0;
    for (const WavePair& p : pairs) table.pairs[i++] = p;
}

void setInstrument(int instrument, uint8_t attackDecay, uint8_t sustainRelease, uint8_t pulse,
                   uint8_t pulseSpeed, uint8_t limitLow, uint8_t limitHigh, uint8_t filterStep) {
    Instrument& rec = song.instruments[instrument];
    rec.attackDecay = attackDecay;
    rec.sustainRelease = sustainRelease;
    rec.pulse = pulse;
    rec.pulseSpeed = pulseSpeed;
    rec.pulseLimitLow = limitLow;
    rec.pulseLimitHigh = limitHigh;
    rec.filterStep = filterStep;
}

void setFilterStep(int step, uint8_t control, uint8_t typeTime, uint8_t freqSpeed, uint8_t next) {
    song.filterTable.steps[step] = FilterStep{control, typeTime, freqSpeed, next};
}

// The guard is taken anew for each frame, so another thread can get in between frames but not
// within one.
void playFrames(int count) {
    for (int i = 0; i < count; ++i) {
        PlayerGuard guard;
        playFrame();
    }
}

// Takes no guard itself; recordFrames calls it inside the guard of the frame just played, so the
// copy belongs to that frame.
TraceFrame captureImages() {
    TraceFrame frame;
    for (int chip = 0; chip < kSidChipCount; ++chip)
        std::memcpy(frame.reg[chip], sidImages[chip].reg, kSidRegisterCount);
    return frame;
}

std::string traceLine(int frame, const TraceFrame& images) {
    std::string line;
    // Room for a frame number of up to seven digits and the terminator; the register texts need
    // only four bytes.
    char text[8];
    std::snprintf(text, sizeof text, "%4d", frame);
    line += text;
    for (int chip = 0; chip < kSidChipCount; ++chip) {
        line += chip == 0 ? " | 1:" : " | 2:";
        for (int r = 0; r < kSidRegisterCount; ++r) {
            std::snprintf(text, sizeof text, " %02X", images.reg[chip][r]);
            line += text;
        }
    }
    return line;
}

// Entry 0 is the state after the first new frame. The images from before the call are not
// included, so a start image has to be captured beforehand.
std::vector<TraceFrame> recordFrames(int count) {
    std::vector<TraceFrame> frames;
    for (int i = 0; i < count; ++i) {
        PlayerGuard guard;
        playFrame();
        frames.push_back(captureImages());
    }
    return frames;
}

// Channels run on across the chips: with three per chip, channel 4 is chip index 4 / 3 = 1 and
// voice index 4 % 3 = 1, the second voice of the second chip.
RegisterChange voiceChange(int frame, int channel, int reg, int value) {
    return RegisterChange{frame, channel / kChannelsPerChip,
                          voiceRegister(channel % kChannelsPerChip, reg), value};
}

std::vector<RegisterChange> freqChange(int frame, int channel, uint16_t freq) {
    return {voiceChange(frame, channel, kRegFreqLow, freq & 0xFF),
            voiceChange(frame, channel, kRegFreqHigh, freq >> 8)};
}

std::vector<TraceFrame> expectedFrames(const TraceFrame& start, int count,
                                       const std::vector<RegisterChange>& changes) {
    std::vector<TraceFrame> frames;
    // Carried from frame to frame, which is what makes a change last. A change for frame 0 already
    // shows in the first entry, and one for a frame outside 0 to count - 1 has no effect.
    TraceFrame current = start;
    for (int f = 0; f < count; ++f) {
        // The list need not be sorted by frame, but if two changes hit the same register in the
        // same frame, the later one in the list wins.
        for (const RegisterChange& c : changes)
            if (c.frame == f) current.reg[c.chip][c.reg] = static_cast<uint8_t>(c.value);
        frames.push_back(current);
    }
    return frames;
}

TraceMask everyBit() {
    TraceMask mask;
    std::memset(mask.reg, 0xFF, sizeof mask.reg);
    return mask;
}

::testing::AssertionResult sameTrace(const std::vector<TraceFrame>& expected,
                                     const std::vector<TraceFrame>& actual) {
    return sameTrace(expected, actual, everyBit());
}

::testing::AssertionResult sameTrace(const std::vector<TraceFrame>& expected,
                                     const std::vector<TraceFrame>& actual, const TraceMask& mask) {
    // The loops below index both traces by the expected length, so unequal lengths must be turned
    // away first.
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
               << "trace lengths differ: expected " << expected.size() << ", got " << actual.size();
    // Frames are the outer loop, so the earliest frame is reported even when it differs only on
    // the second chip.
    for (size_t f = 0; f < expected.size(); ++f) {
        for (int chip = 0; chip < kSidChipCount; ++chip) {
            for (int r = 0; r < kSidRegisterCount; ++r) {
                const int want = expected[f].reg[chip][r];
                const int got = actual[f].reg[chip][r];
                // XOR leaves the differing bits and the mask drops the ignored ones: 41 against 40
                // differs in bit 01, which mask FE lets pass.
                if (((want ^ got) & mask.reg[chip][r]) == 0) continue;
                char text[64];
                std::snprintf(text, sizeof text, ": expected %02X, got %02X", want, got);
                if (mask.reg[chip][r] != 0xFF)
                    std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), " (bits %02X compared)",
                                  mask.reg[chip][r]);
                auto failure = ::testing::AssertionFailure();
                failure << "first difference in frame " << f << ", chip " << chip + 1 << ", register "
                        << registerName(r) << text << "\n";
                // Up to two frames before the difference give context: frame 5 shows 3 to 5. The
                // test keeps the unsigned subtraction from wrapping in frames 0 and 1.
                const size_t from = f >= 2 ? f - 2 : 0;
                for (size_t g = from; g <= f; ++g) {
                    failure << "expected " << traceLine(static_cast<int>(g), expected[g]) << "\n";
                    failure << "actual   " << traceLine(static_cast<int>(g), actual[g]) << "\n";
                }
                return failure;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Reads the live image, not a recorded frame, and takes no guard; with the player on another
// thread the caller must hold it.
uint8_t voiceReg(int channel, int reg) {
    return sidImages[channel / kChannelsPerChip].reg[voiceRegister(channel % kChannelsPerChip, reg)];
}

uint16_t voiceFreq(int channel) {
    return static_cast<uint16_t>(voiceReg(channel, kRegFreqLow) | (voiceReg(channel, kRegFreqHigh) << 8));
}

// The high byte is kept whole, so its upper four bits, which the SID's 12-bit pulse width does not
// use, count in a comparison too.
uint16_t voicePulse(int channel) {
    return static_cast<uint16_t>(voiceReg(channel, kRegPulseLow) | (voiceReg(channel, kRegPulseHigh) << 8));
}
