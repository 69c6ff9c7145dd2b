// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/played_notes.h"

#include "console/keyboard.h"
#include "editor/editor_state.h"
#include "editor/instrument_editor.h"
#include "editor/modal_loop.h"
#include "editor/pattern_editor.h"
#include "player/player_lock.h"
#include "shell/song_status.h"
#include "shell/undo.h"
#include "song/song.h"

namespace {

// Turns the fetched MIDI note into a call on the current editor, wrapped in one undo step.
// soundingNote carries over between calls: a press replaces it and the matching release clears it,
// so overlapping notes need no list.
constexpr int kNoNote = -1;
int soundingNote = kNoNote;

void playInEditor(const PlayedNote& note) {
    const EditMode mode = editorState.editMode;
    if (note.pressed) {
        if (mode == PatternEdit) patternEditorPlayedNote(note.semitone);
        else if (mode == InstrumentEdit) instrumentEditorPlayedNote(note.semitone);
    } else if (mode == PatternEdit) {
        patternEditorReleasedNote();
    }
}

}  // namespace

void dispatchPlayedNote() {
    if (closeRequested) {
        quitRequested = 1;
        return;
    }
    const PlayedNote note = playedNote;
    if (note.pressed) {
        // Outside C-0..A-7: no note of the tracker, and the one that sounds goes on.
        if (note.semitone < kNoteFirst || note.semitone > kNoteLast) return;
        soundingNote = note.semitone;
    } else {
        // Press C-4, then E-4: soundingNote is now E-4, so letting go of C-4 returns here and E-4
        // sounds on.
        if (note.semitone != soundingNote) return;
        soundingNote = kNoNote;
    }
    beginUndoStep();
    {
        // The player lock covers only the edit and is let go before the undo step closes.
        PlayerGuard guard;
        playInEditor(note);
    }
    endUndoStep();
    endSongStatusKey();
}

void resetPlayedNotes() { soundingNote = kNoNote; }
