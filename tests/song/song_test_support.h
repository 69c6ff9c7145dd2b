// SPDX-License-Identifier: GPL-2.0-or-later
// Shared pieces of the song and chanconv tests: temporary folders, whole-file helpers, the
// one round-trip checker, and a builder of expected song file bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "song/song.h"
#include "support/temp_folder.h"

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const Bytes& bytes);
bool fileExists(const std::string& path);

// No clear or file listeners, the start-up pattern length and a cleared song: where each
// song file test starts.
void resetSongAndListeners();

// A copy of the global song.
std::unique_ptr<Song> snapshotSong();

// Compares what a song file stores: names, the orderlists of subtunes below `subtunes` (entries,
// end mark, restart position) for channels below `channels`, instruments 1..31 (all fields but
// the wavetable length, and their wavetables up to the stored length), the rows of patterns
// below `patterns` up to their end row, and the filter table. Reports every difference it finds.
void expectSameStoredSong(const Song& expected, const Song& actual, int subtunes, int patterns,
                          int channels = kChannels);

// A song file written out record by record, for byte-exact expectations. Starts as the file of
// a cleared song with `patterns` stored 64-row patterns.
struct SongFileBuilder {
    std::string name, author, copyright;
    std::vector<Bytes> orderlists;    // N x C records, each L followed by L + 1 bytes
    std::vector<Bytes> instruments;   // 31 records: 8 field bytes, 16 name bytes, W bytes
    std::vector<Bytes> patterns;      // P records: L then L bytes
    Bytes filterTable;                // 256 bytes
    int channels = kChannels;

    SongFileBuilder();
    Bytes build() const;

    static Bytes clearedInstrument();
    static Bytes restPattern(int rows);          // L = 3 x rows + 3: rest rows, end row
    static Bytes emptyOrderlist(uint8_t restart = 0);
    // A record for the given entries and restart position.
    static Bytes orderlist(const Bytes& entries, uint8_t restart);
    // Sets the record of subtune s, channel c, adding empty subtunes as needed.
    void setOrderlist(int s, int c, const Bytes& record);
};

// Puts `count` entries into an orderlist, with end mark and restart position.
void setOrderlistEntries(int subtune, int channel, const Bytes& entries, uint8_t restart);

// A song that uses every part of the format: names, 3 full subtunes and a one-channel subtune 9,
// a 254-entry orderlist, 30 patterns of lengths 1 to 80 plus pattern 0x40, 31 instruments with
// wavetables of many lengths (some without end mark), and a filled filter table.
void buildRichSong();
