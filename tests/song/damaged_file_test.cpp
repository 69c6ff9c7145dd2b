// SPDX-License-Identifier: GPL-2.0-or-later
// Damaged song and instrument files: truncations at every length, every byte replaced by
// values that make counts and lengths overflow, and hand-made oversized records. None may
// crash or write outside a table (this suite also runs under AddressSanitizer), and what the
// reader keeps must be what the file said up to the damage.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "song/byte_stream.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song_test_support.h"

namespace {

// Builds song and instrument files in memory, damages them, and loads them into the one global
// `song`, which the checks then read. Files come from the real encoder or from `SongFileBuilder`,
// which can write records the encoder would not. The song tests hand a successful load to
// `expectSaneSong`, which checks table limits and then saves and reloads; the instrument tests
// compare against a snapshot taken before the load. Because loading, clearing and building write
// the same global, snapshots have to be taken before the next of these calls.
class DamagedFile : public ::testing::Test {
protected:
    void SetUp() override {
        resetSongAndListeners();
    }
    // `defaultPatternLength` is a global outside `song`, so it is put back here too, in case a
    // test leaves before its own restore.
    void TearDown() override { defaultPatternLength = kStartPatternLength; }
};

// Replaces the global song with the rich one on the way, so a caller that needs the current song
// must snapshot it first.
Bytes richSongFile() {
    clearSong(kClearAll);
    buildRichSong();
    ByteWriter out;
    encodeSongForSave(out);
    return out.bytes;
}

// A small song that still has one of each long record: a 254-entry orderlist, an 80-row
// pattern, a wavetable of 126 steps; everything else is short.
Bytes compactSongFile() {
    // Set before the clear so that cleared patterns come out two rows long, and put back only
    // after encoding. The short file matters because one test loads it again for nearly every byte
    // and value.
    defaultPatternLength = 2;
    clearSong(kClearAll);
    std::strcpy(song.name, "compact");
    setOrderlistEntries(0, 0, Bytes(kMaxOrderlistEntries, 0x01), 3);
    setOrderlistEntries(1, 2, {0xD1, 0x02, 0xE4, 0x03}, 1);
    // Pattern 3 is stretched to 80 rows first; with the short default length, row 40 set below
    // would lie past its end.
    clearPattern(song.patterns[3], kMaxPatternLength);
    song.patterns[3].rows[40] = {0x20, 0x0D, 0x07};
    song.patterns[2].rows[1] = {0x5E, 0x15, 0x02};
    // 126 pairs are 252 bytes, one pair short of the 254 the table holds, so the stored length
    // byte is close to its upper limit.
    for (int k = 0; k < 126; ++k) song.wavetables[2].pairs[k] = {0x41, static_cast<uint8_t>(k)};
    song.wavetables[5].pairs[0] = {0x81, 0xC0};
    // The seventh value is the filter step number: this instrument points at step 2, which is
    // filled in below. The eighth, the wavetable length, can stay 0, because the length to store
    // is worked out from the table itself.
    song.instruments[5] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x02, 0, "five"};
    song.filterTable.steps[2] = {0x91, 0x1F, 0x30, 0x03};
    ByteWriter out;
    encodeSongForSave(out);
    defaultPatternLength = kStartPatternLength;
    return out.bytes;
}

// What any loaded song must satisfy, and that it saves and reloads to the same stored song.
void expectSaneSong(const char* what, size_t at) {
    // The assertions below only leave this function when they fail, not the test that called it.
    // Callers in a loop therefore look at `HasFatalFailure()` afterwards, and the trace tells them
    // which damage position was being checked.
    SCOPED_TRACE(testing::Message() << what << " at " << at);
    for (int s = 0; s < kSubtunes; ++s)
        for (int c = 0; c < kChannels; ++c) {
            ASSERT_GE(song.orderlistLength[s][c], 0);
            ASSERT_LE(song.orderlistLength[s][c], kMaxOrderlistEntries);
            // The stored length has to agree with a fresh count of the orderlist bytes, otherwise
            // code using one and code using the other would disagree on where the list ends.
            ASSERT_EQ(countOrderlistEntries(song.orderlists[s][c]), song.orderlistLength[s][c]);
        }
    for (int p = 0; p < kPatterns; ++p) {
        ASSERT_LE(song.patternLength[p], kMaxPatternLength) << "pattern " << p;
        // The table has one row more than the longest pattern, and that last row must hold the end
        // mark whatever the file said, so a walk to the end mark stops inside the table.
        ASSERT_EQ(kNoteEndRow, song.patterns[p].rows[kMaxPatternLength].note) << "pattern " << p;
    }
    ASSERT_LE(song.highestUsedPattern, kOrderHighestPattern);
    for (const char* name : {song.name, song.author, song.copyright}) ASSERT_EQ(0, name[kSongNameBytes - 1]);
    for (size_t b = 0; b < sizeof(Instrument); ++b)
        ASSERT_EQ(0, reinterpret_cast<const uint8_t*>(&song.instruments[0])[b]) << "instrument 0 is never loaded";

    ByteWriter out;
    encodeSongForSave(out);
    ASSERT_LE(out.bytes.size(), maxSongFileBytes(kChannels));
    // The layout and the snapshot are taken while the damaged song is still loaded, since the
    // reload overwrites it. The comparison covers just the subtunes and patterns in that layout,
    // because the rest is not stored in the file.
    SongLayout layout = layoutToSave();
    auto saved = snapshotSong();
    ASSERT_EQ(1, loadSongFromBytes(out.bytes.data(), out.bytes.size()));
    expectSameStoredSong(*saved, song, layout.subtunes, layout.patterns);
}

TEST_F(DamagedFile, SongTruncatedAtEveryLength) {
    Bytes file = richSongFile();
    ASSERT_GT(file.size(), 10000u);
    for (size_t length = 0; length <= file.size(); ++length) {
        // Rebuilt for each length, so that a refused load has recognisable contents to leave alone
        // and an accepted one has old contents to get rid of.
        buildRichSong();
        std::strcpy(song.name, "kept");
        int loaded = loadSongFromBytes(file.data(), length);
        // With fewer than four bytes the magic is incomplete and the load is refused before the
        // song is touched. From four bytes on it succeeds, even when nothing follows the magic.
        if (length < 4) {
            ASSERT_EQ(0, loaded) << length;
            ASSERT_STREQ("kept", song.name);
            continue;
        }
        ASSERT_EQ(1, loaded) << length;
        expectSaneSong("truncated", length);
        if (HasFatalFailure()) return;
    }
}

// Loads the whole file and the file cut at `length`, and checks that the cut load holds the
// whole load's contents in the parts `same` names and cleared contents in the parts `cleared`
// names.
struct CutPoint {
    // Becomes part of the test name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* label;
    // A function rather than a number because the offsets depend on the rich song. Most of these
    // functions rebuild the global song, so they must run after the snapshots and before the cut
    // load.
    std::function<size_t(const Bytes&)> length;   // where to cut, from the file
    std::function<void(const Song& whole, const Song& cleared)> check;
};

size_t offsetOfInstrument(int instrument) {
    // Magic, names, N, 10 subtunes of 6 records, then instrument records of the rich song.
    clearSong(kClearAll);
    buildRichSong();
    // 4 bytes of magic, three names of 32 bytes and the subtune count: the first orderlist record
    // starts at offset 101.
    size_t at = 4 + 96 + 1;
    for (int s = 0; s < 10; ++s)
        for (int c = 0; c < kChannels; ++c) at += 2 + static_cast<size_t>(song.orderlistLength[s][c]) + 1;
    // Starts at 1 because instrument 0 is not stored. The fixed part is 24 bytes, 8 of fields and
    // 16 of name, and the wavetable bytes follow it.
    for (int i = 1; i < instrument; ++i) at += 24 + static_cast<size_t>(storedWavetableLength(i));
    return at;
}

size_t offsetOfPattern(int pattern) {
    // Asking for `kInstruments`, one past the last instrument, gives the end of the instrument
    // records; the added 1 is the pattern count. The call also leaves the rich song loaded, whose
    // pattern lengths the loop below reads.
    size_t at = offsetOfInstrument(kInstruments) + 1;
    // A length byte, three bytes a row and three for the end row: a pattern of 64 rows takes 1 +
    // 192 + 3 = 196 bytes.
    for (int p = 0; p < pattern; ++p) at += 1 + 3 * static_cast<size_t>(song.patternLength[p]) + 3;
    return at;
}

// An instrument the file did not reach: cleared, but loaded all the same, so its wavetable
// length field holds 1.
void expectClearedLoadedInstrument(const Song& cleared, int i) {
    Instrument expected = cleared.instruments[i];
    expected.wavetableLength = 1;
    EXPECT_EQ(0, std::memcmp(&expected, &song.instruments[i], sizeof(Instrument))) << "instrument " << i;
}

const CutPoint kCutPoints[] = {
    {"before_the_instruments", [](const Bytes&) { return offsetOfInstrument(1); },
     [](const Song& whole, const Song& cleared) {
         for (int s = 0; s < 10; ++s)
             for (int c = 0; c < kChannels; ++c)
                 EXPECT_EQ(0, std::memcmp(&whole.orderlists[s][c], &song.orderlists[s][c], sizeof(Orderlist)));
         for (int i = 1; i < kInstruments; ++i) expectClearedLoadedInstrument(cleared, i);
         // Instrument 0 is not in the file, so it does not get the length of 1 that loaded
         // instruments have.
         EXPECT_EQ(0, song.instruments[0].wavetableLength);
         EXPECT_EQ(0, std::memcmp(cleared.wavetables, song.wavetables, sizeof song.wavetables));
         EXPECT_EQ(0, std::memcmp(cleared.patterns, song.patterns, sizeof song.patterns));
     }},
    {"inside_instrument_5_wavetable", [](const Bytes&) { return offsetOfInstrument(5) + 24 + 7; },
     [](const Song& whole, const Song& cleared) {
         for (int i = 1; i < 5; ++i) {
             EXPECT_EQ(0, std::memcmp(&whole.instruments[i], &song.instruments[i], sizeof(Instrument))) << i;
             EXPECT_EQ(0, std::memcmp(&whole.wavetables[i], &song.wavetables[i], sizeof(Wavetable))) << i;
         }
         EXPECT_EQ(0, std::memcmp(&whole.instruments[5], &song.instruments[5], sizeof(Instrument)));
         // The cut leaves 7 wavetable bytes: three whole pairs and the first byte of the fourth.
         // The second byte of that pair must already be the cleared one, which the next comparison
         // starts with.
         EXPECT_EQ(0, std::memcmp(whole.wavetables[5].pairs, song.wavetables[5].pairs, 7));
         EXPECT_EQ(0, std::memcmp(reinterpret_cast<const uint8_t*>(cleared.wavetables[5].pairs) + 7,
                                  reinterpret_cast<const uint8_t*>(song.wavetables[5].pairs) + 7, kWavetableBytes - 7));
         for (int i = 6; i < kInstruments; ++i) {
             expectClearedLoadedInstrument(cleared, i);
             EXPECT_EQ(0, std::memcmp(&cleared.wavetables[i], &song.wavetables[i], sizeof(Wavetable))) << i;
         }
         EXPECT_EQ(0, std::memcmp(cleared.patterns, song.patterns, sizeof song.patterns));
         EXPECT_EQ(0, std::memcmp(&cleared.filterTable, &song.filterTable, sizeof(FilterTable)));
     }},
    {"inside_instrument_9_name", [](const Bytes&) { return offsetOfInstrument(9) + 8 + 3; },
     [](const Song& whole, const Song& cleared) {
         // The cut comes after the 8 field bytes and three letters of the name. The wavetable
         // length was therefore read, but none of the bytes it announces, and the fourth letter is
         // the zero that ends the name.
         EXPECT_EQ(1, song.instruments[9].wavetableLength);
         EXPECT_EQ(0, std::memcmp(whole.instruments[9].name, song.instruments[9].name, 3));
         EXPECT_EQ(0, song.instruments[9].name[3]);
         EXPECT_EQ(0, std::memcmp(&cleared.wavetables[9], &song.wavetables[9], sizeof(Wavetable)));
     }},
    {"inside_pattern_3", [](const Bytes&) { return offsetOfPattern(3) + 1 + 10; },
     [](const Song& whole, const Song& cleared) {
         // Compares the rows and the end row only, since the file carries nothing of a pattern
         // beyond its end row.
         for (int p = 0; p < 3; ++p) EXPECT_EQ(0, std::memcmp(&whole.patterns[p], &song.patterns[p], 3 * whole.patternLength[p] + 3));
         // Ten bytes after the length byte are three whole rows and the note of the fourth.
         EXPECT_EQ(0, std::memcmp(&whole.patterns[3], &song.patterns[3], 10));
         EXPECT_EQ(0, std::memcmp(reinterpret_cast<const uint8_t*>(&cleared.patterns[3]) + 10,
                                  reinterpret_cast<const uint8_t*>(&song.patterns[3]) + 10, sizeof(Pattern) - 10));
         for (int p = 4; p < kPatterns; ++p) EXPECT_EQ(0, std::memcmp(&cleared.patterns[p], &song.patterns[p], sizeof(Pattern))) << p;
         for (int i = 1; i < kInstruments; ++i)
             EXPECT_EQ(0, std::memcmp(&whole.wavetables[i], &song.wavetables[i], sizeof(Wavetable))) << i;
     }},
    {"inside_the_filter_table", [](const Bytes& f) { return f.size() - 100; },
     [](const Song& whole, const Song& cleared) {
         // The filter table is the last 256 bytes of the file. Cutting off 100 keeps 156, which is
         // 39 steps of four bytes, so step 39 is the first one that stays cleared.
         EXPECT_EQ(0, std::memcmp(&whole.filterTable, &song.filterTable, 156));
         EXPECT_EQ(0, std::memcmp(&cleared.filterTable.steps[39], &song.filterTable.steps[39], 100));
     }},
};

class TruncatedSong : public DamagedFile, public ::testing::WithParamInterface<CutPoint> {};

TEST_P(TruncatedSong, KeepsWhatWasReadAndTheClearedRest) {
    Bytes file = richSongFile();
    // The reference is the whole file loaded, not the song as built, because loading changes
    // fields such as the wavetable length to 1.
    ASSERT_EQ(1, loadSongFromBytes(file.data(), file.size()));
    auto whole = snapshotSong();
    clearSong(kClearAll);
    auto cleared = snapshotSong();
    // For most cuts this puts the rich song back into `song`. The cut load then has to clear the
    // parts it did not reach, or old contents would show up in the check.
    size_t length = GetParam().length(file);
    ASSERT_LT(length, file.size());
    ASSERT_EQ(1, loadSongFromBytes(file.data(), length));
    GetParam().check(*whole, *cleared);
}

INSTANTIATE_TEST_SUITE_P(Cuts, TruncatedSong, ::testing::ValuesIn(kCutPoints),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(DamagedFile, SongWithEveryByteReplacedByExtremeValues) {
    Bytes file = compactSongFile();
    ASSERT_GT(file.size(), 1500u);
    for (uint8_t value : {0x00, 0x01, 0x7F, 0xFE, 0xFF}) {
        for (size_t at = 0; at < file.size(); ++at) {
            // Writing the value already there would only load the undamaged file again.
            if (file[at] == value) continue;
            Bytes damaged = file;
            damaged[at] = value;
            // A load may be refused for a damaged magic only; a wrong count or length further on
            // must still give a usable song.
            if (loadSongFromBytes(damaged.data(), damaged.size()) == 0) {
                ASSERT_LT(at, 4u) << "only the magic may refuse the file";
                continue;
            }
            expectSaneSong("byte replaced", at);
            if (HasFatalFailure()) return;
        }
    }
}

// Hand-made records beyond the valid ranges: the reader clips them to the table, skips the rest
// and reads what follows in step.
struct OversizedCase {
    const char* label;
    std::function<void(SongFileBuilder&)> damage;
    std::function<void()> check;
};

// The name follows the 8 field bytes and has room for 16; a longer one would run into whatever
// comes after the fixed part.
Bytes namedInstrument(const char* name) {
    Bytes b = SongFileBuilder::clearedInstrument();
    std::memcpy(b.data() + 8, name, std::strlen(name));
    return b;
}

const OversizedCase kOversized[] = {
    {"33_subtunes",
     [](SongFileBuilder& f) {
         // Subtune 32 is the 33rd, one too many. Its pattern number 0x33 is higher than the 0x31
         // in the last valid subtune, so the expected highest pattern of 0x31 shows that the
         // skipped subtune was not counted.
         for (int c = 0; c < kChannels; ++c) f.setOrderlist(32, c, SongFileBuilder::orderlist({0x33}, 0));
         for (int c = 0; c < kChannels; ++c) f.setOrderlist(31, c, SongFileBuilder::orderlist({0x31}, 0));
         f.instruments[0] = namedInstrument("after");
     },
     [] {
         EXPECT_EQ(0x31, song.orderlists[31][5].bytes[0]);
         EXPECT_STREQ("after", song.instruments[1].name);
         EXPECT_EQ(0x31, song.highestUsedPattern);
     }},
    {"209_patterns",
     [](SongFileBuilder& f) {
         while (f.patterns.size() < 209) f.patterns.push_back(SongFileBuilder::restPattern(3));
         f.patterns[207] = SongFileBuilder::restPattern(7);
         // Byte 5 is the second byte of step 1, its `typeTime`. It comes right only if the 209th
         // pattern was skipped at its full size.
         f.filterTable[5] = 0x99;
     },
     [] {
         EXPECT_EQ(7, song.patternLength[207]);
         EXPECT_EQ(0x99, song.filterTable.steps[1].typeTime);
     }},
    {"pattern_length_255",
     [](SongFileBuilder& f) {
         // The length byte counts bytes, not rows. 80 rows and the end row take 243, so 12 of
         // these 255 have to be skipped.
         Bytes b{255};
         for (int i = 0; i < 255; ++i) b.push_back(0x10);
         f.patterns[1] = b;
         f.patterns[2] = SongFileBuilder::restPattern(9);
     },
     [] {
         EXPECT_EQ(kMaxPatternLength, song.patternLength[1]);
         EXPECT_EQ(0x10, song.patterns[1].rows[79].data);
         EXPECT_EQ(kNoteEndRow, song.patterns[1].rows[80].note);
         // The end row was read from the file and only its note replaced by the end mark, so the
         // next byte is still the file's 0x10.
         EXPECT_EQ(0x10, song.patterns[1].rows[80].info);
         EXPECT_EQ(9, song.patternLength[2]);
         EXPECT_EQ(kNoteRest, song.patterns[2].rows[0].note);
     }},
    {"pattern_without_end_row",
     [](SongFileBuilder& f) {
         // Exactly fills the 81 rows of the table without an end mark anywhere, so the length of
         // 80 comes from the mark the reader puts in the last row.
         Bytes b{243};
         for (int i = 0; i < 243; ++i) b.push_back(0x20);
         f.patterns[0] = b;
     },
     [] { EXPECT_EQ(kMaxPatternLength, song.patternLength[0]); }},
    {"pattern_length_not_whole_rows",
     [](SongFileBuilder& f) {
         // Seven bytes are two rows and the note of a third, which is the end mark. The next
         // record must start right after the seventh byte, not at a row boundary.
         f.patterns[0] = {7, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xFF};
         f.patterns[1] = SongFileBuilder::restPattern(11);
     },
     [] {
         EXPECT_EQ(2, song.patternLength[0]);
         EXPECT_EQ(0xFF, song.patterns[0].rows[2].note);
         EXPECT_EQ(11, song.patternLength[1]);
     }},
    {"pattern_length_0",
     [](SongFileBuilder& f) { f.patterns[0] = {0}; },
     [] { EXPECT_EQ(64, song.patternLength[0]); }},
    {"wavetable_length_255",
     [](SongFileBuilder& f) {
         Bytes b(24, 0);
         b[7] = 255;
         for (int i = 0; i < 255; ++i) b.push_back(0x31);
         f.instruments[0] = b;
         f.instruments[1] = namedInstrument("second");
     },
     [] {
         // The note of pair 126 is byte 253, the last in the table. The 255th byte from the file
         // has nowhere to go and is skipped.
         EXPECT_EQ(0x31, song.wavetables[1].pairs[126].note);
         EXPECT_STREQ("second", song.instruments[2].name);
         EXPECT_EQ(1, song.instruments[1].wavetableLength);
     }},
    {"odd_wavetable_length",
     [](SongFileBuilder& f) {
         Bytes b(24, 0);
         b[7] = 3;
         // Three bytes end in the middle of the second pair: its waveform comes from the file and
         // its note stays cleared.
         b.insert(b.end(), {0x41, 0x05, 0xFF});
         f.instruments[0] = b;
         f.instruments[1] = namedInstrument("second");
     },
     [] {
         EXPECT_EQ(0xFF, song.wavetables[1].pairs[1].waveform);
         EXPECT_EQ(0x00, song.wavetables[1].pairs[1].note);
         EXPECT_STREQ("second", song.instruments[2].name);
     }},
    {"orderlist_length_255",
     [](SongFileBuilder& f) {
         // A length byte of n is followed by n + 1 bytes, so 255 sevens and one 0xFE make a
         // complete record. The 0xFE must not remain in the last byte, and channel 1 still having
         // its single entry shows that 256 bytes were consumed.
         Bytes b{255};
         for (int i = 0; i < 255; ++i) b.push_back(0x07);
         b.push_back(0xFE);
         f.setOrderlist(0, 0, b);
     },
     [] {
         EXPECT_EQ(kMaxOrderlistEntries, song.orderlistLength[0][0]);
         EXPECT_EQ(0xFF, song.orderlists[0][0].bytes[255]);
         EXPECT_EQ(1, song.orderlistLength[0][1]);
         EXPECT_EQ(7, song.highestUsedPattern);
     }},
    {"orderlist_length_0",
     [](SongFileBuilder& f) { f.setOrderlist(0, 3, {0, 0x09}); },
     [] {
         // Even a length of 0 has one byte after it, and that byte lands in the table as an entry.
         EXPECT_EQ(0x09, song.orderlists[0][3].bytes[0]);
         EXPECT_EQ(1, song.orderlistLength[0][3]);   // the cleared end mark after it remains
         EXPECT_EQ(4, song.orderlists[0][4].bytes[0]);
     }},
    {"names_without_terminator",
     [](SongFileBuilder& f) {
         f.name = std::string(32, 'N');
         f.copyright = std::string(32, 'C');
     },
     [] {
         // The 32nd letter gives way to the terminator, leaving 31. Without it the name would run
         // on into the bytes behind it.
         EXPECT_EQ(std::string(31, 'N'), song.name);
         EXPECT_EQ(std::string(31, 'C'), song.copyright);
         EXPECT_EQ(0, song.author[0]);
     }},
};

class OversizedRecord : public DamagedFile, public ::testing::WithParamInterface<OversizedCase> {};

TEST_P(OversizedRecord, IsClippedAndTheRestStaysInStep) {
    SongFileBuilder f;
    GetParam().damage(f);
    Bytes file = f.build();
    ASSERT_EQ(1, loadSongFromBytes(file.data(), file.size()));
    // Runs before `expectSaneSong`, which ends by saving and reloading the song; bytes that a save
    // does not write would be gone by then.
    GetParam().check();
    expectSaneSong(GetParam().label, 0);
}

INSTANTIATE_TEST_SUITE_P(Records, OversizedRecord, ::testing::ValuesIn(kOversized),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(DamagedFile, ClippedCountsAreWhatTheDecoderReports) {
    SongFileBuilder f;
    // Subtune index 39 makes the file hold 40 subtunes, and the patterns go up to 255. The decoder
    // must report the clipped 32 and 208, yet end at the last byte of the file, having stepped
    // over the surplus.
    for (int c = 0; c < kChannels; ++c) f.setOrderlist(39, c, SongFileBuilder::emptyOrderlist());
    while (f.patterns.size() < 255) f.patterns.push_back(SongFileBuilder::restPattern(1));
    Bytes file = f.build();
    ByteReader in(file.data(), file.size());
    SongLayout counts{};
    ASSERT_EQ(1, decodeSong(in, kChannels, &counts));
    EXPECT_EQ(kSubtunes, counts.subtunes);
    EXPECT_EQ(kPatterns, counts.patterns);
    EXPECT_EQ(file.size(), in.position);
}

TEST_F(DamagedFile, WrongMagicLeavesTheSongAsItWas) {
    buildRichSong();
    auto before = snapshotSong();
    Bytes good = SongFileBuilder().build();
    for (Bytes magic : {Bytes{'T', 'S', 'S', '?'}, Bytes{'t', 's', 's', '!'}, Bytes{'T', 'S', 'I', '!'},
                        Bytes{0, 0, 0, 0}}) {
        Bytes file = good;
        std::copy(magic.begin(), magic.end(), file.begin());
        EXPECT_EQ(0, loadSongFromBytes(file.data(), file.size()));
        // Compares the whole struct, so a reader that cleared the song before looking at the magic
        // would fail here.
        EXPECT_EQ(0, std::memcmp(before.get(), &song, sizeof(Song)));
    }
    Bytes instrument = SongFileBuilder::clearedInstrument();
    // The last of these is the song magic, just as the song loader above was given the instrument
    // one: neither loader accepts the other's files.
    for (Bytes magic : {Bytes{'T', 'S', 'I', '?'}, Bytes{'t', 's', 'i', '!'}, Bytes{'T', 'S', 'S', '!'}}) {
        Bytes file = magic + instrument;
        EXPECT_EQ(0, loadInstrumentFromBytes(file.data(), file.size(), 4));
        EXPECT_EQ(0, std::memcmp(before.get(), &song, sizeof(Song)));
    }
}

// Instrument files.

Bytes instrumentWithStep() {
    clearSong(kClearAll);
    // The seventh value makes the instrument use filter step 12, set below. The encoder appends
    // that step as the last four bytes of the file.
    song.instruments[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 12, 0, "damaged"};
    for (int k = 0; k < 20; ++k) song.wavetables[8].pairs[k] = {0x41, static_cast<uint8_t>(k)};
    song.wavetables[8].pairs[20] = {0xFF, 3};
    song.filterTable.steps[12] = {0xA1, 0x1F, 0x44, 0x00};
    ByteWriter out;
    encodeInstrument(out, 8);
    return out.bytes;
}

// What any instrument load must satisfy: only instrument 3, its wavetable and at most one step
// changed, and the instrument points at a step equal to the one the file carried.
void expectSaneInstrumentLoad(const Song& before, const char* what, size_t at) {
    SCOPED_TRACE(testing::Message() << what << " at " << at);
    Song after;
    // Takes a copy of the loaded song and puts the parts a load may change back to their old
    // state. If the result equals the old song byte for byte, nothing else was written.
    std::memcpy(&after, &song, sizeof(Song));
    int step = song.instruments[3].filterStep;
    ASSERT_LT(step, kFilterSteps);
    std::memcpy(&after.instruments[3], &before.instruments[3], sizeof(Instrument));
    std::memcpy(&after.wavetables[3], &before.wavetables[3], sizeof(Wavetable));
    // Step 0 means no filter step. The table is then not put back, so a change anywhere in it
    // makes the comparison fail.
    if (step) std::memcpy(&after.filterTable.steps[step], &before.filterTable.steps[step], sizeof(FilterStep));
    ASSERT_EQ(0, std::memcmp(&before, &after, sizeof(Song)));
    ASSERT_EQ(1, song.instruments[3].wavetableLength);
}

TEST_F(DamagedFile, InstrumentTruncatedAtEveryLength) {
    Bytes file = instrumentWithStep();
    for (size_t length = 0; length <= file.size(); ++length) {
        clearSong(kClearAll);
        auto before = snapshotSong();
        int loaded = loadInstrumentFromBytes(file.data(), length, 3);
        ASSERT_EQ(length >= 4 ? 1 : 0, loaded) << length;
        if (!loaded) {
            ASSERT_EQ(0, std::memcmp(before.get(), &song, sizeof(Song)));
            continue;
        }
        expectSaneInstrumentLoad(*before, "truncated", length);
        if (HasFatalFailure()) return;
        // The filter step travels only when all four of its bytes are there.
        ASSERT_EQ(length == file.size() ? 1 : 0, song.instruments[3].filterStep) << length;
        // Bytes that were read are the file's, the rest is zero.
        const uint8_t* fields = reinterpret_cast<const uint8_t*>(&song.instruments[3]);
        // The fields start behind the magic. With a length of 7, for example, the first three come
        // from the file and the other three must be zero.
        for (size_t b = 0; b < 6; ++b) ASSERT_EQ(4 + b < length ? file[4 + b] : 0, fields[b]) << length;
    }
}

TEST_F(DamagedFile, InstrumentWithEveryByteReplacedByExtremeValues) {
    Bytes file = instrumentWithStep();
    for (uint8_t value : {0x00, 0x01, 0x40, 0xFE, 0xFF}) {
        for (size_t at = 0; at < file.size(); ++at) {
            // A successful load leaves its instrument and filter step behind, so each round starts
            // from a cleared song.
            clearSong(kClearAll);
            // Changed before the snapshot, so that the comparison does not take it for something
            // the load did.
            song.filterTable.steps[1].next = 40;   // some steps in use
            auto before = snapshotSong();
            Bytes damaged = file;
            damaged[at] = value;
            if (!loadInstrumentFromBytes(damaged.data(), damaged.size(), 3)) {
                ASSERT_LT(at, 4u);
                continue;
            }
            expectSaneInstrumentLoad(*before, "byte replaced", at);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(DamagedFile, InstrumentWavetableLength255IsClippedAndItsStepStillRead) {
    // The magic, seven field bytes and a wavetable length of 255, one more than fits. The name,
    // 255 wavetable bytes and the filter step are appended below.
    Bytes file{'T', 'S', 'I', '!', 1, 2, 3, 4, 5, 6, 7, 255};
    file.resize(file.size() + 16, 'n');
    file.resize(file.size() + 255, 0x21);
    file.insert(file.end(), {0x12, 0x34, 0x56, 0x00});
    ASSERT_EQ(1, loadInstrumentFromBytes(file.data(), file.size(), 3));
    // The last note in the table comes from the file, so clipping dropped no byte that still had
    // room.
    EXPECT_EQ(0x21, song.wavetables[3].pairs[126].note);
    // The one extra wavetable byte was skipped, so the step is the file's last four bytes.
    EXPECT_EQ(1, song.instruments[3].filterStep);
    EXPECT_EQ(0x12, song.filterTable.steps[1].control);
    EXPECT_EQ(0x34, song.filterTable.steps[1].typeTime);
    EXPECT_EQ(0x56, song.filterTable.steps[1].freqSpeed);
}

}  // namespace
