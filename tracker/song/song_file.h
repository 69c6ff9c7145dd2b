// SPDX-License-Identifier: GPL-2.0-or-later
// Song files ("TSS!", ".sng") and instrument files ("TSI!", ".ins"). Every count and length in
// them is one byte. Readers clip a count or length beyond what a table holds and skip the excess
// bytes, so the rest of the file stays aligned; a truncated file keeps what was read and the rest
// keeps its cleared contents. Savers write the whole file to a temporary one and rename it over
// the target, so a failed save leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "song/byte_stream.h"

struct Song;

constexpr char kSongMagic[4] = {'T', 'S', 'S', '!'};
constexpr char kInstrumentMagic[4] = {'T', 'S', 'I', '!'};
constexpr const char* kSongExtension = ".sng";
constexpr const char* kInstrumentExtension = ".ins";
constexpr size_t kCompletableNameLength = 55;   // longer names are used as they are
constexpr uint8_t kOrderRestartTypo = 0xFE;      // a loaded last orderlist byte of this becomes 0xFF
constexpr int kInstrumentFieldBytes = 8;         // fields 1..8, the last is the wavetable length

// What a song file holds, and how many orderlists per subtune it has (6 in the tracker).
struct SongLayout {
    int subtunes;         // N
    int patterns;         // P
    int channels;         // orderlist records per subtune, 1..kChannels
    int copiedChannels;   // channels written from memory; the rest get empty records
};

// Appends `extension` when the name is at most kCompletableNameLength long and has no '.'
// anywhere. Returns 1 when it appended.
int completeFileName(std::string& name, const char* extension);

// N and P for a tracker save: N = 1 + the highest subtune with a non-empty orderlist (at least 1),
// P = 1 + the higher of highestUsedPattern and the highest pattern holding anything. Reads the
// derived values, so recount first.
SongLayout layoutToSave();
SongLayout layoutToSave(const Song& from);
// The wavetable length W stored for an instrument: the pairs up to and including the first end
// mark, 254 when there is none.
int storedWavetableLength(int instrument);
int storedWavetableLength(const Song& from, int instrument);
// True when a pattern holds anything: a row before its end row other than a cleared one, or a
// length other than defaultPatternLength.
bool patternHoldsAnything(int pattern);
bool patternHoldsAnything(const Song& from, int pattern);

// Song file bytes for the layout, from the tables as they are (no recount). Field 8 of the
// instruments in memory is left alone.
void encodeSong(ByteWriter& out, const SongLayout& layout);
void encodeSong(ByteWriter& out, const Song& from, const SongLayout& layout);
// Reads a song file with `channels` orderlists per subtune (1..kChannels). Returns 0 with the
// song untouched when the magic does not match; otherwise clears the song, reads what is there,
// recounts and returns 1. `counts` (may be null) receives N and P as read, clipped to the tables;
// `complete` (may be null) whether the file held the whole song, up to its filter table.
int decodeSong(ByteReader& in, int channels, SongLayout* counts, bool* complete = nullptr);

// How far a read of a song file got.
struct SongReading {
    bool complete = false;       // the file held the whole song, up to its filter table
    // ...and every count and length in it was one these writers give: a file read with
    // another channel count than it was written with rarely passes both.
    bool withinRanges = false;
};
// decodeSong that tells both.
int decodeSong(ByteReader& in, int channels, SongLayout* counts, SongReading* reading);

// Instrument file bytes for instrument 1..31.
void encodeInstrument(ByteWriter& out, int instrument);
// Reads an instrument file into instrument 1..31; 0 (nothing changed) on a wrong magic or an
// instrument number outside 1..31. `complete` (may be null) whether the file held the whole
// instrument, its filter step included when it names one.
int decodeInstrument(ByteReader& in, int instrument, bool* complete = nullptr);

// The largest song file the reader can consume: anything after it is never looked at.
size_t maxSongFileBytes(int channels);
constexpr size_t kMaxInstrumentFileBytes = 4 + 24 + 255 + 4;

// The file operations. The save functions complete the name in `path` first (the caller keeps
// the completed name), write the file atomically and return 1, or 0 when the file could not be
// written (the old file is left as it was; errno tells why). The load functions return 0 with
// nothing changed when the file cannot be opened (errno tells why) or its magic is wrong, else 1.
int saveSong(std::string& path);
int loadSong(const std::string& path);
int saveInstrument(std::string& path, int instrument);
int loadInstrument(const std::string& path, int instrument);

// The loaders over bytes already in memory (the file loaders read the file and call these). They
// let a caller do the file reading outside the lock that guards the song.
int loadSongFromBytes(const uint8_t* data, size_t size, bool* complete = nullptr);
int loadInstrumentFromBytes(const uint8_t* data, size_t size, int instrument, bool* complete = nullptr);
// The savers' bytes, ready for writeFileAtomic: the song recounted and written with
// layoutToSave, or instrument 1..31; both leave 1 in the saved instruments' field 8, as a save
// does.
void encodeSongForSave(ByteWriter& out);
void encodeInstrumentForSave(ByteWriter& out, int instrument);
// What a save of `copy` would write, for a copy of the song taken under the lock and written
// out after it; recounts the copy, leaves the song in memory alone.
void encodeSongCopy(ByteWriter& out, Song& copy);

// What a load does outside the song tables. A song-loaded listener runs after loadSong has read
// a song (start positions to 0, channelPattern from loadedChannelPattern, patternRow 0,
// patternViewTop -11). An instrument filter listener runs when loadInstrument pointed the
// instrument at filter step `step` (filterNumber becomes it). The shell registers the editor's.
using SongLoadedListener = void (*)();
using InstrumentFilterListener = void (*)(int step);
void addSongLoadedListener(SongLoadedListener listener);
void addInstrumentFilterListener(InstrumentFilterListener listener);
void removeFileListeners();

// The pattern the pattern editor shows for a channel after a load: the orderlist's first entry if
// it is a pattern number, else its second if that is one, else the channel number. -1 when that
// orderlist is empty (the channel keeps what it has). Reads orderlistLength.
int loadedChannelPattern(int subtune, int channel);
