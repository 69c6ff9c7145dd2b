// SPDX-License-Identifier: GPL-2.0-or-later
// A song for the sound tests: after a full clear, one channel plays a held sawtooth note
// (instrument 1) from its first row on; the other five channels play rests.
#pragma once

#include <cstring>

#include "player/play_control.h"
#include "player/player.h"
#include "song/song.h"

namespace sound_test {

inline constexpr uint8_t kNoteC4 = 0x30;
inline constexpr uint8_t kSawtoothGate = kControlSawtooth | kControlGate;
inline constexpr uint8_t kHeldSustain = 0xF0;

// Player and song as start-up leaves them, then the note on channel 0..5, and a play request
// from the beginning of subtune 0. Under the player lock, so a running device may play on.
inline void playSawtoothOn(int channel) {
    addClearListener(playerClearListener);
    {
        PlayerGuard guard;
        clearChannelStates();
        std::memset(filterPrograms, 0, sizeof filterPrograms);
        clearSong(kClearAll);
        Instrument& instrument = song.instruments[1];
        instrument.attackDecay = 0x00;
        instrument.sustainRelease = kHeldSustain;
        song.wavetables[1].pairs[0] = {kSawtoothGate, 0x00};
        song.wavetables[1].pairs[1] = {kWaveEndMark, 0x00};
        // A cleared song plays pattern c on channel c.
        song.patterns[channel].rows[0] = {kNoteC4, static_cast<uint8_t>(1 << kInfoInstrumentShift), 0};
        recountSong();
        startPlay(kRequestPlayFromStart, 0, 0);
    }
}

}  // namespace sound_test
