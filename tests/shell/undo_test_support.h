// SPDX-License-Identifier: GPL-2.0-or-later
// For tests of undo and redo through the dispatcher: a tracker state as after start-up (the
// real clear and load listeners, an empty history, scripted keys for the prompts), keys as a
// fetch reports them, and pictures of the song and the editor's view that name the first
// difference when they do not match.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/text_screen.h"
#include "editor/editor_state.h"
#include "editor/main_screen.h"
#include "player/play_control.h"
#include "player/player.h"
#include "shell/file_names.h"
#include "shell/global_keys.h"
#include "shell/main_loop.h"
#include "shell/undo.h"
#include "song/settings.h"
#include "song/song.h"
#include "song/song_file.h"
#include "support/key_script.h"
#include "tracker_state.h"

namespace undo_test {

// The song's stored tables, without the field that means nothing in memory (a load or save
// writes it; undo leaves it), with the derived values beside them.
struct SongPicture {
    std::vector<uint8_t> tables;
    std::vector<int> derived;
};

inline SongPicture pictureOfSong() {
    Song copy = song;
    for (Instrument& instrument : copy.instruments) instrument.wavetableLength = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&copy);
    SongPicture picture;
    picture.tables.assign(bytes, bytes + offsetof(Song, orderlistLength));
    for (const auto& lengths : copy.orderlistLength)
        picture.derived.insert(picture.derived.end(), lengths, lengths + kChannels);
    picture.derived.insert(picture.derived.end(), copy.patternLength, copy.patternLength + kPatterns);
    picture.derived.push_back(copy.highestUsedPattern);
    return picture;
}

// Where two songs first differ, in the song's own terms; empty when they match.
inline std::string songDifference(const SongPicture& want, const SongPicture& got) {
    struct Table {
        const char* name;
        size_t offset, itemBytes;
    };
    const Table tables[] = {
        {"names", offsetof(Song, name), kSongNameBytes},
        {"orderlist", offsetof(Song, orderlists), sizeof(Orderlist)},
        {"pattern", offsetof(Song, patterns), sizeof(Pattern)},
        {"instrument", offsetof(Song, instruments), sizeof(Instrument)},
        {"wavetable", offsetof(Song, wavetables), sizeof(Wavetable)},
        {"filter step", offsetof(Song, filterTable), sizeof(FilterStep)},
    };
    for (size_t i = 0; i < want.tables.size(); ++i) {
        if (want.tables[i] == got.tables[i]) continue;
        const Table* table = &tables[0];
        for (const Table& t : tables)
            if (t.offset <= i) table = &t;
        std::ostringstream out;
        out << table->name << " " << (i - table->offset) / table->itemBytes << " byte "
            << (i - table->offset) % table->itemBytes << ": want " << int(want.tables[i])
            << " got " << int(got.tables[i]);
        return out.str();
    }
    for (size_t i = 0; i < want.derived.size(); ++i)
        if (want.derived[i] != got.derived[i])
            return "derived value " + std::to_string(i) + ": want " + std::to_string(want.derived[i]) +
                   " got " + std::to_string(got.derived[i]);
    return "";
}

// The editor's view that undo puts back, and the tools it leaves alone, as text.
inline std::string viewText(const EditorState& e) {
    std::ostringstream out;
    out << "mode " << e.editMode << " pattern ch " << e.patternChannel << " col " << e.patternColumn
        << " row " << e.patternRow << " top " << e.patternViewTop << " shown";
    for (int p : e.channelPattern) out << " " << p;
    out << " mark " << e.markChannel << " " << e.markStart << ".." << e.markEnd << " | subtune "
        << e.subtune << " order ch " << e.orderChannel << " pos " << e.orderPosition << " digit "
        << e.orderDigit << " view " << e.orderViewStart << " | instrument " << e.instrument
        << " row " << e.instrumentRow << " col " << e.instrumentColumn << " wave "
        << e.wavePosition << " top " << e.waveViewTop << " filter " << e.filterNumber
        << " | name row " << e.songNameRow;
    return out.str();
}

inline std::string toolsText(const EditorState& e) {
    std::ostringstream out;
    out << "octave " << e.octave << " advance " << e.autoAdvance << " record " << e.recordMode
        << " clip " << e.patternClipboardLength;
    const auto* clipboards = reinterpret_cast<const uint8_t*>(&e.patternClipboard);
    const size_t bytes = sizeof e - offsetof(EditorState, patternClipboard);
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum = sum * 31 + clipboards[i];
    out << " clipboards " << sum;
    return out.str();
}

// Song, view and tools at one moment.
struct Moment {
    SongPicture song;
    std::string view, tools;
};

inline Moment now() { return {pictureOfSong(), viewText(editorState), toolsText(editorState)}; }

// The song and view as at `want`; the tools as they stand (undo does not touch them).
inline void expectSongAndView(const Moment& want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(songDifference(want.song, pictureOfSong()), "");
    EXPECT_EQ(viewText(editorState), want.view);
}

inline void expectSame(const Moment& want, const char* what) {
    expectSongAndView(want, what);
    EXPECT_EQ(toolsText(editorState), want.tools) << what;
}

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetTrackerState();
        setMainLoopActions({stepCursorPhase, drawMainScreen, dispatchKey});
        clearUndoHistory();
    }

    void TearDown() override {
        resetMainLoopActions();
        key_script::uninstall();
        removeClearListeners();
        removeFileListeners();
        dialogEntries = {};
        followPlay = 0;
        clearUndoHistory();
        textScreen.ready = 0;
    }

    // One key as a fetch reports it; Ctrl counts as a modifier as it does in the fetch.
    static void key(int code, int character = 0, int shift = 0, int ctrl = 0,
                    int scancode = SDL_SCANCODE_UNKNOWN) {
        keyCode = code;
        keyChar = character;
        modifierHeld = shift || ctrl;
        ctrlHeld = ctrl;
        keyScancode = scancode;
        dispatchKey();
    }
    static void undo() { key(kKeyUndo, 0, 0, 1); }
    static void redo() { key(kKeyRedo, 0, 0, 1); }
};

}  // namespace undo_test
