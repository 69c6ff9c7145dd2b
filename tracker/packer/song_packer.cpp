// SPDX-License-Identifier: GPL-2.0-or-later
#include "packer/song_packer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "console/datafile.h"

namespace {

constexpr uint8_t kInstrumentBits = 0xF8;
constexpr uint8_t kDataSignBit = 0x80;
constexpr uint8_t kTempoCommandLastLowered = 0xEE;   // 0xEF timing mark, 0xF0.. volume
constexpr uint8_t kTempoUnloweredMax = 2;             // tempos 0..2 keep their value
constexpr int kCommandArpeggio = 0;
constexpr int kCommandVibrato = 4;
constexpr int kCommandSetTempo = 7;

uint8_t swapNibbles(uint8_t value) { return uint8_t(value << 4 | value >> 4); }

// The data byte as the 6502 routine expects it for the row's command.
uint8_t convertData(int command, uint8_t data) {
    switch (command) {
    case kCommandArpeggio: return data ? uint8_t(data ^ kDataSignBit) : data;
    case kCommandVibrato: return swapNibbles(data);
    case kCommandSetFilterStep: return uint8_t(data * kFilterStepBytes);
    case kCommandSetTempo:
        return data <= kTempoCommandLastLowered && (data & 0x7F) > kTempoUnloweredMax
                   ? uint8_t(data - 1) : data;
    default: return data;
    }
}

// Row conversion: rows without an instrument take the pattern's last one. Note bytes above
// the rest cannot stand in a full row of the packed format; the tracker plays them as rests.
PatternRow convertRow(PatternRow row, bool first, uint8_t& lastInstrument, int& highest) {
    if (row.note > kNoteRest) row.note = kNoteRest;
    if (first || (row.info & kInstrumentBits)) {
        lastInstrument = row.info & kInstrumentBits;
        highest = std::max(highest, row.info >> kInfoInstrumentShift);
    } else {
        row.info |= lastInstrument;
    }
    row.data = convertData(row.info & kInfoCommandMask, row.data);
    return row;
}

// Full and short rows of the converted pattern; returns the bytes written.
int encodeRows(const PatternRow* rows, int length, uint8_t* out, int& highestInstrument) {
    int size = 0;
    bool haveFullRow = false;
    uint8_t fullInfo = 0, fullData = 0, lastInstrument = 0;
    for (int r = 0; r < length; ++r) {
        const PatternRow row = convertRow(rows[r], r == 0, lastInstrument, highestInstrument);
        if (haveFullRow && row.info == fullInfo && row.data == fullData) {
            out[size++] = uint8_t(row.note + kPackedShortRow);
            continue;
        }
        out[size++] = row.note;
        out[size++] = row.info;
        out[size++] = row.data;
        haveFullRow = true;
        fullInfo = row.info;
        fullData = row.data;
    }
    return size;
}

// Consecutive short rests from `at`, at most 64, never counting the last byte.
int countRests(const uint8_t* bytes, int size, int at) {
    int count = 0;
    while (count < kLongestEmptyRun && at + count < size - 1 && bytes[at + count] == kPackedShortRest)
        ++count;
    return count;
}

void storeWord(uint8_t* lowBytes, int halfSize, int index, int value) {
    lowBytes[index] = uint8_t(value);
    lowBytes[halfSize + index] = uint8_t(value >> 8);
}

int loadWord(const uint8_t* lowBytes, int halfSize, int index) {
    return lowBytes[index] | lowBytes[halfSize + index] << 8;
}

bool subtuneIsPacked(const Song& from, int subtune) {
    for (int c = 0; c < kChannels; ++c)
        if (from.orderlistLength[subtune][c] <= 0) return false;
    return true;
}

// Whether the orderlist, followed from its first entry, ever reaches a pattern entry. One of
// transposes and repeats only, or one that ends or jumps back before its first pattern, never
// does.
bool reachesPattern(const Orderlist& list, int length) {
    bool seen[kOrderlistBytes] = {};
    int at = 0;
    while (at <= length && !seen[at]) {
        seen[at] = true;
        const uint8_t entry = at == length ? kOrderEndMark : list.bytes[at];
        if (entry <= kOrderHighestPattern) return true;
        if (entry != kOrderEndMark) {
            ++at;
            continue;
        }
        const int restart = list.bytes[at + 1];
        if (restart >= length) return false;
        at = restart;
    }
    return false;
}

// The message of the first packed channel that never plays a pattern, or nullptr.
const char* channelWithoutPattern(const Song& from) {
    static thread_local char message[64];
    for (int s = 0; s < kSubtunes; ++s) {
        if (!subtuneIsPacked(from, s)) continue;
        for (int c = 0; c < kChannels; ++c) {
            if (reachesPattern(from.orderlists[s][c], from.orderlistLength[s][c])) continue;
            std::snprintf(message, sizeof message, kNoPatternMessageFormat, s, c + 1);
            return message;
        }
    }
    return nullptr;
}

// Entries, end mark and restart position of each channel of every packed subtune.
void packSubtunes(const Song& from, PackedSong& packed) {
    int slots[kSubtunes];
    packed.subtunes = 0;
    for (int s = 0; s < kSubtunes; ++s)
        if (subtuneIsPacked(from, s)) {
            packed.subtuneNumbers[packed.subtunes] = uint8_t(s);
            slots[packed.subtunes++] = s;
        }
    const int half = packed.subtunes * kChannels;
    packed.orderlistBytes = 0;
    for (int k = 0; k < packed.subtunes; ++k) {
        for (int c = 0; c < kChannels; ++c) {
            const Orderlist& list = from.orderlists[slots[k]][c];
            const int length = from.orderlistLength[slots[k]][c];
            uint8_t* out = packed.orderlists + packed.orderlistBytes;
            storeWord(packed.songtable, half, k * kChannels + c, packed.orderlistBytes);
            std::memcpy(out, list.bytes, length);
            // A full orderlist may hold no end mark in its first 255 bytes; the routine needs one.
            out[length] = kOrderEndMark;
            out[length + 1] = list.bytes[length + 1];
            packed.orderlistBytes += length + 2;
        }
    }
}

// Every pattern 0..np - 1, used or not; returns the highest instrument they hold.
int packPatterns(const Song& from, PackedSong& packed) {
    int highest = 0;
    packed.patterns = from.highestUsedPattern + 1;
    packed.patternBytes = 0;
    for (int p = 0; p < packed.patterns; ++p) {
        storeWord(packed.patternTable, packed.patterns, p, packed.patternBytes);
        packed.patternBytes += encodePattern(from.patterns[p].rows, from.patternLength[p],
                                             packed.patternData + packed.patternBytes, highest);
    }
    return highest;
}

// Pairs up to and including the first end mark, at most all 127.
int wavetablePairs(const Wavetable& wavetable) {
    for (int k = 0; k < kWavetablePairs; ++k)
        if (wavetable.pairs[k].waveform == kWaveEndMark) return k + 1;
    return kWavetablePairs;
}

// The 1-based pair index of the wavetable in the shared data: the earliest pair boundary
// where its bytes already stand, else appended. Where the tracker stops the table, the
// routine would run on into the pairs after it: a table of 127 pairs without an end mark
// gets one, and a jump target that names no pair (127 and above) becomes 0, both stopping.
int placeWavetable(PackedSong& packed, const Wavetable& wavetable) {
    WavePair pairs[kPackedWavetablePairs];
    const int count = wavetablePairs(wavetable);
    std::memcpy(pairs, wavetable.pairs, count * sizeof(WavePair));
    int total = count;
    if (pairs[count - 1].waveform != kWaveEndMark) pairs[total++] = {kWaveEndMark, 0};
    if (pairs[total - 1].note >= kWavetablePairs) pairs[total - 1].note = 0;
    const int bytes = total * int(sizeof(WavePair));
    for (int at = 0; at + bytes <= packed.wavetableBytes; at += int(sizeof(WavePair)))
        if (std::memcmp(packed.wavetable + at, pairs, bytes) == 0)
            return at / int(sizeof(WavePair)) + 1;
    const int index = packed.wavetableBytes / int(sizeof(WavePair)) + 1;
    std::memcpy(packed.wavetable + packed.wavetableBytes, pairs, bytes);
    packed.wavetableBytes += bytes;
    return index;
}

void packInstrument(const Song& from, PackedSong& packed, int number) {
    const Instrument& in = from.instruments[number];
    uint8_t* out = packed.instruments + (number - 1) * kPackedInstrumentBytes;
    out[0] = in.attackDecay;
    out[1] = in.sustainRelease;
    out[2] = swapNibbles(in.pulse & kPulseWidthMask);
    out[3] = uint8_t((in.pulseSpeed & kPulseWidthMask) | (in.pulse & kPulseHardRestartOff));
    out[4] = in.pulseLimitLow >> 4;
    out[5] = in.pulseLimitHigh >> 4;
    out[6] = uint8_t(in.filterStep * kFilterStepBytes);
    out[7] = uint8_t(placeWavetable(packed, from.wavetables[number]));
}

// Steps 0 up to the highest one used; next steps become byte offsets, and step 0 holds the
// two funktempo values one lower, as the routine's tempo counter counts down to -1.
void packFilterTable(const Song& from, PackedSong& packed) {
    const int steps = std::min(highestUsedFilterStep(from), kFilterSteps);
    packed.filterBytes = steps * kFilterStepBytes;
    std::memcpy(packed.filterTable, from.filterTable.steps, packed.filterBytes);
    for (int s = 1; s < steps; ++s) {
        uint8_t& next = packed.filterTable[s * kFilterStepBytes + 3];
        next = uint8_t(next * kFilterStepBytes);
    }
    --packed.filterTable[2];
    --packed.filterTable[3];
}

}  // namespace

int encodePattern(const PatternRow* rows, int length, uint8_t* out, int& highestInstrument) {
    length = std::clamp(length, 0, kPatternRows);
    uint8_t rowBytes[kPatternRows * kRowBytes];
    const int size = encodeRows(rows, length, rowBytes, highestInstrument);
    int written = 0;
    for (int at = 0; at < size;) {
        const uint8_t b = rowBytes[at];
        if (b < kPackedShortRow) {
            const int full = std::min(kRowBytes, size - at);
            std::memcpy(out + written, rowBytes + at, full);
            written += full;
            at += full;
            continue;
        }
        const int rests = b == kPackedShortRest ? countRests(rowBytes, size, at) : 0;
        if (rests >= 2) {
            out[written++] = uint8_t(256 - rests);
            at += rests;
        } else {
            out[written++] = b;
            ++at;
        }
    }
    out[written++] = kPackedPatternEnd;
    return written;
}

int packSongData(PackedSong& packed, const char** message) { return packSongData(song, packed, message); }

int packSongData(Song& from, PackedSong& packed, const char** message) {
    recountSong(from);
    std::memcpy(packed.name, from.name, kSongNameBytes);
    std::memcpy(packed.author, from.author, kSongNameBytes);
    std::memcpy(packed.copyright, from.copyright, kSongNameBytes);
    packSubtunes(from, packed);
    if (packed.subtunes == 0) {
        *message = kNoSubtuneMessage;
        return 0;
    }
    if (const char* noPattern = channelWithoutPattern(from)) {
        *message = noPattern;
        return 0;
    }
    const int highest = packPatterns(from, packed);
    packed.instrumentCount = highest ? highest : 1;
    packed.wavetableBytes = 0;
    for (int i = 1; i <= packed.instrumentCount; ++i) packInstrument(from, packed, i);
    if (packed.wavetableBytes > kWavetableDataLimit) {
        *message = kWavetableTooLargeMessage;
        return 0;
    }
    packFilterTable(from, packed);
    return 1;
}

int loadPlayroutineImage(int kind, PackedSong& packed, const char** message) {
    *message = kNoPlayroutineMessage;
    const int handle = openEntry(kind == kPlayroutineGamemusic ? "player2.bin" : "player1.bin");
    if (handle < 0) return 0;
    const int size = seekEntry(handle, 0, kSeekFromEnd);
    seekEntry(handle, 0, kSeekFromStart);
    int read = -1;
    if (size >= 0) {
        packed.image.reset(new (std::nothrow) uint8_t[std::max(size, 1)]());
        if (!packed.image) *message = kOutOfMemoryMessage;
        else read = readEntry(handle, packed.image.get(), size);
    }
    closeEntry(handle);
    // The Gamemusic kind writes its four header bytes into the image.
    const int least = kind == kPlayroutineGamemusic ? kGamemusicHeaderBytes : 0;
    if (!packed.image || read != size || size < least) {
        packed.image.reset();
        return 0;
    }
    packed.imageSize = size;
    return 1;
}

int packSong(int kind, PackedSong& packed, const char** message) {
    return packSongData(packed, message) && loadPlayroutineImage(kind, packed, message);
}

std::unique_ptr<PackedSong> allocatePackedSong() {
    return std::unique_ptr<PackedSong>(new (std::nothrow) PackedSong());
}

int packedTotalSize(const PackedSong& p) {
    return p.imageSize + p.instrumentCount * kPackedInstrumentBytes + p.wavetableBytes +
           songtableBytes(p) + patternTableBytes(p) + p.filterBytes + p.orderlistBytes +
           p.patternBytes;
}

PackedLayout layoutPackedSong(const PackedSong& p, uint16_t imageAddress) {
    PackedLayout l;
    l.instruments = uint16_t(imageAddress + p.imageSize);
    l.waveColumn = uint16_t(l.instruments + p.instrumentCount * kPackedInstrumentBytes);
    l.noteColumn = uint16_t(l.waveColumn + p.wavetableBytes / 2);
    l.songtable = uint16_t(l.noteColumn + p.wavetableBytes / 2);
    l.patternTable = uint16_t(l.songtable + songtableBytes(p));
    l.filterTable = uint16_t(l.patternTable + patternTableBytes(p));
    l.orderlists = uint16_t(l.filterTable + p.filterBytes);
    l.patterns = uint16_t(l.orderlists + p.orderlistBytes);
    return l;
}

void resolvePointers(PackedSong& p, const PackedLayout& layout) {
    const int half = p.subtunes * kChannels;
    for (int i = 0; i < half; ++i)
        storeWord(p.songtable, half, i, loadWord(p.songtable, half, i) + layout.orderlists);
    for (int i = 0; i < p.patterns; ++i)
        storeWord(p.patternTable, p.patterns, i, loadWord(p.patternTable, p.patterns, i) + layout.patterns);
}

void writeGamemusicHeader(PackedSong& p) {
    if (!p.image || p.imageSize < kGamemusicHeaderBytes) return;
    p.image[0] = uint8_t(p.instrumentCount * kPackedInstrumentBytes);
    p.image[1] = uint8_t(p.wavetableBytes / 2);
    p.image[2] = uint8_t(p.subtunes * kChannels);
    p.image[3] = uint8_t(p.patterns);
}
