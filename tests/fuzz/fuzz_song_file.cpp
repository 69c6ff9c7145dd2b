// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target over the song file reader. Besides crashes and out-of-table accesses
// (AddressSanitizer), it traps when a loaded song breaks the table invariants, or when saving
// and loading again does not settle: the second save must equal the third. An input whose
// first byte is odd gets the magic put in front of the rest, so runs from an empty corpus reach
// the records at once; even inputs are read as they are. The tracker's load that tells what it
// found must keep what loadSongFromBytes keeps, unless it converted a three-channel song.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "song/byte_stream.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_load.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void checkInvariants() {
    for (int s = 0; s < kSubtunes; ++s)
        for (int c = 0; c < kChannels; ++c)
            check(song.orderlistLength[s][c] >= 0 && song.orderlistLength[s][c] <= kMaxOrderlistEntries);
    for (int p = 0; p < kPatterns; ++p) {
        check(song.patternLength[p] >= 0 && song.patternLength[p] <= kMaxPatternLength);
        check(song.patterns[p].rows[kMaxPatternLength].note == kNoteEndRow);
    }
    check(song.highestUsedPattern >= 0 && song.highestUsedPattern <= kOrderHighestPattern);
    check(song.name[kSongNameBytes - 1] == 0 && song.author[kSongNameBytes - 1] == 0 &&
          song.copyright[kSongNameBytes - 1] == 0);
}

ByteWriter saveAndReload() {
    ByteWriter out;
    encodeSongForSave(out);
    check(out.bytes.size() <= maxSongFileBytes(kChannels));
    check(loadSongFromBytes(out.bytes.data(), out.bytes.size()) == 1);
    checkInvariants();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> file;
    if (data[0] & 1) file.assign(kSongMagic, kSongMagic + sizeof kSongMagic);
    file.insert(file.end(), data + 1, data + size);
    LoadNote note = LoadNote::None;
    if (!loadSongNoting(file.data(), file.size(), note)) {
        check(!loadSongFromBytes(file.data(), file.size()));
        return 0;
    }
    checkInvariants();
    if (note != LoadNote::ThreeChannelSong) {
        static Song noted;
        std::memcpy(&noted, &song, sizeof(Song));
        check(loadSongFromBytes(file.data(), file.size()) == 1);
        check(std::memcmp(&noted, &song, sizeof(Song)) == 0);
    }
    saveAndReload();
    ByteWriter second = saveAndReload();
    ByteWriter third = saveAndReload();
    check(second.bytes == third.bytes);
    return 0;
}
