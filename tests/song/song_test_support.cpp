// SPDX-License-Identifier: GPL-2.0-or-later
#include "song_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "song/song_file.h"

namespace fs = std::filesystem;

// Puts the global song into known states, captures it, and checks it against another song or
// against file bytes. The reset gives a blank start, and buildRichSong then fills the global song
// directly. A snapshot taken before a save or load can go to expectSameStoredSong as the expected
// side, which compares just the bytes each record covers. SongFileBuilder works apart from the
// global song: it keeps ready-made byte records, and build joins them in file order.
void resetSongAndListeners() {
    removeClearListeners();
    removeFileListeners();
    defaultPatternLength = kStartPatternLength;
    clearSong(kClearAll);
}

// A file that cannot be opened gives an empty result, the same as an empty file.
Bytes readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeWholeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The assertion returns from this helper alone; the calling test runs on unless it checks for
    // a fatal failure.
    ASSERT_TRUE(out.good()) << path;
}

bool fileExists(const std::string& path) {
    return fs::exists(path);
}

std::unique_ptr<Song> snapshotSong() {
    auto copy = std::make_unique<Song>();
    std::memcpy(copy.get(), &song, sizeof(Song));
    return copy;
}

namespace {

// The 2 covers the end mark and the restart position after the entries.
int storedOrderlistBytes(const Orderlist& o) {
    return countOrderlistEntries(o) + 2;
}

// Counts up to and including the end mark pair: a mark at pair 0 gives 2 bytes, at pair 3 gives 8.
// Without a mark the whole table counts.
int storedWaveBytes(const Wavetable& w) {
    for (int k = 0; k < kWavetablePairs; ++k)
        if (w.pairs[k].waveform == kWaveEndMark) return 2 + 2 * k;
    return kWavetableBytes;
}

}  // namespace

void expectSameStoredSong(const Song& expected, const Song& actual, int subtunes, int patterns, int channels) {
    EXPECT_EQ(0, std::memcmp(expected.name, actual.name, kSongNameBytes)) << "name";
    EXPECT_EQ(0, std::memcmp(expected.author, actual.author, kSongNameBytes)) << "author";
    EXPECT_EQ(0, std::memcmp(expected.copyright, actual.copyright, kSongNameBytes)) << "copyright";
    for (int s = 0; s < subtunes; ++s) {
        for (int c = 0; c < channels; ++c) {
            const Orderlist& e = expected.orderlists[s][c];
            const Orderlist& a = actual.orderlists[s][c];
            int n = std::min(storedOrderlistBytes(e), kOrderlistBytes);
            EXPECT_EQ(storedOrderlistBytes(e), storedOrderlistBytes(a)) << "orderlist " << s << "/" << c;
            EXPECT_EQ(0, std::memcmp(e.bytes, a.bytes, static_cast<size_t>(n))) << "orderlist " << s << "/" << c;
        }
    }
    for (int i = kFirstStoredInstrument; i < kInstruments; ++i) {
        Instrument e = expected.instruments[i];
        Instrument a = actual.instruments[i];
        // Both are local copies, so zeroing the length takes it out of the memcmp and leaves the
        // songs untouched.
        e.wavetableLength = a.wavetableLength = 0;
        EXPECT_EQ(0, std::memcmp(&e, &a, sizeof e)) << "instrument " << i;
        int w = storedWaveBytes(expected.wavetables[i]);
        EXPECT_EQ(w, storedWaveBytes(actual.wavetables[i])) << "wavetable length " << i;
        EXPECT_EQ(0, std::memcmp(expected.wavetables[i].pairs, actual.wavetables[i].pairs, static_cast<size_t>(w)))
            << "wavetable " << i;
    }
    for (int p = 0; p < patterns; ++p) {
        int rows = std::min(countPatternRows(expected.patterns[p]), kMaxPatternLength);
        EXPECT_EQ(rows, countPatternRows(actual.patterns[p])) << "pattern length " << p;
        // Three bytes a row plus the end row: 64 rows compare 195 bytes. What lies after the end
        // row may differ.
        EXPECT_EQ(0, std::memcmp(expected.patterns[p].rows, actual.patterns[p].rows, 3 * static_cast<size_t>(rows) + 3))
            << "pattern " << p;
    }
    EXPECT_EQ(0, std::memcmp(&expected.filterTable, &actual.filterTable, sizeof(FilterTable))) << "filter table";
}

SongFileBuilder::SongFileBuilder() {
    // Channel c gets the single entry c, matching the kChannels rest patterns added below.
    for (int c = 0; c < kChannels; ++c) orderlists.push_back(orderlist({static_cast<uint8_t>(c)}, 0));
    for (int i = 1; i < kInstruments; ++i) instruments.push_back(clearedInstrument());
    for (int p = 0; p < kChannels; ++p) patterns.push_back(restPattern(64));
    for (int s = 0; s < kFilterSteps; ++s) filterTable.insert(filterTable.end(), {0x80, 0x0F, 0x00, 0x00});
}

Bytes SongFileBuilder::clearedInstrument() {
    Bytes b(8 + 16, 0);
    // Byte 7 is the number of wavetable bytes after the name, so it must match the four appended
    // next.
    b[7] = 4;
    b.insert(b.end(), {0x00, 0x00, 0xFF, 0x00});
    return b;
}

Bytes SongFileBuilder::restPattern(int rows) {
    // The braces make one byte holding the length, not a vector of that size. 64 rows give 195; 84
    // rows give 255, the most a byte can hold.
    Bytes b{static_cast<uint8_t>(3 * rows + 3)};
    for (int r = 0; r < rows; ++r) b.insert(b.end(), {0x5F, 0x00, 0x00});
    b.insert(b.end(), {0xFF, 0x00, 0x00});
    return b;
}

Bytes SongFileBuilder::emptyOrderlist(uint8_t restart) {
    return orderlist({}, restart);
}

Bytes SongFileBuilder::orderlist(const Bytes& entries, uint8_t restart) {
    // The length counts the entries and the end mark but not the restart byte: one entry gives 2,
    // followed by three bytes. 254 entries reach the limit of 255.
    Bytes b{static_cast<uint8_t>(entries.size() + 1)};
    b.insert(b.end(), entries.begin(), entries.end());
    b.push_back(0xFF);
    b.push_back(restart);
    return b;
}

void SongFileBuilder::setOrderlist(int s, int c, const Bytes& record) {
    // Records lie subtune by subtune, so `channels` must have its final value before the first
    // call. With 6 channels, subtune 2, channel 1 is index 13, and the list grows to 18 records.
    size_t index = static_cast<size_t>(s * channels + c);
    while (orderlists.size() < static_cast<size_t>((s + 1) * channels)) orderlists.push_back(emptyOrderlist());
    orderlists[index] = record;
}

Bytes SongFileBuilder::build() const {
    Bytes out{'T', 'S', 'S', '!'};
    for (const std::string* text : {&name, &author, &copyright}) {
        // Zero padding fills the field. The text may have at most 32 bytes, since the copy does
        // not check.
        Bytes field(32, 0);
        std::copy(text->begin(), text->end(), field.begin());
        out.insert(out.end(), field.begin(), field.end());
    }
    out.push_back(static_cast<uint8_t>(orderlists.size() / static_cast<size_t>(channels)));
    for (const Bytes& b : orderlists) out.insert(out.end(), b.begin(), b.end());
    for (const Bytes& b : instruments) out.insert(out.end(), b.begin(), b.end());
    out.push_back(static_cast<uint8_t>(patterns.size()));
    for (const Bytes& b : patterns) out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), filterTable.begin(), filterTable.end());
    return out;
}

void setOrderlistEntries(int subtune, int channel, const Bytes& entries, uint8_t restart) {
    Orderlist& o = song.orderlists[subtune][channel];
    // Clears what a longer earlier list left behind the new restart byte. The entries plus two
    // bytes must fit the array.
    std::memset(o.bytes, 0, sizeof o.bytes);
    std::copy(entries.begin(), entries.end(), o.bytes);
    o.bytes[entries.size()] = kOrderEndMark;
    o.bytes[entries.size() + 1] = restart;
}

// A song that uses every part of the format.
void buildRichSong() {
    std::strcpy(song.name, "Round trip");
    std::strcpy(song.author, "Tester");
    std::strcpy(song.copyright, "2024");
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < kChannels; ++c)
            setOrderlistEntries(s, c, {static_cast<uint8_t>(s * 6 + c), 0xD2, 0xE5, static_cast<uint8_t>(c)},
                                static_cast<uint8_t>(s));
    setOrderlistEntries(9, 0, {0x40}, 0);
    Bytes longList(kMaxOrderlistEntries, 0x11);
    // Replaces the short list the loop above gave this channel.
    setOrderlistEntries(1, 3, longList, 0x20);
    for (int p = 0; p < 30; ++p) {
        // 7 and 80 share no factor, so all 30 lengths differ: pattern 0 gets 1 row, pattern 11
        // gets 78, pattern 12 wraps to 5.
        int length = 1 + (p * 7) % 80;
        clearPattern(song.patterns[p], length);
        for (int r = 0; r < length; r += 3)
            song.patterns[p].rows[r] = {static_cast<uint8_t>((p + r) % 0x5D), static_cast<uint8_t>((p << 3) | (r & 7)),
                                        static_cast<uint8_t>(r)};
    }
    song.patterns[0x40].rows[5] = {kNoteKeyOff, 0, 0};
    for (int i = 1; i < kInstruments; ++i) {
        Instrument& ins = song.instruments[i];
        ins = {static_cast<uint8_t>(i), static_cast<uint8_t>(0xF0 - i), static_cast<uint8_t>(i * 3), 0x10, 0x20, 0x30,
               static_cast<uint8_t>(i % 5), 0, {}};
        std::snprintf(ins.name, sizeof ins.name, "instrument %d", i);
        Wavetable& w = song.wavetables[i];
        std::memset(&w, 0, sizeof w);
        // Instrument 25 gets 125 steps, the most here; instrument 26 wraps to 3.
        int steps = (i * 5) % 127;
        // The waveform byte cannot pass 0xFE, so no step holds 0xFF.
        for (int k = 0; k < steps; ++k) w.pairs[k] = {static_cast<uint8_t>(0x11 + k % 0xEE), static_cast<uint8_t>(k)};
        // Instruments 9, 18 and 27 get no end mark, which makes storedWaveBytes count their whole
        // table.
        if (i % 9 != 0) w.pairs[steps] = {kWaveEndMark, static_cast<uint8_t>(i % 3)};
    }
    for (int s = 0; s < kFilterSteps; ++s)
        song.filterTable.steps[s] = {static_cast<uint8_t>(s * 4), static_cast<uint8_t>(s), static_cast<uint8_t>(255 - s),
                                     static_cast<uint8_t>((s + 1) % 64)};
    recountSong();
}

