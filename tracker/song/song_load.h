// SPDX-License-Identifier: GPL-2.0-or-later
// The tracker's loads of a whole song file (F10 and the command line): what they keep is what
// loadSongFromBytes keeps, and they tell what the musician should know about it.
#pragma once

#include <cstddef>
#include <cstdint>

enum class LoadNote {
    None,               // the file held the whole song or instrument
    EndsEarly,          // it ended inside; what it did not reach is empty
    ThreeChannelSong,   // a three-channel song, loaded converted to six channels
};

// The file format does not record the channel count, and a three-channel song read with six
// orderlists per subtune does not come out at the end of the file: it runs out early, or the
// filter table is read from the middle of it. So a file that does not read as six channels to
// its last byte but is a whole song of three (the clean read of convertSongChannels) is loaded
// as the converter makes it from 3 to 6 channels; any other file loads as loadSongFromBytes
// loads it. EndsEarly says it ended before the filter table, or that bytes left over after six
// channels ran out when read as three: a three-channel song cut short. Returns 0 with the song
// untouched when the magic does not match, else 1 with `note` set.
int loadSongNoting(const uint8_t* data, size_t size, LoadNote& note);

// loadInstrumentFromBytes with the note: None or EndsEarly.
int loadInstrumentNoting(const uint8_t* data, size_t size, int instrument, LoadNote& note);
