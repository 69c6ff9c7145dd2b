// SPDX-License-Identifier: GPL-2.0-or-later
// The song in the packed form the 6502 playroutine reads: every area in a fixed-size table of
// its own with its size, the playroutine image loaded from the resource archive, and the
// pointer fix-up once the start address is known. Packing never changes the song tables.
#pragma once

#include <cstdint>
#include <memory>

#include "song/song.h"

// Playroutine kinds, the setting playroutineKind.
constexpr int kPlayroutineStandard = 0;
constexpr int kPlayroutineGamemusic = 1;
constexpr int kPlayroutineKinds = 2;

constexpr int kPackedInstrumentBytes = 8;
constexpr int kMaxPackedInstruments = 31;            // instrument bits 3..7 of a row
constexpr int kWavetableDataLimit = 512;             // W above this does not play on a C64
constexpr int kPackedWavetablePairs = kWavetablePairs + 1;   // a full table gets an end mark
constexpr int kMaxWavetableData = kMaxPackedInstruments * kPackedWavetablePairs * 2;
constexpr int kRowBytes = 3;
constexpr int kMaxEncodedPattern = kPatternRows * kRowBytes + 1;   // every row full, end mark
constexpr int kFilterStepBytes = 4;
constexpr int kGamemusicHeaderBytes = 4;

// Packed pattern bytes.
constexpr uint8_t kPackedShortRow = 0x60;            // 0x60..0xBF: note + 0x60
constexpr uint8_t kPackedShortRest = kPackedShortRow + kNoteRest;   // 0xBF
constexpr int kLongestEmptyRun = 64;                 // run byte 256 - count, 0xC0..0xFE
constexpr uint8_t kPackedPatternEnd = 0xFF;

constexpr const char* kOutOfMemoryMessage = "OUT OF MEMORY IN PACKER/RELOCATOR!";
constexpr const char* kNoPlayroutineMessage = "CANNOT READ PLAYER.BIN FROM DATAFILE";
constexpr const char* kWavetableTooLargeMessage =
    "WAVETABLE EXCEEDS 512 BYTES - SONG WOULDN'T PLAY PROPERLY ON C64";
// A file of no subtune is no SID file (it must hold at least one song), and init would read
// the pattern table as the songtable.
constexpr const char* kNoSubtuneMessage =
    "NO SUBTUNE TO PACK - EACH HAS AN EMPTY ORDERLIST";

// A channel that can never reach a pattern entry would only replay whatever pattern played
// before; its subtune and channel (1-6) are filled in.
constexpr const char* kNoPatternMessageFormat = "SUBTUNE %02X: CHANNEL %d NEVER PLAYS A PATTERN";

struct PackedSong {
    std::unique_ptr<uint8_t[]> image;     // the playroutine, or the Gamemusic header
    int imageSize = 0;                    // P
    uint8_t instruments[kMaxPackedInstruments * kPackedInstrumentBytes];
    int instrumentCount = 0;              // n
    uint8_t wavetable[kMaxWavetableData]; // shared pair data: waveform, note, waveform, ...
    int wavetableBytes = 0;               // W, always even
    uint8_t songtable[2 * kSubtunes * kChannels];   // 6c low bytes, then 6c high bytes
    int subtunes = 0;                     // c
    uint8_t subtuneNumbers[kSubtunes];    // the song's subtune of each packed one
    uint8_t patternTable[2 * kPatterns];  // np low bytes, then np high bytes
    int patterns = 0;                     // np
    uint8_t filterTable[kFilterSteps * kFilterStepBytes];
    int filterBytes = 0;                  // F
    uint8_t orderlists[kSubtunes * kChannels * kOrderlistBytes];
    int orderlistBytes = 0;               // O
    uint8_t patternData[kPatterns * kMaxEncodedPattern];
    int patternBytes = 0;                 // T
    // The song's texts for the playroutine's author field and the SID file header.
    char name[kSongNameBytes];
    char author[kSongNameBytes];
    char copyright[kSongNameBytes];
};

// C64 addresses of the areas after the image, in their order in memory.
struct PackedLayout {
    uint16_t instruments;
    uint16_t waveColumn;
    uint16_t noteColumn;
    uint16_t songtable;
    uint16_t patternTable;
    uint16_t filterTable;
    uint16_t orderlists;
    uint16_t patterns;
};

// Packs `length` rows (0..81) into out, which holds at least length * 3 + 1 bytes: full rows,
// short rows that repeat the last full row's info and data, runs of empty rows, the end mark.
// Returns the bytes written and raises highestInstrument to the highest instrument seen.
int encodePattern(const PatternRow* rows, int length, uint8_t* out, int& highestInstrument);

// Recounts the song, then packs its subtunes, patterns, instruments, wavetables and filter
// table and copies its texts. The caller holds the player lock. 1, or 0 with the message.
int packSongData(PackedSong& packed, const char** message);
// The same for a copy of the song, such as one taken to be packed away from the lock.
int packSongData(Song& from, PackedSong& packed, const char** message);

// Reads "player1.bin" (Standard) or "player2.bin" (Gamemusic) from the resource archive.
// 1, or 0 with the message.
int loadPlayroutineImage(int kind, PackedSong& packed, const char** message);

// packSongData, then loadPlayroutineImage.
int packSong(int kind, PackedSong& packed, const char** message);

// A new, empty PackedSong, or null when there is no memory for it.
std::unique_ptr<PackedSong> allocatePackedSong();

inline int songtableBytes(const PackedSong& p) { return 2 * kChannels * p.subtunes; }
inline int patternTableBytes(const PackedSong& p) { return 2 * p.patterns; }

// The sum of the eight areas and the image: "Total size:".
int packedTotalSize(const PackedSong& packed);

// The areas' addresses when the image starts at imageAddress (S for Standard, 0 for Gamemusic).
PackedLayout layoutPackedSong(const PackedSong& packed, uint16_t imageAddress);

// Adds the orderlist area's address to every songtable entry and the pattern area's address
// to every pattern table entry, both wrapping at 16 bits.
void resolvePointers(PackedSong& packed, const PackedLayout& layout);

// Overwrites the four header bytes: 8n, W / 2, 6c and np, each modulo 256.
void writeGamemusicHeader(PackedSong& packed);
