// SPDX-License-Identifier: GPL-2.0-or-later
// A song for the export tests, written to a real song file: all six channels play notes of
// sawtooth and pulse instruments (so both chips sound), two 16-row patterns per channel, and
// the orderlists either jump back to their start or end the song.
#pragma once

#include <cstring>
#include <string>

#include "song/byte_stream.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song_test_support.h"

namespace export_song {

inline constexpr int kRows = 16;
inline constexpr int kPatternsPerPass = 2;
inline constexpr int kFramesPerRow = 6;   // tempo 5 after a play from the start
inline constexpr int kPassFrames = kRows * kPatternsPerPass * kFramesPerRow;

// Builds the song into the global song, replacing what was there; subtune 1 exists when
// `twoSubtunes`, with the patterns in the other order.
inline void build(bool loops, bool twoSubtunes = false) {
    clearSong(kClearAll);
    std::strcpy(song.name, "Export test");
    std::strcpy(song.author, "Tests");
    std::strcpy(song.copyright, "2026");
    const uint8_t waveforms[2] = {0x21, 0x41};   // sawtooth and pulse, gate on
    for (int i = 1; i <= 2; ++i) {
        Instrument& instrument = song.instruments[i];
        instrument.attackDecay = 0x09;
        instrument.sustainRelease = 0xA8;
        instrument.pulse = 0x40;
        song.wavetables[i].pairs[0] = {waveforms[i - 1], 0x00};
        song.wavetables[i].pairs[1] = {kWaveEndMark, 0x00};
    }
    for (int c = 0; c < kChannels; ++c) {
        for (int k = 0; k < kPatternsPerPass; ++k) {
            Pattern& pattern = song.patterns[c * kPatternsPerPass + k];
            clearPattern(pattern, kRows);
            for (int r = 0; r < kRows; r += 4) {
                const auto note = static_cast<uint8_t>(0x24 + c * 3 + r + k * 5);
                const auto instrument = static_cast<uint8_t>(1 + (c + r / 4) % 2);
                pattern.rows[r] = {note, static_cast<uint8_t>(instrument << kInfoInstrumentShift), 0};
            }
        }
        const auto first = static_cast<uint8_t>(c * kPatternsPerPass);
        const uint8_t end = loops ? 0 : kPatternsPerPass;
        setOrderlistEntries(0, c, {first, static_cast<uint8_t>(first + 1)}, end);
        if (twoSubtunes) setOrderlistEntries(1, c, {static_cast<uint8_t>(first + 1), first}, end);
    }
    recountSong();
}

// The song as the tracker saves it.
inline Bytes fileBytes() {
    ByteWriter out;
    encodeSongForSave(out);
    return out.bytes;
}

}  // namespace export_song
