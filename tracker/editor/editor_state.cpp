// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/editor_state.h"

#include <cstring>

#include "player/play_control.h"
#include "song/song_file.h"

namespace {

void resetOrderAndPatternCursors(EditorState& e) {
    for (int c = 0; c < kChannels; ++c) e.channelPattern[c] = c;
    e.subtune = 0;
    e.orderChannel = 0;
    e.orderPosition = 0;
    e.orderDigit = 0;
    e.orderViewStart = 0;
    e.patternChannel = 0;
    e.patternRow = 0;
    e.patternColumn = 0;
    e.patternViewTop = -kPatternEditLine;
}

void resetInstrumentCursor(EditorState& e) {
    std::memset(&e.instrumentClipboard, 0, sizeof e.instrumentClipboard);
    e.instrument = kStartInstrument;
    e.instrumentRow = 0;
    e.instrumentColumn = 0;
    e.wavePosition = 0;
    // The view follows the cursor pair, as after every instrument editor key; a view left
    // further down would show other pairs and put the cursor outside the wavetable column.
    e.waveViewTop = 0;
}

// Every cleared pattern gets `length` rows; like a pattern change, the edit row comes back
// to the end row at the most, shown on the edit line.
void keepPatternRowWithin(EditorState& e, int length) {
    if (length < 0 || e.patternRow <= length) return;
    e.patternRow = length;
    e.patternViewTop = length - kPatternEditLine;
}

EditorState startEditorState() {
    EditorState e;
    std::memset(&e, 0, sizeof e);
    e.editMode = PatternEdit;
    e.markChannel = -1;
    e.octave = kStartOctave;
    e.recordMode = false;
    resetOrderAndPatternCursors(e);
    resetInstrumentCursor(e);
    return e;
}

}  // namespace

EditorState editorState = startEditorState();

void resetEditorState() {
    editorState = startEditorState();
}

void clearEditorForSong(const ClearSelection& selection) {
    EditorState& e = editorState;
    e.markChannel = -1;
    if (selection.orderlists) resetOrderAndPatternCursors(e);
    if (selection.patterns) keepPatternRowWithin(e, defaultPatternLength);
    if (selection.names) e.songNameRow = 0;
    if (selection.instruments) resetInstrumentCursor(e);
    if (selection.filterTable) e.filterNumber = 0;
}

void editorSongLoaded() {
    EditorState& e = editorState;
    for (int c = 0; c < kChannels; ++c) {
        startPosition[c] = 0;
        int pattern = loadedChannelPattern(e.subtune, c);
        if (pattern >= 0) e.channelPattern[c] = pattern;
    }
    e.patternRow = 0;
    e.patternViewTop = -kPatternEditLine;
}

void editorInstrumentFilter(int step) {
    if (step >= 0 && step < kFilterSteps) editorState.filterNumber = step;
}
