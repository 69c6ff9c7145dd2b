// SPDX-License-Identifier: GPL-2.0-or-later
#include "song/channel_conversion.h"

#include <algorithm>

#include "song/song.h"
#include "song/song_file.h"

namespace {

// Patterns a file does not hold are never written back; 80 rows is the converter's own clear.
constexpr int kConversionPatternLength = 80;

}  // namespace

int convertSongChannels(const uint8_t* data, size_t size, int sourceChannels, int destinationChannels,
                        ByteWriter& out, bool* clean, SongReading* reading) {
    sourceChannels = std::clamp(sourceChannels, 1, kChannels);
    destinationChannels = std::clamp(destinationChannels, 1, kChannels);
    // The tracker's own default must survive a conversion it runs.
    const int keptPatternLength = defaultPatternLength;
    defaultPatternLength = kConversionPatternLength;
    ByteReader in(data, size);
    SongLayout layout{};
    SongReading read;
    const int decoded = decodeSong(in, sourceChannels, &layout, &read);
    defaultPatternLength = keptPatternLength;
    if (!decoded) return 0;
    if (clean) *clean = read.complete && read.withinRanges && in.remaining() == 0;
    if (reading) *reading = read;

    layout.channels = destinationChannels;
    layout.copiedChannels = std::min(sourceChannels, destinationChannels);
    encodeSong(out, layout);
    return 1;
}
