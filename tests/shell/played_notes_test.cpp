// SPDX-License-Identifier: GPL-2.0-or-later
// Notes from MIDI inputs, handed in as a MIDI system's thread does (raw messages into the
// queue) and taken by the keyboard layer's fetch as the main loop makes it: the note mapping
// and its edges, jam and edit mode, releases, the instrument editor, undo, and notes that
// arrive while a prompt waits.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/midi_input.h"
#include "editor/editor_state.h"
#include "player/play_control.h"
#include "player/player.h"
#include "shell/global_keys.h"
#include "shell/main_loop.h"
#include "shell/played_notes.h"
#include "shell/undo.h"
#include "song/song.h"
#include "support/key_script.h"
#include "tracker_state.h"

namespace {

constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kNoteOff = 0x80;
constexpr int kInstrument = 3;
constexpr int kChannel = 4;

void send(std::initializer_list<uint8_t> message) {
    const std::vector<uint8_t> bytes(message);
    receiveMidiMessage(bytes.data(), bytes.size());
}

class PlayedNotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetTrackerState();
        resetPlayedNotes();
        clearUndoHistory();
        editorState.editMode = PatternEdit;
        editorState.instrument = kInstrument;
        editorState.patternChannel = kChannel;
        editorState.recordMode = 1;
    }
    void TearDown() override {
        resetMainLoopActions();
        key_script::uninstall();
        removeClearListeners();
        removeFileListeners();
    }

    // One fetch of the main loop and what it does with a note; false when it took none.
    static bool takeNote() {
        midiNotesWanted = 1;
        fetchKey();
        midiNotesWanted = 0;
        if (!playedNoteTaken) return false;
        dispatchPlayedNote();
        return true;
    }

    static PatternRow& row(int r) { return song.patterns[editorState.channelPattern[kChannel]].rows[r]; }
    static const ChannelState& channel() { return channelStates[kChannel]; }
};

struct MappingCase {
    const char* name;
    std::vector<uint8_t> message;
    int written;   // the note in row 0, or -1 when nothing is written
};

void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

const MappingCase kMappingCases[] = {
    {"C-0 is MIDI 12", {kNoteOn, 12, 100}, 0x00},
    {"middle C is C-4", {kNoteOn, 60, 100}, 0x30},
    {"any channel", {kNoteOn | 0x0F, 61, 1}, 0x31},
    {"velocity does not matter", {kNoteOn, 64, 127}, 0x34},
    {"A-7, the last note, is MIDI 105", {kNoteOn, 105, 100}, kNoteLast},
    {"just above A-7", {kNoteOn, 106, 100}, -1},
    {"B-7 has no note in a song", {kNoteOn, 107, 100}, -1},
    {"just below C-0", {kNoteOn, 11, 100}, -1},
    {"MIDI 0", {kNoteOn, 0, 100}, -1},
    {"MIDI 127", {kNoteOn, 127, 100}, -1},
    {"a note-on of velocity 0 is a release", {kNoteOn, 60, 0}, -1},
    {"a note-off", {kNoteOff, 60, 64}, -1},
    {"a controller", {0xB0, 60, 100}, -1},
    {"a message cut short", {kNoteOn, 60}, -1},
};

class PlayedNoteMapping : public PlayedNotesTest, public ::testing::WithParamInterface<MappingCase> {};

// In edit mode a note is written with the instrument, the cursor moves on and the note sounds
// on the cursor channel, as the note key of that pitch does; anything else leaves all alone.
TEST_P(PlayedNoteMapping, WritesAndPlaysTheMatchingNote) {
    const MappingCase& c = GetParam();
    receiveMidiMessage(c.message.data(), c.message.size());
    takeNote();
    if (c.written < 0) {
        EXPECT_EQ(row(0).note, kNoteRest);
        EXPECT_EQ(editorState.patternRow, 0);
        EXPECT_EQ(channel().testNoteWaiting, 0);
        EXPECT_EQ(undoStepsAvailable(), 0);
        return;
    }
    EXPECT_EQ(row(0).note, c.written);
    EXPECT_EQ(row(0).info >> kInfoInstrumentShift, kInstrument);
    EXPECT_EQ(editorState.patternRow, 1);
    EXPECT_EQ(channel().newNote, c.written);
    EXPECT_EQ(channel().instrument, kInstrument);
    EXPECT_EQ(channel().testNoteWaiting, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayedNoteMapping, ::testing::ValuesIn(kMappingCases));

TEST_F(PlayedNotesTest, JamModePlaysWithoutWritingAndTheLastNotesReleaseIsAKeyOff) {
    editorState.recordMode = 0;
    send({kNoteOn, 60, 100});
    ASSERT_TRUE(takeNote());
    EXPECT_EQ(channel().newNote, 0x30);
    EXPECT_EQ(channel().testNoteWaiting, 1);
    EXPECT_EQ(row(0).note, kNoteRest);
    EXPECT_EQ(editorState.patternRow, 0);

    // A second note takes over; the first one's release changes nothing.
    send({kNoteOn, 64, 100});
    send({kNoteOff, 60, 0});
    ASSERT_TRUE(takeNote());
    ASSERT_TRUE(takeNote());
    EXPECT_EQ(channel().newNote, 0x34);
    EXPECT_EQ(channel().testNoteWaiting, 1) << "the sounding note was cut by another's release";

    // The cursor moved; the release still reaches the channel the note sounds on.
    editorState.patternChannel = 0;
    send({kNoteOn, 64, 0});
    ASSERT_TRUE(takeNote());
    EXPECT_EQ(channel().testNoteWaiting, 0);
    EXPECT_EQ(channel().gateMask, kGateOff);
    EXPECT_EQ(row(0).note, kNoteRest);
    EXPECT_EQ(undoStepsAvailable(), 0);
}

TEST_F(PlayedNotesTest, EditModeReleaseWritesNothing) {
    send({kNoteOn, 48, 100});
    send({kNoteOff, 48, 0});
    ASSERT_TRUE(takeNote());
    ASSERT_TRUE(takeNote());
    EXPECT_EQ(row(0).note, 0x24);
    EXPECT_EQ(row(1).note, kNoteRest) << "the release wrote a key-off";
    EXPECT_EQ(editorState.patternRow, 1);
    EXPECT_EQ(channel().testNoteWaiting, 1) << "the release cut the note in edit mode";
    EXPECT_EQ(undoStepsAvailable(), 1);
}

// Outside the note column the note keys type digits; a MIDI note there does nothing, and
// neither does one while the editors follow the play position.
TEST_F(PlayedNotesTest, OnlyTheNoteColumnTakesNotes) {
    editorState.patternColumn = 1;
    send({kNoteOn, 60, 100});
    ASSERT_TRUE(takeNote());
    EXPECT_EQ(row(0).note, kNoteRest);
    EXPECT_EQ(channel().testNoteWaiting, 0);
    editorState.patternColumn = kPatternColumnNote;
    followPlay = 1;
    send({kNoteOn, 60, 100});
    ASSERT_TRUE(takeNote());
    followPlay = 0;
    EXPECT_EQ(row(0).note, kNoteRest);
}

TEST_F(PlayedNotesTest, EachNoteIsOneUndoStep) {
    send({kNoteOn, 60, 100});
    send({kNoteOn, 62, 100});
    ASSERT_TRUE(takeNote());
    ASSERT_TRUE(takeNote());
    ASSERT_EQ(undoStepsAvailable(), 2);
    ASSERT_EQ(undoStep(), 1);
    EXPECT_EQ(row(0).note, 0x30);
    EXPECT_EQ(row(1).note, kNoteRest);
    EXPECT_EQ(editorState.patternRow, 1) << "undo puts the cursor back";
    ASSERT_EQ(undoStep(), 1);
    EXPECT_EQ(row(0).note, kNoteRest);
    EXPECT_EQ(editorState.patternRow, 0);
    ASSERT_EQ(redoStep(), 1);
    EXPECT_EQ(row(0).note, 0x30);
}

// As SPACE does there, at the played pitch; a note-off changes nothing.
TEST_F(PlayedNotesTest, InstrumentEditorPlaysTheTestNoteAtThePlayedPitch) {
    editorState.editMode = InstrumentEdit;
    editorState.instrumentRow = 0;
    send({kNoteOn, 67, 100});
    ASSERT_TRUE(takeNote());
    EXPECT_EQ(channel().newNote, 0x37);
    EXPECT_EQ(channel().instrument, kInstrument);
    EXPECT_EQ(channel().testNoteWaiting, 1);
    send({kNoteOff, 67, 0});
    ASSERT_TRUE(takeNote());
    EXPECT_EQ(channel().testNoteWaiting, 1);
    EXPECT_EQ(undoStepsAvailable(), 0);

    // Not while the name is typed, nor in the orderlist editor.
    resetPlayedNotes();
    clearChannelStates();
    editorState.instrumentRow = kInstrumentRowName;
    send({kNoteOn, 67, 100});
    ASSERT_TRUE(takeNote());
    editorState.editMode = OrderlistEdit;
    send({kNoteOn, 67, 100});
    ASSERT_TRUE(takeNote());
    EXPECT_EQ(channel().testNoteWaiting, 0);
}

// A key and a note in the same tick: the key goes first, the note follows at once.
TEST_F(PlayedNotesTest, AKeyGoesBeforeANoteOfTheSameTick) {
    key_script::press(SDLK_DOWN, SDL_SCANCODE_DOWN);
    key_script::now = key_script::nextKeyTime - 100;
    send({kNoteOn, 60, 100});
    midiNotesWanted = 1;
    fetchKey();
    EXPECT_EQ(playedNoteTaken, 0);
    EXPECT_EQ(keyCode, kKeyDown);
    const uint32_t before = key_script::now;
    fetchKey();
    midiNotesWanted = 0;
    EXPECT_EQ(playedNoteTaken, 1);
    EXPECT_EQ(key_script::now, before) << "the note waited for the tick";
}

// Notes sent while the quit prompt waits: dropped, neither an answer nor played later.
int notesSentDuringPrompt = 0;

void sendDuringPrompt() {
    // Only the prompt fetches without wanting notes.
    if (midiNotesWanted || notesSentDuringPrompt > 0) return;
    send({kNoteOn, 72, 100});
    ++notesSentDuringPrompt;
}

// The real main loop: the note before the prompt is written, the one while it waits is
// dropped rather than played once it closes.
TEST_F(PlayedNotesTest, NotesWhileAPromptWaitsAreDropped) {
    notesSentDuringPrompt = 0;
    resetMainLoopActions();
    send({kNoteOn, 60, 100});
    key_script::press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);   // "Really Quit (y/n)?"
    key_script::nextKeyTime += 200;
    key_script::type('n');
    key_script::press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    key_script::type('y');
    key_script::onPoll = sendDuringPrompt;
    runMainLoop();
    EXPECT_EQ(notesSentDuringPrompt, 1);
    EXPECT_EQ(quitRequested, 1);
    EXPECT_EQ(row(0).note, 0x30) << "the note before the prompt";
    EXPECT_EQ(row(1).note, kNoteRest) << "the note sent while the prompt waited was played later";
    EXPECT_EQ(editorState.patternRow, 1);
    EXPECT_FALSE(playedNoteWaiting());
}

}  // namespace
