// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target over song packing: the input goes through the song loader (an odd first
// byte puts the magic in front, as in the song file target), then the song is packed for
// Gamemusic with the built-in archive and written in all three formats. Traps when the packer
// refuses a song for anything but a wavetable too large, no subtune to pack or a channel
// without a pattern entry, when a packed area passes its table, the wavetable data passes 512
// bytes, a packed pattern or orderlist does not decode to what the song holds, or a file is
// not the size its layout gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/datafile.h"
#include "data/builtin_archive.h"
#include "packer/packed_file.h"
#include "packer/song_packer.h"
#include "song/byte_stream.h"
#include "song/song.h"
#include "song/song_file.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

int word(const uint8_t* lows, int half, int index) { return lows[index] | lows[half + index] << 8; }

// Walks one packed pattern as the 6502 routine reads it: the rows it gives and their notes
// must be those of the song's pattern.
void checkPattern(const PackedSong& p, int pattern) {
    int at = word(p.patternTable, p.patterns, pattern);
    const int length = song.patternLength[pattern];
    int rows = 0;
    for (;;) {
        check(at < p.patternBytes);
        const uint8_t b = p.patternData[at];
        if (b == kPackedPatternEnd) break;
        if (b < kPackedShortRow) {
            check(rows < length);
            const uint8_t note = song.patterns[pattern].rows[rows].note;
            check(b == (note > kNoteRest ? kNoteRest : note));
            ++rows;
            at += 3;
        } else if (b <= kPackedShortRest) {
            check(rows < length);
            const uint8_t note = song.patterns[pattern].rows[rows].note;
            check(b - kPackedShortRow == (note > kNoteRest ? kNoteRest : note));
            ++rows;
            ++at;
        } else {
            const int run = 256 - b;
            check(run >= 2 && run <= kLongestEmptyRun && rows + run < length);
            for (int r = 0; r < run; ++r) check(song.patterns[pattern].rows[rows + r].note >= kNoteRest);
            rows += run;
            ++at;
        }
    }
    check(rows == length);
}

void checkPacked(const PackedSong& p) {
    check(p.wavetableBytes % 2 == 0 && p.wavetableBytes <= kWavetableDataLimit);
    check(p.instrumentCount >= 1 && p.instrumentCount <= kMaxPackedInstruments);
    check(p.subtunes >= 0 && p.subtunes <= kSubtunes);
    check(p.patterns >= 1 && p.patterns <= kPatterns);
    check(p.filterBytes >= 4 && p.filterBytes <= int(sizeof p.filterTable) && p.filterBytes % 4 == 0);
    check(p.orderlistBytes <= int(sizeof p.orderlists) && p.patternBytes <= int(sizeof p.patternData));
    for (int i = 0; i < p.instrumentCount; ++i) {
        const int index = p.instruments[i * kPackedInstrumentBytes + 7];
        check(index == 0 ? p.wavetableBytes / 2 >= 256 : (index - 1) * 2 < p.wavetableBytes);
    }
    // Slot k holds the k-th subtune whose six orderlists have entries, copied with end mark
    // and restart position.
    const int half = p.subtunes * kChannels;
    int slot = 0;
    for (int s = 0; s < kSubtunes; ++s) {
        bool packedSubtune = true;
        for (int c = 0; c < kChannels; ++c) packedSubtune = packedSubtune && song.orderlistLength[s][c] > 0;
        if (!packedSubtune) continue;
        check(slot < p.subtunes);
        for (int c = 0; c < kChannels; ++c) {
            const int at = word(p.songtable, half, slot * kChannels + c);
            const int length = song.orderlistLength[s][c];
            check(at + length + 2 <= p.orderlistBytes);
            for (int e = 0; e < length; ++e) check(p.orderlists[at + e] == song.orderlists[s][c].bytes[e]);
            check(p.orderlists[at + length] == kOrderEndMark);
            check(p.orderlists[at + length + 1] == song.orderlists[s][c].bytes[length + 1]);
        }
        ++slot;
    }
    check(slot == p.subtunes);
    for (int pattern = 0; pattern < p.patterns; ++pattern) checkPattern(p, pattern);
}

void checkFiles(PackedSong& p, uint16_t start, int multiplier) {
    resolvePointers(p, layoutPackedSong(p, 0));
    writeGamemusicHeader(p);
    const int total = packedTotalSize(p);
    for (int format = 0; format < kPackFormats; ++format) {
        ByteWriter out;
        buildPackedFile(out, p, {format, start, multiplier, multiplier & 1, 0, 0xD500});
        const int header = format == kFormatSid ? kPsidHeaderBytes + 2 + (multiplier > 1 ? kTimingCodeBytes : 0)
                           : format == kFormatPrg ? 2 : 0;
        check(int(out.bytes.size()) == header + total);
    }
}

// A channel of a packed subtune whose orderlist holds no pattern entry: the entries are read
// in order from the first, so any pattern among them would be played.
bool neverPlaysAPattern(int subtune, int channel) {
    for (int c = 0; c < kChannels; ++c)
        if (song.orderlistLength[subtune][c] == 0) return false;
    const Orderlist& list = song.orderlists[subtune][channel];
    for (int e = 0; e < song.orderlistLength[subtune][channel]; ++e)
        if (list.bytes[e] <= kOrderHighestPattern) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int archive = openArchive(builtinArchive, builtinArchiveSize);
    check(archive == 1);
    if (size == 0) return 0;
    std::vector<uint8_t> file;
    if (data[0] & 1) file.assign(kSongMagic, kSongMagic + sizeof kSongMagic);
    file.insert(file.end(), data + 1, data + size);
    if (!loadSongFromBytes(file.data(), file.size())) return 0;
    const std::unique_ptr<PackedSong> packed = allocatePackedSong();
    check(packed != nullptr);
    const char* message = nullptr;
    if (!packSong(kPlayroutineGamemusic, *packed, &message)) {
        int subtune = -1, channel = 0;
        if (std::sscanf(message, "SUBTUNE %2X: CHANNEL %d NEVER PLAYS A PATTERN", &subtune, &channel) == 2) {
            check(subtune >= 0 && subtune < kSubtunes && channel >= 1 && channel <= kChannels);
            check(neverPlaysAPattern(subtune, channel - 1));
        } else {
            check(std::strcmp(message, kWavetableTooLargeMessage) == 0 ||
                  std::strcmp(message, kNoSubtuneMessage) == 0);
        }
        return 0;
    }
    checkPacked(*packed);
    checkFiles(*packed, uint16_t(data[0] << 8), 1 + (data[0] >> 3) % 32);
    return 0;
}
