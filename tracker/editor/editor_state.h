// SPDX-License-Identifier: GPL-2.0-or-later
// The editors' cursors, marks, selections and clipboards: one global record that the four
// edit modes change and the main screen shows. Main thread only; the player gets the values
// it needs (the subtune at a play start) through its play-control interface.
#pragma once

#include <cstdint>

#include "song/song.h"

enum EditMode : int {
    PatternEdit = 0,
    OrderlistEdit = 1,
    InstrumentEdit = 2,
    SongNameEdit = 3,
};
constexpr int kEditModes = 4;

// Pattern cursor columns.
constexpr int kPatternColumnNote = 0;
constexpr int kPatternColumns = 6;   // note, 2 instrument digits, command, 2 data digits
// The edit row stands on this line of the 22 shown, so the view top is patternRow - 11.
constexpr int kPatternEditLine = 11;
constexpr int kPatternLinesShown = 22;

constexpr int kOrderPositionsShown = 10;

// instrumentRow values.
constexpr int kInstrumentRowAttackDecay = 0;
constexpr int kInstrumentRowFilterToUse = 6;
constexpr int kInstrumentRowName = 7;
constexpr int kInstrumentRowFilterControl = 8;
constexpr int kInstrumentRowNextStep = 11;
constexpr int kInstrumentRows = 12;
constexpr int kInstrumentColumnWaveFirst = 2;   // columns 2..5: waveform and note digits
constexpr int kWavePairsShown = 7;
constexpr int kLastWavePosition = kWavetablePairs - 1;   // wavePosition is pair number - 1

constexpr int kOctaves = 8;              // octave 0..7
constexpr int kStartOctave = 2;
constexpr int kStartInstrument = 1;
constexpr int kSongNameRows = 3;         // name, author, copyright

struct EffectClipboard {
    uint8_t command;   // 0..7
    uint8_t data;
};

struct InstrumentClipboard {
    Instrument instrument;
    Wavetable wavetable;
};

struct EditorState {
    EditMode editMode;

    // Pattern editor.
    int patternChannel;                 // 0..5; also the channel of test notes
    int patternColumn;                  // 0..5
    int patternRow;                     // 0..80, may be the pattern's end row
    int patternViewTop;                 // first row shown
    int channelPattern[kChannels];      // 0..207, pattern shown and edited per channel
    int markChannel;                    // -1 = nothing marked
    int markStart, markEnd;             // in either order
    int octave;                         // 0..7
    int autoAdvance;                    // 0..2
    bool recordMode;                    // false jam mode, true edit mode

    // Orderlist editor.
    int subtune;                        // 0..31
    int orderChannel;                   // 0..5
    int orderPosition;                  // 0..255
    int orderDigit;                     // 0 high, 1 low
    int orderViewStart;                 // first position shown
    // The start positions are the player's (startPosition in player/play_control.h): the
    // player may include nothing of the editors.

    // Instrument and filter editor.
    int instrument;                     // 0..31
    int instrumentRow;                  // 0..11
    int instrumentColumn;               // 0..5
    int wavePosition;                   // 0..126, pair number - 1
    int waveViewTop;                    // 0..126
    int filterNumber;                   // 0..63

    // Song name editor.
    int songNameRow;                    // 0 name, 1 author, 2 copyright

    // Clipboards; each survives mode changes and song loads.
    PatternRow patternClipboard[kMaxPatternLength];
    int patternClipboardLength;         // rows held, 0 = empty
    EffectClipboard effectClipboard;
    Orderlist orderlistClipboard;       // a whole orderlist with end mark and restart
    InstrumentClipboard instrumentClipboard;
    FilterStep filterClipboard;
};

extern EditorState editorState;

// Every field to its start value and every clipboard empty, as at program start after the
// start-up clear.
void resetEditorState();

// The editor's share of clearSong: the mark always goes; the orderlist and pattern cursors
// and channel patterns with the orderlists; with the patterns an edit row beyond the new
// length moves to the end row; songNameRow with the names; the instrument cursor, wavetable
// view and clipboard with the instruments; filterNumber with the filter table. It runs
// before the tables are cleared.
// The shell registers it with addClearListener.
void clearEditorForSong(const ClearSelection& selection);

// The editor's share of a song load: the start positions go to 0 and each channel whose
// orderlist in the current subtune is not empty shows the pattern it begins with; the pattern
// cursor goes to row 0. The shell registers it with addSongLoadedListener.
void editorSongLoaded();

// An instrument load that pointed the instrument at filter step `step` shows that step. The
// shell registers it with addInstrumentFilterListener.
void editorInstrumentFilter(int step);
