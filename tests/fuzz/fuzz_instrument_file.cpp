// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target over the instrument file reader. The first input byte picks the instrument
// (1..31), the second how many filter steps the song already uses (bits 0..6) and whether the
// magic is put in front of the rest (bit 7); the rest is the file. Traps
// when the load touches anything but that instrument, its wavetable and one filter step, or
// when the loaded instrument does not save and load back to the same file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "song/byte_stream.h"
#include "song/song.h"
#include "song/song_file.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

Song before;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int instrument = 1 + data[0] % (kInstruments - 1);
    clearSong(kClearAll);
    song.filterTable.steps[1].next = static_cast<uint8_t>((data[1] & 0x7F) % (kFilterSteps + 8));
    std::vector<uint8_t> file;
    if (data[1] & 0x80) file.assign(kInstrumentMagic, kInstrumentMagic + sizeof kInstrumentMagic);
    file.insert(file.end(), data + 2, data + size);
    std::memcpy(&before, &song, sizeof(Song));
    if (!loadInstrumentFromBytes(file.data(), file.size(), instrument)) {
        check(std::memcmp(&before, &song, sizeof(Song)) == 0);
        return 0;
    }

    int step = song.instruments[instrument].filterStep;
    check(step < kFilterSteps);
    check(song.instruments[instrument].wavetableLength == 1);
    Song after;
    std::memcpy(&after, &song, sizeof(Song));
    std::memcpy(&after.instruments[instrument], &before.instruments[instrument], sizeof(Instrument));
    std::memcpy(&after.wavetables[instrument], &before.wavetables[instrument], sizeof(Wavetable));
    if (step) std::memcpy(&after.filterTable.steps[step], &before.filterTable.steps[step], sizeof(FilterStep));
    check(std::memcmp(&before, &after, sizeof(Song)) == 0);

    ByteWriter first;
    encodeInstrument(first, instrument);
    int other = instrument % (kInstruments - 1) + 1;
    check(loadInstrumentFromBytes(first.bytes.data(), first.bytes.size(), other) == 1);
    ByteWriter second;
    encodeInstrument(second, other);
    check(first.bytes == second.bytes);
    return 0;
}
