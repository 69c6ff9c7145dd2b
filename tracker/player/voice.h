// SPDX-License-Identifier: GPL-2.0-or-later
// What happens to one voice: note start, the hard-restart envelope, the wavetable, pulse
// modulation and the register output into the channel's chip image. Internal to the player.
#pragma once

#include <cstdint>

#include "player/player.h"

// Control value of a note start frame: the test bit holds the oscillator while the gate
// starts the new envelope.
inline constexpr uint8_t kNoteStartWaveform = kControlTest | kControlGate;
// Control value of a muted channel.
inline constexpr uint8_t kMutedWaveform = kControlTest;

inline SidImage& chipImageOf(int channel) { return sidImages[channel / kChannelsPerChip]; }
inline uint8_t* voiceRegistersOf(int channel) {
    return chipImageOf(channel).reg + (channel % kChannelsPerChip) * kVoiceRegisterStride;
}
// Instrument numbers are five bits wide wherever they come from.
inline const Instrument& instrumentRecord(uint8_t instrument) {
    return song.instruments[instrument & (kInstruments - 1)];
}

// Attack/decay and sustain/release of the channel's voice.
void writeEnvelope(int channel, uint8_t attackDecay, uint8_t sustainRelease);
// The hard-restart envelope from the settings, unless the instrument switches it off.
void writeHardRestartEnvelope(int channel, uint8_t instrument);

// Starts newNote with the channel's instrument and writes the voice registers.
void startNote(ChannelState& ch, int channel);
void runWavetableStep(ChannelState& ch);
void runPulseModulation(ChannelState& ch);
// Frequency, pulse and control of the channel into its chip image (control only if muted).
void writeVoiceRegisters(ChannelState& ch, int channel);
