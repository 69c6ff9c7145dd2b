// SPDX-License-Identifier: GPL-2.0-or-later
#include "player/voice.h"

#include "player/filter_program.h"
#include "song/settings.h"

namespace {

constexpr uint8_t kCommandSetSustainRelease = 6;
constexpr uint16_t kPulseWidthBits = 0xFFF;
constexpr uint8_t kPulseLowBit0Clear = 0xFE;

}  // namespace

void writeEnvelope(int channel, uint8_t attackDecay, uint8_t sustainRelease) {
    uint8_t* reg = voiceRegistersOf(channel);
    reg[kRegAttackDecay] = attackDecay;
    reg[kRegSustainRelease] = sustainRelease;
}

void writeHardRestartEnvelope(int channel, uint8_t instrument) {
    if (instrumentRecord(instrument).pulse & kPulseHardRestartOff) return;
    const int adsr = settings.hardRestartAdsr;
    writeEnvelope(channel, static_cast<uint8_t>(adsr >> 8), static_cast<uint8_t>(adsr));
}

void startNote(ChannelState& ch, int channel) {
    const Instrument& rec = instrumentRecord(ch.instrument);
    ch.note = ch.newNote;
    ch.newNote = kNoNote;
    ch.testNoteWaiting = 0;
    ch.gateMask = kGateOn;
    ch.wavePos = 1;
    ch.waveInstrument = ch.instrument;
    if (rec.pulse & kPulseWidthMask) {
        ch.pulseDir = 0;
        ch.pulseWidth = static_cast<uint16_t>(((rec.pulse & kPulseWidthMask) << 4) | (rec.pulse >> 4));
    }
    if (rec.filterStep != 0) applyFilterStep(channel / kChannelsPerChip, rec.filterStep & kFilterStepMask);
    const uint8_t sustainRelease =
        ch.command == kCommandSetSustainRelease ? ch.commandData : rec.sustainRelease;
    writeEnvelope(channel, rec.attackDecay, sustainRelease);
    ch.waveform = kNoteStartWaveform;
    writeVoiceRegisters(ch, channel);
}

// wavePos is the index of the current pair's note byte, so pair k (1..127) has wavePos
// 2k - 1. The table ends after pair 127: looking ahead past it reads as an end mark with
// target 0. An end mark is never played: entering one (a first pair that is an end mark, a
// jump onto one) stops the wavetable with waveform and freq as they are. A jump target
// outside 1..126 stops it too.
void runWavetableStep(ChannelState& ch) {
    const int pair = (ch.wavePos + 1) / 2;
    if (pair < 1 || pair > kWavetablePairs) {
        ch.wavePos = 0;
        return;
    }
    const Wavetable& table = song.wavetables[ch.waveInstrument & (kInstruments - 1)];
    const WavePair& current = table.pairs[pair - 1];
    const uint8_t w = current.waveform;
    if (w == kWaveEndMark) {
        ch.wavePos = 0;
        return;
    }
    if (w > kWaveDelayLast) {
        ch.waveform = w;
    } else if (ch.effectCounter != w) {
        ++ch.effectCounter;
        return;
    }

    uint8_t n = current.note;
    if (n < kWaveNoteAbsolute) n = static_cast<uint8_t>(n + ch.note);
    n &= kWaveNoteMask;

    const bool lastPair = pair == kWavetablePairs;
    if (lastPair || table.pairs[pair].waveform == kWaveEndMark) {
        const uint8_t target = lastPair ? 0 : table.pairs[pair].note;
        if (target == 0) {
            ch.wavePos = 0;
        } else {
            // The jump continues in the channel's current instrument, with the target read
            // from that instrument's table.
            ch.waveInstrument = ch.instrument;
            const uint8_t j = song.wavetables[ch.instrument & (kInstruments - 1)].pairs[pair].note;
            ch.wavePos = (j >= 1 && j < kWavetablePairs) ? static_cast<uint8_t>(2 * j - 1) : 0;
        }
    } else {
        ch.wavePos = static_cast<uint8_t>(2 * (pair + 1) - 1);
    }
    ch.effectCounter = 0;
    ch.freq = frequencyTable[n];
}

void runPulseModulation(ChannelState& ch) {
    const Instrument& rec = instrumentRecord(ch.instrument);
    if (ch.pulseDir == 0) {
        ch.pulseWidth = (ch.pulseWidth + rec.pulseSpeed) & kPulseWidthBits;
        if ((ch.pulseWidth >> 4) >= rec.pulseLimitHigh) ch.pulseDir = 1;
    } else {
        ch.pulseWidth = (ch.pulseWidth - rec.pulseSpeed) & kPulseWidthBits;
        if ((ch.pulseWidth >> 4) < rec.pulseLimitLow) ch.pulseDir = 0;
    }
}

void writeVoiceRegisters(ChannelState& ch, int channel) {
    uint8_t* reg = voiceRegistersOf(channel);
    if (ch.mute) {
        ch.waveform = kMutedWaveform;
        reg[kRegControl] = kMutedWaveform;
        return;
    }
    reg[kRegFreqLow] = static_cast<uint8_t>(ch.freq);
    reg[kRegFreqHigh] = static_cast<uint8_t>(ch.freq >> 8);
    reg[kRegPulseLow] = static_cast<uint8_t>(ch.pulseWidth) & kPulseLowBit0Clear;
    reg[kRegPulseHigh] = static_cast<uint8_t>(ch.pulseWidth >> 8);
    reg[kRegControl] = ch.gateMask & ch.waveform;
}
