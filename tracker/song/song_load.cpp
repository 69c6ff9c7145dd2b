// SPDX-License-Identifier: GPL-2.0-or-later
#include "song/song_load.h"

#include "song/byte_stream.h"
#include "song/channel_conversion.h"
#include "song/song.h"
#include "song/song_file.h"

int loadSongNoting(const uint8_t* data, size_t size, LoadNote& note) {
    // A trial read as six channels; what is kept comes from one of the loads below.
    ByteReader six(data, size);
    SongReading reading;
    if (!decodeSong(six, kChannels, nullptr, &reading)) return 0;
    note = LoadNote::None;
    if (!reading.complete || six.remaining() != 0) {
        ByteWriter converted;
        bool clean = false;
        SongReading three;
        convertSongChannels(data, size, kMonoChannels, kChannels, converted, &clean, &three);
        if (clean) {
            note = LoadNote::ThreeChannelSong;
            return loadSongFromBytes(converted.bytes.data(), converted.bytes.size());
        }
        // Bytes left over after six channels are a three-channel song cut short when they
        // run out as three; else they follow a whole six-channel song.
        if (!reading.complete || !three.complete) note = LoadNote::EndsEarly;
    }
    return loadSongFromBytes(data, size);
}

int loadInstrumentNoting(const uint8_t* data, size_t size, int instrument, LoadNote& note) {
    bool complete = false;
    if (!loadInstrumentFromBytes(data, size, instrument, &complete)) return 0;
    note = complete ? LoadNote::None : LoadNote::EndsEarly;
    return 1;
}
