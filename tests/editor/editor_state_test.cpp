// SPDX-License-Identifier: GPL-2.0-or-later
// EditorState start values, the editor's share of each part of a song clear, of a song
// load and of an instrument load, through the song's own clear and load operations.
#include <gtest/gtest.h>

#include <cstring>

#include "editor/editor_state.h"
#include "player/play_control.h"
#include "player/player.h"
#include "song/byte_stream.h"
#include "song/song.h"
#include "song/song_file.h"

namespace {

class EditorStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        removeClearListeners();
        removeFileListeners();
        addClearListener(playerClearListener);
        addClearListener(clearEditorForSong);
        addSongLoadedListener(editorSongLoaded);
        addInstrumentFilterListener(editorInstrumentFilter);
        resetEditorState();
        defaultPatternLength = kStartPatternLength;
        clearSong(kClearAll);
    }
    void TearDown() override {
        removeClearListeners();
        removeFileListeners();
    }
};

TEST_F(EditorStateTest, StartValues) {
    const EditorState& e = editorState;
    EXPECT_EQ(e.editMode, PatternEdit);
    EXPECT_EQ(e.patternChannel, 0);
    EXPECT_EQ(e.patternColumn, 0);
    EXPECT_EQ(e.patternRow, 0);
    EXPECT_EQ(e.patternViewTop, -11);
    for (int c = 0; c < kChannels; ++c) EXPECT_EQ(e.channelPattern[c], c);
    EXPECT_EQ(e.markChannel, -1);
    EXPECT_EQ(e.markStart, 0);
    EXPECT_EQ(e.markEnd, 0);
    EXPECT_EQ(e.octave, 2);
    EXPECT_EQ(e.autoAdvance, 0);
    EXPECT_FALSE(e.recordMode);
    EXPECT_EQ(e.subtune, 0);
    EXPECT_EQ(e.orderChannel, 0);
    EXPECT_EQ(e.orderPosition, 0);
    EXPECT_EQ(e.orderDigit, 0);
    EXPECT_EQ(e.orderViewStart, 0);
    for (int c = 0; c < kChannels; ++c) EXPECT_EQ(startPosition[c], 0);
    EXPECT_EQ(e.instrument, 1);
    EXPECT_EQ(e.instrumentRow, 0);
    EXPECT_EQ(e.instrumentColumn, 0);
    EXPECT_EQ(e.wavePosition, 0);
    EXPECT_EQ(e.waveViewTop, 0);
    EXPECT_EQ(e.filterNumber, 0);
    EXPECT_EQ(e.songNameRow, 0);
    // Every clipboard starts empty, all zeros.
    EXPECT_EQ(e.patternClipboardLength, 0);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&e.patternClipboard);
    for (size_t i = 0; i < sizeof e.patternClipboard; ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(e.effectClipboard.command, 0);
    EXPECT_EQ(e.effectClipboard.data, 0);
    for (uint8_t b : e.orderlistClipboard.bytes) ASSERT_EQ(b, 0);
    bytes = reinterpret_cast<const uint8_t*>(&e.instrumentClipboard);
    for (size_t i = 0; i < sizeof e.instrumentClipboard; ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(e.filterClipboard.control, 0);
    EXPECT_EQ(e.filterClipboard.next, 0);
}

// Every field a clear can touch moved away from its cleared value.
void moveEverything() {
    EditorState& e = editorState;
    e.editMode = InstrumentEdit;
    e.patternChannel = 3;
    e.patternColumn = 4;
    e.patternRow = 20;
    e.patternViewTop = 9;
    for (int c = 0; c < kChannels; ++c) e.channelPattern[c] = 100 + c;
    e.markChannel = 2;
    e.octave = 5;
    e.subtune = 7;
    e.orderChannel = 4;
    e.orderPosition = 12;
    e.orderDigit = 1;
    e.orderViewStart = 3;
    for (int c = 0; c < kChannels; ++c) startPosition[c] = 2;
    e.instrument = 9;
    e.instrumentRow = 5;
    e.instrumentColumn = 3;
    e.wavePosition = 40;
    e.waveViewTop = 37;
    e.filterNumber = 17;
    e.songNameRow = 2;
    e.patternClipboardLength = 3;
    e.orderlistClipboard.bytes[0] = 0x11;
    e.instrumentClipboard.instrument.attackDecay = 0x22;
    e.instrumentClipboard.wavetable.pairs[5].note = 0x33;
    e.filterClipboard.control = 0x44;
}

struct ClearCase {
    const char* name;
    ClearSelection selection;
};

TEST_F(EditorStateTest, EachClearedPartResetsItsEditorFields) {
    const ClearCase cases[] = {
        {"nothing", {false, false, false, false, false}},
        {"orderlists", {true, false, false, false, false}},
        {"patterns", {false, true, false, false, false}},
        {"instruments", {false, false, true, false, false}},
        {"filter table", {false, false, false, true, false}},
        {"names", {false, false, false, false, true}},
        {"all", kClearAll},
    };
    for (const ClearCase& k : cases) {
        SCOPED_TRACE(k.name);
        moveEverything();
        clearSong(k.selection);
        const EditorState& e = editorState;
        const ClearSelection& s = k.selection;
        EXPECT_EQ(e.markChannel, -1);   // every clear
        // Orderlists: their cursor, the pattern cursor, channel patterns, start positions.
        EXPECT_EQ(e.subtune, s.orderlists ? 0 : 7);
        EXPECT_EQ(e.orderChannel, s.orderlists ? 0 : 4);
        EXPECT_EQ(e.orderPosition, s.orderlists ? 0 : 12);
        EXPECT_EQ(e.orderDigit, s.orderlists ? 0 : 1);
        EXPECT_EQ(e.orderViewStart, s.orderlists ? 0 : 3);
        EXPECT_EQ(e.patternChannel, s.orderlists ? 0 : 3);
        EXPECT_EQ(e.patternRow, s.orderlists ? 0 : 20);
        EXPECT_EQ(e.patternColumn, s.orderlists ? 0 : 4);
        EXPECT_EQ(e.patternViewTop, s.orderlists ? -11 : 9);
        for (int c = 0; c < kChannels; ++c) {
            EXPECT_EQ(e.channelPattern[c], s.orderlists ? c : 100 + c);
            EXPECT_EQ(startPosition[c], s.orderlists ? 0 : 2);
        }
        // Names: the song name row.
        EXPECT_EQ(e.songNameRow, s.names ? 0 : 2);
        // Instruments: the instrument cursor and clipboard.
        EXPECT_EQ(e.instrument, s.instruments ? 1 : 9);
        EXPECT_EQ(e.instrumentRow, s.instruments ? 0 : 5);
        EXPECT_EQ(e.instrumentColumn, s.instruments ? 0 : 3);
        EXPECT_EQ(e.wavePosition, s.instruments ? 0 : 40);
        // The wavetable view follows the cursor back to pair 1, so the cursor pair is shown.
        EXPECT_EQ(e.waveViewTop, s.instruments ? 0 : 37);
        EXPECT_EQ(e.instrumentClipboard.instrument.attackDecay, s.instruments ? 0 : 0x22);
        EXPECT_EQ(e.instrumentClipboard.wavetable.pairs[5].note, s.instruments ? 0 : 0x33);
        // Filter table: the filter step shown.
        EXPECT_EQ(e.filterNumber, s.filterTable ? 0 : 17);
        // Never touched by a clear: mode, octave and the other clipboards.
        EXPECT_EQ(e.editMode, InstrumentEdit);
        EXPECT_EQ(e.octave, 5);
        EXPECT_EQ(e.patternClipboardLength, 3);
        EXPECT_EQ(e.orderlistClipboard.bytes[0], 0x11);
        EXPECT_EQ(e.filterClipboard.control, 0x44);
    }
}

// Cleared patterns all get defaultPatternLength rows; an edit row below the new end row is
// brought back to it (with the view that keeps it on the edit line), as a pattern change
// does, so the cursor never stands beyond the end row.
TEST_F(EditorStateTest, PatternClearKeepsTheEditRowWithinTheNewLength) {
    struct Case {
        int defaultLength, row, viewTop;
        bool orderlists;
        int wantRow, wantViewTop;
    };
    const Case cases[] = {
        {16, 40, 29, false, 16, 5},    // beyond the new end row: onto the end row
        {16, 16, 5, false, 16, 5},     // on the new end row already
        {16, 10, -1, false, 10, -1},   // within the pattern: untouched
        {1, 80, 69, false, 1, -10},
        {16, 40, 29, true, 0, -11},    // orderlists cleared too: back to row 0
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "length " << k.defaultLength << " row " << k.row);
        defaultPatternLength = k.defaultLength;
        editorState.patternRow = k.row;
        editorState.patternViewTop = k.viewTop;
        clearSong(ClearSelection{k.orderlists, true, false, false, false});
        EXPECT_EQ(song.patternLength[editorState.channelPattern[editorState.patternChannel]],
                  k.defaultLength);
        EXPECT_EQ(editorState.patternRow, k.wantRow);
        EXPECT_EQ(editorState.patternViewTop, k.wantViewTop);
    }
}

// A saved song loaded back: each channel shows the pattern its orderlist begins with (the
// second entry when the first is a transpose or repeat, the channel number when neither
// is a pattern), and the start positions and the pattern cursor row go back to 0.
TEST_F(EditorStateTest, SongLoadShowsEachChannelsFirstPattern) {
    const uint8_t lists[kChannels][4] = {
        {0x10, 0x11, 0xFF, 0x00},   // pattern first
        {0xF3, 0x20, 0xFF, 0x00},   // transpose, then pattern
        {0xD2, 0xE4, 0x05, 0xFF},   // neither of the first two: the channel number
        {0xFF, 0x00, 0x00, 0x00},   // empty
        {0x2A, 0xFF, 0x01, 0x00},
        {0xE0, 0xF0, 0xFF, 0x00},
    };
    for (int c = 0; c < kChannels; ++c) {
        std::memset(song.orderlists[0][c].bytes, 0, kOrderlistBytes);
        std::memcpy(song.orderlists[0][c].bytes, lists[c], 4);
    }
    song.orderlists[0][2].bytes[4] = 0x00;   // restart after the end mark at position 3
    ByteWriter out;
    encodeSongForSave(out);

    clearSong(kClearAll);
    for (int c = 0; c < kChannels; ++c) {
        editorState.channelPattern[c] = 50 + c;
        startPosition[c] = 1;
    }
    editorState.patternRow = 30;
    editorState.patternViewTop = 19;
    ASSERT_EQ(loadSongFromBytes(out.bytes.data(), out.bytes.size()), 1);
    // The load clears the song first, so the empty channel shows its own number again.
    const int want[kChannels] = {0x10, 0x20, 2, 3, 0x2A, 5};
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_EQ(editorState.channelPattern[c], want[c]) << c;
        EXPECT_EQ(startPosition[c], 0) << c;
    }
    EXPECT_EQ(editorState.patternRow, 0);
    EXPECT_EQ(editorState.patternViewTop, -11);
}

TEST_F(EditorStateTest, InstrumentFilterListenerShowsTheStep) {
    editorInstrumentFilter(12);
    EXPECT_EQ(editorState.filterNumber, 12);
    editorInstrumentFilter(64);   // not a step: ignored
    editorInstrumentFilter(-1);
    EXPECT_EQ(editorState.filterNumber, 12);
}

}  // namespace
