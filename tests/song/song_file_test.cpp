// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstddef>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "song/byte_stream.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song_test_support.h"

namespace {

// Checks song and instrument files byte by byte, along with the name completion, listeners and
// byte streams behind them. A test edits the one global song, saves it into a temporary directory,
// and compares the file with hand-built bytes or loads it back and compares memory with a
// snapshot. The song, the default pattern length and the listener lists outlive a test, so the
// fixture resets them before and after each one. Listeners are plain functions that record into
// globals, which a test sets to a known value before the load it watches.
class SongFile : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        resetSongAndListeners();
    }
    // Listeners registered by one test would still run during the next test's loads and clears, so
    // they are removed even though SetUp resets them too.
    void TearDown() override {
        removeClearListeners();
        removeFileListeners();
        defaultPatternLength = kStartPatternLength;
    }
    // saveSong may complete the name in `path`, so the file is read back through the same variable
    // rather than through `name`. The EXPECT lets a failed save go on to the read, so the caller's
    // comparison reports as well.
    Bytes save(const std::string& name = "song.sng") {
        std::string path = dir.file(name);
        EXPECT_EQ(1, saveSong(path));
        return readWholeFile(path);
    }
};

// Bytes of one song file, built from what the song holds and what its file must say.
struct ByteExactCase {
    const char* label;
    // Runs before the save, on the song as SetUp left it, so it needs to set only what differs
    // from a cleared song.
    std::function<void()> edit;                    // changes the cleared song
    // Runs on a fresh builder that already describes a cleared song's file. It must state the
    // bytes independently of the save code, or both sides could be wrong in the same way.
    std::function<void(SongFileBuilder&)> expect;  // changes the cleared song's file
};

class ByteExact : public SongFile, public ::testing::WithParamInterface<ByteExactCase> {};

// The sizes are asserted first, so the loop can index both buffers. Comparing byte by byte then
// stops at the first difference and names its offset, which points to the record at fault.
TEST_P(ByteExact, SavedFileHoldsExactlyTheseBytes) {
    GetParam().edit();
    SongFileBuilder expected;
    GetParam().expect(expected);
    Bytes file = save();
    Bytes want = expected.build();
    ASSERT_EQ(want.size(), file.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(want[i], file[i]) << "first difference at byte " << i;
}

// Builds one pattern record: a length byte, three bytes per row, then an end row. The length
// counts the end row but not itself, so one listed row and 63 rests give 3 * 65 = 195. It has to
// fit one byte, which allows at most 84 rows before the end row (3 * 85 = 255).
Bytes rows(std::initializer_list<PatternRow> list, int restRows) {
    Bytes b;
    for (const PatternRow& r : list) b.insert(b.end(), {r.note, r.info, r.data});
    for (int i = 0; i < restRows; ++i) b.insert(b.end(), {0x5F, 0, 0});
    b.insert(b.end(), {0xFF, 0, 0});
    b.insert(b.begin(), static_cast<uint8_t>(b.size()));
    return b;
}

// Each case starts from a cleared song, so the order does not matter. In the expected orderlists
// the first byte counts the entries and the 0xFF end mark but not the restart byte after them:
// four entries give 5, then the entries, 0xFF and the restart.
const ByteExactCase kByteExactCases[] = {
    {"cleared_song", [] {}, [](SongFileBuilder&) {}},
    {"names",
     [] {
         std::strcpy(song.name, "Tune");
         std::strcpy(song.author, "Someone");
         std::memset(song.copyright, 'c', 31);
     },
     [](SongFileBuilder& f) {
         f.name = "Tune";
         f.author = "Someone";
         f.copyright = std::string(31, 'c');
     }},
    {"four_entries_restart_two",
     [] { setOrderlistEntries(0, 2, {2, 0xD3, 0xF2, 1}, 2); },
     [](SongFileBuilder& f) { f.setOrderlist(0, 2, {5, 2, 0xD3, 0xF2, 1, 0xFF, 2}); }},
    {"empty_orderlist_keeps_its_restart_byte",
     [] { setOrderlistEntries(0, 5, {}, 7); },
     [](SongFileBuilder& f) {
         // With no entries the count is 1, for the end mark alone, and the restart byte 7 still
         // follows it.
         f.setOrderlist(0, 5, {1, 0xFF, 7});
         f.patterns.pop_back();   // pattern 5 is no longer named
     }},
    {"partly_filled_later_subtune_is_kept",
     [] {
         for (int c = 0; c < kChannels; ++c) setOrderlistEntries(3, c, {1}, 0);
         // Only three channels of subtune 5 get entries. One filled channel is enough to keep a
         // subtune, and its other channels are then written as empty orderlists, since a stored
         // subtune has a record for every channel.
         for (int c = 0; c < 3; ++c) setOrderlistEntries(5, c, {2, 3}, 1);
     },
     [](SongFileBuilder& f) {
         for (int c = 0; c < kChannels; ++c) f.setOrderlist(3, c, SongFileBuilder::orderlist({1}, 0));
         for (int c = 0; c < 3; ++c) f.setOrderlist(5, c, SongFileBuilder::orderlist({2, 3}, 1));
         for (int c = 3; c < kChannels; ++c) f.setOrderlist(5, c, SongFileBuilder::emptyOrderlist());
     }},
    {"single_channel_subtune_counts",
     [] { setOrderlistEntries(31, 4, {0}, 0); },
     [](SongFileBuilder& f) { f.setOrderlist(31, 4, SongFileBuilder::orderlist({0}, 0)); }},
    {"pattern_outside_the_orderlists_is_kept",
     [] { song.patterns[9].rows[0] = {0x30, 0x08, 0}; },
     [](SongFileBuilder& f) {
         while (f.patterns.size() < 9) f.patterns.push_back(SongFileBuilder::restPattern(64));
         // Pattern records carry no number, only their position. The loop above fills places up to
         // 8 with rest patterns so that this record lands at index 9.
         f.patterns.push_back(rows({{0x30, 0x08, 0}}, 63));
     }},
    {"pattern_207_with_only_a_command",
     [] { song.patterns[207].rows[63].data = 1; },
     [](SongFileBuilder& f) {
         while (f.patterns.size() < 207) f.patterns.push_back(SongFileBuilder::restPattern(64));
         f.patterns.push_back(rows({}, 64));
         // The offset skips the length byte and 63 rows of three bytes, then takes the third byte
         // of row 63: 1 + 189 + 2 = 192.
         f.patterns.back()[1 + 3 * 63 + 2] = 1;
     }},
    {"pattern_with_other_length_is_kept",
     [] {
         // An end row at row 10 leaves ten rows. The pattern holds nothing but rests, yet a length
         // other than the default is enough to have it stored, along with the patterns before it.
         song.patterns[20].rows[10].note = kNoteEndRow;
         recountSong();
     },
     [](SongFileBuilder& f) {
         while (f.patterns.size() < 20) f.patterns.push_back(SongFileBuilder::restPattern(64));
         f.patterns.push_back(SongFileBuilder::restPattern(10));
     }},
    {"rows_after_the_end_row_are_not_stored",
     [] {
         // The end row moves up to row 1, so the record keeps one rest and the end row. The note
         // placed in row 2 must not reach the file, and pattern 30 must not raise the number of
         // stored patterns.
         song.patterns[2].rows[1].note = kNoteEndRow;
         song.patterns[2].rows[2] = {0x10, 0x11, 0x12};
         song.patterns[30].rows[70] = {0x10, 0x11, 0x12};   // after its end row: holds nothing
     },
     [](SongFileBuilder& f) { f.patterns[2] = SongFileBuilder::restPattern(1); }},
    {"eighty_row_pattern",
     [] {
         // This overwrites the cleared pattern's end row at 64 and writes no new one, yet the
         // pattern is expected to end at row 80.
         for (int r = 64; r < 80; ++r) song.patterns[1].rows[r].note = kNoteKeyOff;
     },
     [](SongFileBuilder& f) {
         Bytes b = SongFileBuilder::restPattern(80);
         for (int r = 64; r < 80; ++r) b[1 + 3 * r] = 0x5E;
         f.patterns[1] = b;
         // 80 rows and the end row take 3 * 81 = 243 bytes.
         ASSERT_EQ(243, f.patterns[1][0]);
     }},
    {"instrument_with_three_steps",
     [] {
         Instrument& i = song.instruments[1];
         // The 0x55 is the wavetable length held in memory. The file must not repeat it: it stores
         // 8, the byte count of the four pairs set below, end pair included.
         i = {0x09, 0xA0, 0x81, 0x20, 0x10, 0xE0, 0x03, 0x55, "lead"};
         Wavetable& w = song.wavetables[1];
         w.pairs[0] = {0x41, 0x00};
         w.pairs[1] = {0x40, 0x8C};
         w.pairs[2] = {0x03, 0x0C};
         w.pairs[3] = {0xFF, 0x02};
     },
     [](SongFileBuilder& f) {
         Bytes b{0x09, 0xA0, 0x81, 0x20, 0x10, 0xE0, 0x03, 8};
         Bytes name(16, 0);
         std::memcpy(name.data(), "lead", 4);
         b.insert(b.end(), name.begin(), name.end());
         b.insert(b.end(), {0x41, 0x00, 0x40, 0x8C, 0x03, 0x0C, 0xFF, 0x02});
         // Instrument 0 is not stored, so instrument 1 is the first record and the builder's index
         // is one less than the instrument number.
         f.instruments[0] = b;
     }},
    {"end_mark_in_pair_one",
     [] { song.wavetables[31].pairs[0] = {0xFF, 0x00}; },
     [](SongFileBuilder& f) {
         // 24 bytes are the eight fields and the 16-byte name. Byte 7 is the wavetable's byte
         // count, here 2 because the end mark sits in the very first pair.
         Bytes b(24, 0);
         b[7] = 2;
         b.insert(b.end(), {0xFF, 0x00});
         f.instruments[30] = b;
     }},
    {"wavetable_without_end_mark",
     [] {
         for (int k = 0; k < kWavetablePairs; ++k) song.wavetables[7].pairs[k] = {0x21, static_cast<uint8_t>(k)};
     },
     [](SongFileBuilder& f) {
         Bytes b(24, 0);
         // Without an end mark the whole table is stored: 127 pairs of two bytes, 254, which still
         // fits the one-byte count.
         b[7] = 254;
         for (int k = 0; k < kWavetablePairs; ++k) b.insert(b.end(), {0x21, static_cast<uint8_t>(k)});
         f.instruments[6] = b;
     }},
    {"filter_table",
     [] {
         song.filterTable.steps[0] = {0x00, 0x00, 0x05, 0x06};
         song.filterTable.steps[63] = {0xF7, 0x1F, 0x40, 0x3E};
     },
     [](SongFileBuilder& f) {
         std::memcpy(f.filterTable.data(), "\x00\x00\x05\x06", 4);
         // Step 63 starts at 63 * 4 = 252. The length is given explicitly because step data may
         // hold zero bytes, at which a string copy would stop.
         std::memcpy(f.filterTable.data() + 252, "\xF7\x1F\x40\x3E", 4);
     }},
};

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Songs, ByteExact, ::testing::ValuesIn(kByteExactCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SongFile, RichSongSurvivesSaveLoadSaveByteForByte) {
    buildRichSong();
    auto original = snapshotSong();
    Bytes first = save("a.sng");
    // Clearing between save and load means that whatever matches afterwards can only have come
    // from the file.
    clearSong(kClearAll);
    ASSERT_EQ(1, loadSong(dir.file("a.sng")));
    SongLayout layout = layoutToSave();
    EXPECT_EQ(10, layout.subtunes);
    // The count is one more than the highest used pattern, 0x40.
    EXPECT_EQ(0x41, layout.patterns);
    expectSameStoredSong(*original, song, layout.subtunes, layout.patterns);
    Bytes second = save("b.sng");
    EXPECT_EQ(first, second);
}

// A copy of the stored tables taken as the recovery copy takes it (the derived values left
// stale): its bytes are the save's, and the song in memory is not touched.
TEST_F(SongFile, ACopyOfTheTablesEncodesAsTheSaveWould) {
    buildRichSong();
    Bytes saved = save("a.sng");
    static Song copy;
    std::memset(static_cast<void*>(&copy), 0, sizeof copy);
    // Copies only the members that lie before orderlistLength; the derived values from there on
    // stay zero. The test therefore depends on the member order of Song: a stored table moved
    // behind orderlistLength would be missing from the copy.
    std::memcpy(static_cast<void*>(&copy), static_cast<const void*>(&song), offsetof(Song, orderlistLength));
    auto before = snapshotSong();
    ByteWriter out;
    encodeSongCopy(out, copy);
    EXPECT_EQ(out.bytes, saved);
    EXPECT_EQ(std::memcmp(before.get(), &song, sizeof song), 0);
}

TEST_F(SongFile, LoadRecountsAndSetsTheLoadedInstrumentLengthToOne) {
    buildRichSong();
    save("a.sng");
    clearSong(kClearAll);
    ASSERT_EQ(1, loadSong(dir.file("a.sng")));
    EXPECT_EQ(kMaxOrderlistEntries, song.orderlistLength[1][3]);
    EXPECT_EQ(4, song.orderlistLength[2][5]);
    // Worked out for pattern 7: 1 + 49 % 80 = 50 rows.
    EXPECT_EQ(1 + (7 * 7) % 80, song.patternLength[7]);
    EXPECT_EQ(0x40, song.highestUsedPattern);
    for (int i = 1; i < kInstruments; ++i) EXPECT_EQ(1, song.instruments[i].wavetableLength) << i;
    EXPECT_EQ(0, song.instruments[0].wavetableLength);
    // Patterns beyond the stored count keep their cleared contents.
    EXPECT_EQ(64, song.patternLength[0x41]);
}

TEST_F(SongFile, SaveSetsTheInstrumentLengthToOneAndLeavesTheSongAsItWas) {
    buildRichSong();
    song.instruments[3].wavetableLength = 77;
    auto before = snapshotSong();
    save();
    EXPECT_EQ(1, song.instruments[3].wavetableLength);
    // The saved instruments' length is the one change a save may make. Putting it into the
    // snapshot lets a single comparison cover the whole song.
    for (int i = kFirstStoredInstrument; i < kInstruments; ++i) before->instruments[i].wavetableLength = 1;
    EXPECT_EQ(0, std::memcmp(before.get(), &song, sizeof(Song)));
}

TEST_F(SongFile, RestartByteFEBecomesEndMarkOnLoad) {
    SongFileBuilder f;
    // The count 3 covers 0x01, 0x02 and 0xFF, so index 3 is the restart byte, and its 0xFE must
    // load as 0xFF.
    f.setOrderlist(0, 1, {3, 0x01, 0x02, 0xFF, 0xFE});   // L = 3: index 3 is 0xFE
    f.setOrderlist(0, 2, {1, 0xFE, 0xFE});               // only the byte at index L changes
    writeWholeFile(dir.file("fe.sng"), f.build());
    ASSERT_EQ(1, loadSong(dir.file("fe.sng")));
    const uint8_t* ch1 = song.orderlists[0][1].bytes;
    EXPECT_EQ(0x01, ch1[0]);
    EXPECT_EQ(0x02, ch1[1]);
    EXPECT_EQ(0xFF, ch1[2]);
    EXPECT_EQ(0xFF, ch1[3]);
    EXPECT_EQ(0xFE, song.orderlists[0][2].bytes[0]);
    EXPECT_EQ(0xFF, song.orderlists[0][2].bytes[1]);
}

TEST_F(SongFile, MissingFileAndWrongMagicLeaveTheSongUnchanged) {
    buildRichSong();
    auto before = snapshotSong();
    // Each bad file differs from this loadable one in a single magic byte, so only the magic can
    // be the reason for the refusal. The three-byte and empty files end before the magic does.
    Bytes good = SongFileBuilder().build();
    Bytes wrongMagic = good;
    wrongMagic[3] = '?';
    Bytes instrumentMagic = good;
    instrumentMagic[2] = 'I';
    writeWholeFile(dir.file("wrong.sng"), wrongMagic);
    writeWholeFile(dir.file("ins.sng"), instrumentMagic);
    writeWholeFile(dir.file("short.sng"), {'T', 'S', 'S'});
    writeWholeFile(dir.file("empty.sng"), {});
    for (const char* name : {"missing.sng", "wrong.sng", "ins.sng", "short.sng", "empty.sng", ""}) {
        EXPECT_EQ(0, loadSong(dir.file(name))) << name;
        EXPECT_EQ(0, std::memcmp(before.get(), &song, sizeof(Song))) << name;
    }
}

// The extension is added only when the whole path has no dot and at most 55 characters. A dot in a
// directory part counts as well, so "dir.d/tune" stays as it is, while 55 letters grow to 59
// characters and 56 letters are left alone.
TEST(FileNameCompletion, AppendsTheExtensionOnlyToShortNamesWithoutADot) {
    struct Case {
        std::string name;
        std::string completed;
    } cases[] = {
        {"tune", "tune.sng"},
        {"tune.old", "tune.old"},
        {"tune.", "tune."},
        {"dir.d/tune", "dir.d/tune"},
        {"./tune", "./tune"},
        {"/tmp/x/tune", "/tmp/x/tune.sng"},
        {std::string(55, 'a'), std::string(55, 'a') + ".sng"},
        {std::string(56, 'a'), std::string(56, 'a')},
        {"", ".sng"},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        // The expected return value follows from the two names: 1 exactly when the name changes.
        bool appends = c.name != c.completed;
        EXPECT_EQ(appends, completeFileName(name, kSongExtension) == 1) << c.name;
        EXPECT_EQ(c.completed, name);
    }
    std::string instrument = "bass";
    completeFileName(instrument, kInstrumentExtension);
    EXPECT_EQ("bass.ins", instrument);
}

TEST_F(SongFile, SavingCompletesTheNameTheCallerKeeps) {
    // The completion looks at the full path, so this expectation needs a temporary directory whose
    // path has no dot and is short enough to stay within the length limit.
    std::string path = dir.file("tune");
    ASSERT_EQ(1, saveSong(path));
    EXPECT_EQ(dir.file("tune.sng"), path);
    EXPECT_TRUE(fileExists(dir.file("tune.sng")));

    std::string old = dir.file("tune.old");
    ASSERT_EQ(1, saveSong(old));
    EXPECT_EQ(dir.file("tune.old"), old);
    EXPECT_TRUE(fileExists(old));

    std::string ins = dir.file("inst");
    ASSERT_EQ(1, saveInstrument(ins, 1));
    EXPECT_EQ(dir.file("inst.ins"), ins);
    EXPECT_TRUE(fileExists(ins));
    // Compares the complete listing, so a file left behind under an uncompleted or temporary name
    // fails the test too.
    EXPECT_EQ((std::vector<std::string>{"inst.ins", "tune.old", "tune.sng"}), dir.entries());
}

// The load listener sees the loaded song, and loadedChannelPattern picks the shown patterns.
int loadedCalls = 0;
int loadedPatterns[kChannels];

// Asks for the patterns from inside the callback, which shows that the new orderlists are already
// in place when listeners run.
void recordLoaded() {
    ++loadedCalls;
    for (int c = 0; c < kChannels; ++c) loadedPatterns[c] = loadedChannelPattern(0, c);
}

TEST_F(SongFile, LoadListenerRunsAfterALoadAndSeesTheChannelPatterns) {
    setOrderlistEntries(0, 0, {0x12, 0x13}, 0);
    setOrderlistEntries(0, 1, {0xF3, 0x22}, 0);         // transpose first: second entry
    setOrderlistEntries(0, 2, {0xD1, 0xE0, 0x05}, 0);   // neither of the first two: channel
    setOrderlistEntries(0, 3, {}, 0);                   // empty: channel keeps its pattern
    setOrderlistEntries(0, 4, {0xFE}, 0);               // one non-pattern entry: channel
    setOrderlistEntries(0, 5, {0xCF}, 0);
    save();
    // Reset here because the counter is a global, and registered after the save so that only loads
    // can count.
    loadedCalls = 0;
    addSongLoadedListener(recordLoaded);
    // Registering the same function twice must still give one call per load.
    addSongLoadedListener(recordLoaded);
    ASSERT_EQ(1, loadSong(dir.file("song.sng")));
    EXPECT_EQ(1, loadedCalls);
    // The first pattern number among an orderlist's first two entries wins, else the channel's own
    // number. Channel 2 has a pattern only as its third entry and so gives 2, and -1 stands for an
    // empty orderlist. 0xCF is still a pattern number.
    const int expected[kChannels] = {0x12, 0x22, 2, -1, 4, 0xCF};
    for (int c = 0; c < kChannels; ++c) EXPECT_EQ(expected[c], loadedPatterns[c]) << c;

    EXPECT_EQ(0, loadSong(dir.file("missing.sng")));
    EXPECT_EQ(1, loadedCalls);
}

ClearSelection loadClear;
int loadClearCalls = 0;
void recordLoadClear(const ClearSelection& s) {
    loadClear = s;
    ++loadClearCalls;
}

TEST_F(SongFile, LoadClearsEverythingThroughTheClearListeners) {
    save();
    loadClearCalls = 0;
    addClearListener(recordLoadClear);
    ASSERT_EQ(1, loadSong(dir.file("song.sng")));
    EXPECT_EQ(1, loadClearCalls);
    EXPECT_TRUE(loadClear.orderlists && loadClear.patterns && loadClear.instruments && loadClear.filterTable &&
                loadClear.names);
    // A failed load must not clear anything, so the listener's count stays at 1.
    EXPECT_EQ(0, loadSong(dir.file("nothing.sng")));
    EXPECT_EQ(1, loadClearCalls);
}

TEST_F(SongFile, LoadedSongReplacesEverythingTheFileDoesNotHold) {
    // The file holds subtune 0 and six patterns; whatever was in memory beyond them is cleared.
    writeWholeFile(dir.file("small.sng"), SongFileBuilder().build());
    buildRichSong();
    ASSERT_EQ(1, loadSong(dir.file("small.sng")));
    EXPECT_EQ(0, song.orderlistLength[9][0]);
    EXPECT_EQ(64, song.patternLength[7]);
    EXPECT_EQ(kNoteRest, song.patterns[0x40].rows[5].note);
    EXPECT_EQ(0, song.name[0]);
}

// Instrument files.

Bytes instrumentFile(const Bytes& fields, const Bytes& wave, const Bytes& step = {}) {
    Bytes b{'T', 'S', 'I', '!'};
    b.insert(b.end(), fields.begin(), fields.end());
    b.insert(b.end(), wave.begin(), wave.end());
    b.insert(b.end(), step.begin(), step.end());
    return b;
}

// `w` is the wavetable's byte count and has to match the bytes the caller passes to
// instrumentFile. The name may have at most 16 characters, since it is copied into a buffer of
// that size.
Bytes fields(uint8_t filterStep, uint8_t w, const char* name) {
    Bytes b{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, filterStep, w};
    Bytes n(16, 0);
    std::memcpy(n.data(), name, std::strlen(name));
    b.insert(b.end(), n.begin(), n.end());
    return b;
}

TEST_F(SongFile, InstrumentFileBytes) {
    struct Case {
        const char* label;
        std::function<void()> edit;
        Bytes expected;
    } cases[] = {
        {"cleared", [] {}, instrumentFile(Bytes(7, 0) + Bytes{4} + Bytes(16, 0), {0, 0, 0xFF, 0})},
        {"with_filter_step",
         [] {
             song.instruments[5] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 9, 1, "pad"};
             // Pair 0 keeps its cleared zeros, so three pairs are stored and the count is 6.
             song.wavetables[5].pairs[1] = {0x21, 0x80};
             song.wavetables[5].pairs[2] = {0xFF, 0x01};
             song.filterTable.steps[9] = {0xF1, 0x1F, 0x30, 0x0A};
         },
         instrumentFile(fields(9, 6, "pad"), {0, 0, 0x21, 0x80, 0xFF, 0x01}, {0xF1, 0x1F, 0x30, 0x0A})},
        {"filter_step_above_63_masked",
         [] {
             // The instrument's byte is stored unchanged as 0x49, while the step added at the end
             // of the file is number 0x49 & 63 = 9.
             song.instruments[5].filterStep = 0x49;
             song.filterTable.steps[9] = {0xF2, 0x2F, 0x31, 0x0B};
         },
         instrumentFile(Bytes(6, 0) + Bytes{0x49, 4} + Bytes(16, 0), {0, 0, 0xFF, 0}, {0xF2, 0x2F, 0x31, 0x0B})},
    };
    for (const Case& c : cases) {
        clearSong(kClearAll);
        c.edit();
        std::string path = dir.file(std::string(c.label) + ".ins");
        ASSERT_EQ(1, saveInstrument(path, 5)) << c.label;
        EXPECT_EQ(c.expected, readWholeFile(path)) << c.label;
        EXPECT_EQ(1, song.instruments[5].wavetableLength);
    }
}

TEST_F(SongFile, InstrumentZeroAndNumbersOutsideTheTableAreRefused) {
    auto before = snapshotSong();
    // The file is a good one, so only the instrument number can make the load fail.
    writeWholeFile(dir.file("x.ins"), instrumentFile(fields(0, 2, "x"), {0xFF, 0}));
    for (int i : {0, -1, 32, 1000}) {
        std::string path = dir.file("out");
        EXPECT_EQ(0, saveInstrument(path, i)) << i;
        EXPECT_EQ(0, loadInstrument(dir.file("x.ins"), i)) << i;
    }
    EXPECT_FALSE(fileExists(dir.file("out.ins")));
    EXPECT_EQ(0, std::memcmp(before.get(), &song, sizeof(Song)));
}

// -1 is no step number, so it shows that the listener has not run.
int filterStepSeen = -1;
void recordFilterStep(int step) {
    filterStepSeen = step;
}

// Steps 9 and 12 both equal the file's step, and the lower one is taken. The number 3 stored in
// the file means nothing in this song: the instrument is pointed at 9 and the table stays as it
// was.
TEST_F(SongFile, LoadedInstrumentReusesAnEqualFilterStep) {
    song.filterTable.steps[9] = {0xF1, 0x1F, 0x30, 0x0A};
    song.filterTable.steps[12] = {0xF1, 0x1F, 0x30, 0x0A};
    writeWholeFile(dir.file("a.ins"), instrumentFile(fields(3, 4, "a"), {0x41, 0, 0xFF, 0}, {0xF1, 0x1F, 0x30, 0x0A}));
    auto before = snapshotSong();
    filterStepSeen = -1;
    addInstrumentFilterListener(recordFilterStep);
    ASSERT_EQ(1, loadInstrument(dir.file("a.ins"), 2));
    EXPECT_EQ(9, song.instruments[2].filterStep);
    EXPECT_EQ(9, filterStepSeen);
    EXPECT_EQ(0, std::memcmp(&before->filterTable, &song.filterTable, sizeof(FilterTable)));
}

TEST_F(SongFile, LoadedInstrumentAppendsANewFilterStepAfterTheHighestInUse) {
    song.instruments[7].filterStep = 4;                   // steps up to 4 in use: d = 5
    song.filterTable.steps[4] = {0x00, 0x10, 0x01, 0x03};
    const Bytes step{0x77, 0x1F, 0x42, 0x04};
    // The file calls its step 20, but it goes into the first place after those in use, and the
    // instrument gets that new number.
    writeWholeFile(dir.file("b.ins"), instrumentFile(fields(20, 2, "b"), {0xFF, 0}, step));
    filterStepSeen = -1;
    addInstrumentFilterListener(recordFilterStep);
    ASSERT_EQ(1, loadInstrument(dir.file("b.ins"), 3));
    EXPECT_EQ(5, song.instruments[3].filterStep);
    EXPECT_EQ(5, filterStepSeen);
    EXPECT_EQ(0, std::memcmp(&song.filterTable.steps[5], step.data(), 4));
}

// A full table does not fail the load. The instrument arrives with filter step 0, the table is
// untouched and the listener is not called.
TEST_F(SongFile, LoadedInstrumentDropsItsStepWhenTheTableIsFull) {
    song.filterTable.steps[63].next = 63;   // highestUsedFilterStep = 64
    auto before = snapshotSong();
    writeWholeFile(dir.file("c.ins"), instrumentFile(fields(20, 2, "c"), {0xFF, 0}, {0x77, 0x1F, 0x42, 0x04}));
    filterStepSeen = -1;
    addInstrumentFilterListener(recordFilterStep);
    ASSERT_EQ(1, loadInstrument(dir.file("c.ins"), 3));
    EXPECT_EQ(0, song.instruments[3].filterStep);
    EXPECT_EQ(-1, filterStepSeen);
    EXPECT_EQ(0, std::memcmp(&before->filterTable, &song.filterTable, sizeof(FilterTable)));
}

TEST_F(SongFile, LoadingAnInstrumentChangesOnlyThatInstrumentAndItsWavetable) {
    buildRichSong();
    std::string path = dir.file("i.ins");
    // Without a filter step the file carries no step data, so loading it has no reason to touch
    // the filter table.
    song.instruments[6].filterStep = 0;
    ASSERT_EQ(1, saveInstrument(path, 6));
    auto before = snapshotSong();
    ASSERT_EQ(1, loadInstrument(path, 11));

    // Instrument 11 now is instrument 6, with zeros after its stored pairs.
    Instrument expected = before->instruments[6];
    expected.wavetableLength = 1;
    EXPECT_EQ(0, std::memcmp(&expected, &song.instruments[11], sizeof expected));
    int w = 2 + 2 * 30;   // instrument 6: 30 steps and the end pair
    EXPECT_EQ(0, std::memcmp(before->wavetables[6].pairs, song.wavetables[11].pairs, static_cast<size_t>(w)));
    // Zeros are required up to the end of the table, so nothing of instrument 11's earlier,
    // possibly longer wavetable may remain.
    for (int b = w; b < kWavetableBytes; ++b)
        ASSERT_EQ(0, reinterpret_cast<const uint8_t*>(song.wavetables[11].pairs)[b]) << b;

    // Everything else is as it was.
    std::memcpy(&before->instruments[11], &song.instruments[11], sizeof(Instrument));
    std::memcpy(&before->wavetables[11], &song.wavetables[11], sizeof(Wavetable));
    // The snapshot has just taken over instrument 11 and its wavetable, so those two match by
    // construction and any difference lies elsewhere in the song.
    EXPECT_EQ(0, std::memcmp(before.get(), &song, sizeof(Song)));
}

// The wavetable has three steps and its end pair at index 3. Loading must keep that mark and add
// none in the last pair, index 126, and a second save must give the same file.
TEST_F(SongFile, InstrumentWithoutEndMarkGetsNoEndMarkInPair127WhenLoaded) {
    for (int k = 0; k < 3; ++k) song.wavetables[1].pairs[k] = {0x41, 0};
    song.wavetables[1].pairs[3] = {0xFF, 0x01};
    std::string path = dir.file("w.ins");
    ASSERT_EQ(1, saveInstrument(path, 1));
    clearSong(kClearAll);
    ASSERT_EQ(1, loadInstrument(path, 1));
    EXPECT_EQ(0, song.wavetables[1].pairs[126].waveform);
    EXPECT_EQ(0xFF, song.wavetables[1].pairs[3].waveform);
    Bytes again;
    std::string path2 = dir.file("w2.ins");
    ASSERT_EQ(1, saveInstrument(path2, 1));
    EXPECT_EQ(readWholeFile(path), readWholeFile(path2));
}

}  // namespace

namespace {

TEST(ByteStream, WriterPutsSixteenBitValuesLowByteFirst) {
    ByteWriter out;
    out.writeByte(0xAB);
    out.write16(0x1234);
    out.write16(0xFF00);
    out.writeBytes("xy", 2);
    EXPECT_EQ((Bytes{0xAB, 0x34, 0x12, 0x00, 0xFF, 'x', 'y'}), out.bytes);
}

TEST(ByteStream, ReaderNeverGoesPastItsData) {
    const uint8_t data[] = {1, 2, 3, 4, 5};
    // Reading 1, then 2 and 3, leaves a single byte, so the request for eight returns 1 and
    // changes only the first byte of the buffer. Later reads return 0 and leave their target
    // alone.
    ByteReader in(data, 4);   // the fifth byte is not part of it
    uint8_t b = 0;
    ASSERT_EQ(1, in.readByte(b));
    EXPECT_EQ(1, b);
    uint8_t buffer[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(2u, in.readBytes(buffer, 2));
    EXPECT_EQ(2, buffer[0]);
    EXPECT_EQ(3, buffer[1]);
    EXPECT_EQ(1u, in.readBytes(buffer, 8));
    EXPECT_EQ(4, buffer[0]);
    EXPECT_EQ(3, buffer[1]);   // untouched by the short read
    EXPECT_EQ(9, buffer[2]);
    b = 0x77;
    EXPECT_EQ(0, in.readByte(b));
    EXPECT_EQ(0x77, b);
    EXPECT_EQ(0u, in.skip(3));
    ByteReader again(data, 5);
    EXPECT_EQ(3u, again.skip(3));
    // A skip past the end stops there and returns the bytes it really passed: 2 of the 10 asked
    // for, with the position at 5.
    EXPECT_EQ(2u, again.skip(10));
    EXPECT_EQ(5u, again.position);
}

}  // namespace
