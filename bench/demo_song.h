// SPDX-License-Identifier: GPL-2.0-or-later
// A busy demo song for the whole-process benchmarks: all six channels play a note on every
// second row at the fastest usual tempo, with arpeggio and noise wavetables, pulse
// modulation and a sweeping filter on both chips, so every part of the player and both chips
// work all the time.
#pragma once

#include <cstdint>

#include "player/sid_image.h"
#include "song/song.h"

namespace demo_song {

inline constexpr int kLeadInstrument = 1;   // pulse, modulated, through the filter
inline constexpr int kBassInstrument = 2;   // sawtooth with an octave arpeggio
inline constexpr int kDrumInstrument = 3;   // noise burst into a triangle
inline constexpr int kRows = 64;

inline void fillInstruments() {
    Instrument& lead = song.instruments[kLeadInstrument];
    lead = {0x09, 0xA9, 0x80, 0x30, 0x20, 0xE0, 1, 0, "LEAD"};
    song.wavetables[kLeadInstrument].pairs[0] = {kControlPulse | kControlGate, 0x00};
    song.wavetables[kLeadInstrument].pairs[1] = {kControlPulse | kControlGate, 0x04};
    song.wavetables[kLeadInstrument].pairs[2] = {kControlPulse | kControlGate, 0x07};
    song.wavetables[kLeadInstrument].pairs[3] = {kWaveEndMark, 0x01};

    Instrument& bass = song.instruments[kBassInstrument];
    bass = {0x05, 0x89, 0x00, 0, 0, 0, 0, 0, "BASS"};
    song.wavetables[kBassInstrument].pairs[0] = {kControlSawtooth | kControlGate, 0x00};
    song.wavetables[kBassInstrument].pairs[1] = {kControlSawtooth | kControlGate, 0x0C};
    song.wavetables[kBassInstrument].pairs[2] = {kWaveEndMark, 0x01};

    Instrument& drum = song.instruments[kDrumInstrument];
    drum = {0x01, 0x48, 0x00, 0, 0, 0, 0, 0, "DRUM"};
    song.wavetables[kDrumInstrument].pairs[0] = {kControlNoise | kControlGate, 0xC0};
    song.wavetables[kDrumInstrument].pairs[1] = {kControlTriangle | kControlGate, 0x00};
    song.wavetables[kDrumInstrument].pairs[2] = {kWaveEndMark, 0x00};

    // Low pass at full volume over all voices, then the cutoff sweeps up and down for ever.
    FilterStep* steps = song.filterTable.steps;
    steps[1] = {0xC7, kFilterModeLowPass | kFilterVolumeMask, 0x20, 2};
    steps[2] = {0x00, 40, 0x03, 3};
    steps[3] = {0x00, 40, 0xFD, 2};
}

// Channel c plays pattern c (the cleared song's orderlists): a note every second row.
inline void fillPatterns() {
    static constexpr int kInstrumentOf[kChannels] = {kLeadInstrument, kBassInstrument, kDrumInstrument,
                                                     kBassInstrument, kLeadInstrument, kDrumInstrument};
    static constexpr uint8_t kScale[8] = {0, 3, 5, 7, 10, 12, 7, 3};
    for (int c = 0; c < kChannels; ++c) {
        Pattern& pattern = song.patterns[c];
        clearPattern(pattern, kRows);
        const uint8_t base = kInstrumentOf[c] == kBassInstrument ? 0x18 : 0x30;
        for (int row = 0; row < kRows; row += 2) {
            const auto note = static_cast<uint8_t>(base + kScale[(row / 2 + c) % 8] + (c >= 3 ? 12 : 0));
            pattern.rows[row] = {note, static_cast<uint8_t>(kInstrumentOf[c] << kInfoInstrumentShift), 0};
        }
    }
}

// Replaces the song in memory with the demo song.
inline void buildDemoSong() {
    clearSong(kClearAll);
    fillInstruments();
    fillPatterns();
    recountSong();
}

}  // namespace demo_song
