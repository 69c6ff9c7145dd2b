// SPDX-License-Identifier: GPL-2.0-or-later
// The tracker's loads that tell what they found: a whole six-channel song loads as before, a
// file that ends inside the song keeps what loadSongFromBytes keeps, and a three-channel song
// loads as the real chanconv process converts it from 3 to 6 channels.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "song/byte_stream.h"
#include "song/channel_conversion.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song_test_support.h"
#include "support/process.h"

namespace {

const std::string kChanconv = std::string(TESSDUO_BINARY_DIR) + "/chanconv";
constexpr int kToolSeconds = 60;

class SongLoad : public ::testing::Test {
protected:
    void SetUp() override { resetSongAndListeners(); }
    void TearDown() override { defaultPatternLength = kStartPatternLength; }
    TempDir dir;
};

// The rich song as a file of `channels` orderlists per subtune, as the writer with that
// channel count gives it; `original` keeps the song it came from.
Bytes richFile(int channels, std::unique_ptr<Song>* original = nullptr, SongLayout* layout = nullptr) {
    clearSong(kClearAll);
    buildRichSong();
    recountSong();
    SongLayout l = layoutToSave();
    l.channels = l.copiedChannels = channels;
    ByteWriter out;
    encodeSong(out, l);
    if (original) *original = snapshotSong();
    if (layout) *layout = l;
    return out.bytes;
}

// The song after loadSongFromBytes of `file` from a cleared song: what a load kept before.
std::unique_ptr<Song> songLoadedAsBefore(const Bytes& file) {
    clearSong(kClearAll);
    EXPECT_EQ(1, loadSongFromBytes(file.data(), file.size()));
    return snapshotSong();
}

bool sameSong(const Song& expected) { return std::memcmp(&expected, &song, sizeof(Song)) == 0; }

// What chanconv FILE OUT 3 6 writes, run as a process.
Bytes chanconvOutput(const TempDir& dir, const Bytes& file) {
    const std::string source = dir.file("three.sng");
    const std::string destination = dir.file("six.sng");
    writeWholeFile(source, file);
    const CommandResult run = runCommand({kChanconv, source, destination, "3", "6"}, kToolSeconds);
    EXPECT_EQ(run.status, 0) << run.output;
    return readWholeFile(destination);
}

// Bytes after a whole six-channel song are not read, as before, and say nothing.
TEST_F(SongLoad, AWholeSixChannelSongLoadsAsBefore) {
    const Bytes whole = richFile(kChannels);
    for (const Bytes& file : {whole, whole + Bytes{0x01, 0xFF, 0x00, 0x42}}) {
        SCOPED_TRACE(file.size() - whole.size());
        const auto expected = songLoadedAsBefore(file);
        clearSong(kClearAll);
        LoadNote note = LoadNote::EndsEarly;
        ASSERT_EQ(1, loadSongNoting(file.data(), file.size(), note));
        EXPECT_EQ(note, LoadNote::None);
        EXPECT_TRUE(sameSong(*expected));
    }
}

TEST_F(SongLoad, AThreeChannelSongLoadsAsChanconvConvertsIt) {
    std::unique_ptr<Song> original;
    SongLayout layout{};
    const Bytes file = richFile(kMonoChannels, &original, &layout);
    const Bytes converted = chanconvOutput(dir, file);
    ASSERT_FALSE(converted.empty());
    defaultPatternLength = 32;   // the tracker's own, which the conversion must not change
    const auto expected = songLoadedAsBefore(converted);

    clearSong(kClearAll);
    LoadNote note = LoadNote::None;
    ASSERT_EQ(1, loadSongNoting(file.data(), file.size(), note));
    EXPECT_EQ(note, LoadNote::ThreeChannelSong);
    EXPECT_TRUE(sameSong(*expected));
    EXPECT_EQ(defaultPatternLength, 32);
    EXPECT_EQ(song.patternLength[kPatterns - 1], 32) << "a pattern the file does not hold";
    // Channels 1 to 3 are the song's, channels 4 to 6 empty.
    expectSameStoredSong(*original, song, layout.subtunes, layout.patterns, kMonoChannels);
    for (int s = 0; s < layout.subtunes; ++s)
        for (int c = kMonoChannels; c < kChannels; ++c) EXPECT_EQ(song.orderlistLength[s][c], 0) << s << " " << c;
}

// Every cut of a small six-channel song and a stride of cuts through the rich one, and the
// same for their three-channel files: the load says the file ends early and keeps what a load
// kept before. None is taken for a three-channel song.
TEST_F(SongLoad, ATruncatedFileEndsEarlyAndKeepsWhatWasRead) {
    clearSong(kClearAll);
    std::strcpy(song.name, "small");
    song.patterns[0].rows[0] = {48, 0x01, 0x00};
    ByteWriter small;
    encodeSongForSave(small);
    struct Source {
        const char* label;
        Bytes file;
        size_t stride;
    } sources[] = {
        {"small", small.bytes, 1},
        {"rich six", richFile(kChannels), 97},
        {"rich three", richFile(kMonoChannels), 89},
    };
    for (const Source& source : sources) {
        for (size_t length = sizeof kSongMagic; length < source.file.size(); length += source.stride) {
            SCOPED_TRACE(testing::Message() << source.label << " cut at " << length);
            const Bytes cut(source.file.begin(), source.file.begin() + static_cast<long>(length));
            const auto expected = songLoadedAsBefore(cut);
            clearSong(kClearAll);
            LoadNote note = LoadNote::None;
            ASSERT_EQ(1, loadSongNoting(cut.data(), cut.size(), note));
            EXPECT_EQ(note, LoadNote::EndsEarly);
            ASSERT_TRUE(sameSong(*expected));
        }
    }
}

// Where the records of a song file written with `channels` orderlists per subtune are.
struct Places {
    size_t patternCount = 0;
    size_t firstNote = 0;          // pattern 0's first row
    size_t lastPatternLength = 0;  // the L byte of the last pattern record
};

Places findPlaces(const Bytes& file, int channels) {
    Places places;
    const size_t subtuneCount = sizeof kSongMagic + 3 * kSongNameBytes;
    size_t at = subtuneCount + 1;
    for (int r = 0; r < file[subtuneCount] * channels; ++r) at += 1 + file[at] + 1;
    for (int i = 1; i < kInstruments; ++i) at += kInstrumentFieldBytes + kInstrumentNameBytes + file[at + 7];
    places.patternCount = at;
    places.firstNote = at + 2;
    ++at;
    for (int p = 0; p < file[places.patternCount]; ++p) {
        places.lastPatternLength = at;
        at += 1 + file[at];
    }
    EXPECT_EQ(at + sizeof(FilterTable), file.size()) << "the places add up to the file";
    return places;
}

// A last pattern record that reaches into the filter table leaves the file ending inside the
// song, in either layout. A changed note keeps a three-channel file whole, and it converts
// with the change.
TEST_F(SongLoad, ADamagedFileEndsEarlyOrConvertsWhileItIsWhole) {
    std::unique_ptr<Song> original;
    SongLayout layout{};
    const Bytes three = richFile(kMonoChannels, &original, &layout);
    const Bytes six = richFile(kChannels);
    const Places inThree = findPlaces(three, kMonoChannels);
    const Places inSix = findPlaces(six, kChannels);
    ASSERT_EQ(three[inThree.patternCount], layout.patterns);
    ASSERT_EQ(three[inThree.firstNote], original->patterns[0].rows[0].note);

    struct Damage {
        const char* label;
        const Bytes& file;
        size_t at;
        LoadNote note;
    } damages[] = {
        {"six: a longer last pattern", six, inSix.lastPatternLength, LoadNote::EndsEarly},
        {"three: a longer last pattern", three, inThree.lastPatternLength, LoadNote::EndsEarly},
        {"three: another first note", three, inThree.firstNote, LoadNote::ThreeChannelSong},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.label);
        Bytes damaged = d.file;
        damaged[d.at] = uint8_t(d.note == LoadNote::EndsEarly ? damaged[d.at] + 3 : damaged[d.at] ^ 0x01);
        const auto expected = songLoadedAsBefore(d.note == LoadNote::EndsEarly ? damaged : chanconvOutput(dir, damaged));
        clearSong(kClearAll);
        LoadNote note = LoadNote::None;
        ASSERT_EQ(1, loadSongNoting(damaged.data(), damaged.size(), note));
        EXPECT_EQ(note, d.note);
        EXPECT_TRUE(sameSong(*expected));
    }
}

TEST_F(SongLoad, NoSongMagicLoadsNothing) {
    std::strcpy(song.name, "Kept");
    const auto before = snapshotSong();
    Bytes file = richFile(kMonoChannels);
    clearSong(kClearAll);
    std::strcpy(song.name, "Kept");
    file[3] = '?';
    LoadNote note = LoadNote::ThreeChannelSong;
    EXPECT_EQ(0, loadSongNoting(file.data(), file.size(), note));
    EXPECT_TRUE(sameSong(*before));
}

// An instrument file cut anywhere keeps what it held and says it ended early; the whole file,
// with or without its filter step, does not.
TEST_F(SongLoad, ATruncatedInstrumentEndsEarly) {
    for (uint8_t step : {uint8_t(0), uint8_t(5)}) {
        clearSong(kClearAll);
        song.instruments[2] = {0x1F, 0x2E, 0x81, 0x10, 0x20, 0xF0, step, 0, "Bass"};
        song.wavetables[2].pairs[0] = {0x81, 0xC0};
        song.wavetables[2].pairs[1] = {0xFF, 0x00};
        song.filterTable.steps[5] = {0x91, 0x1F, 0x30, 0x00};
        ByteWriter out;
        encodeInstrument(out, 2);
        const Bytes file = out.bytes;
        for (size_t length = sizeof kInstrumentMagic; length <= file.size(); ++length) {
            SCOPED_TRACE(testing::Message() << "step " << int(step) << " cut at " << length);
            clearSong(kClearAll);
            LoadNote note = LoadNote::ThreeChannelSong;
            ASSERT_EQ(1, loadInstrumentNoting(file.data(), length, 7, note));
            EXPECT_EQ(note, length == file.size() ? LoadNote::None : LoadNote::EndsEarly);
            const size_t nameEnd = sizeof kInstrumentMagic + kInstrumentFieldBytes + kInstrumentNameBytes;
            if (length >= nameEnd) EXPECT_STREQ(song.instruments[7].name, "Bass");
            else EXPECT_EQ(song.instruments[7].name[0], length > nameEnd - kInstrumentNameBytes ? 'B' : 0);
            EXPECT_EQ(song.instruments[7].filterStep != 0, step != 0 && length == file.size());
        }
    }
}

}  // namespace
