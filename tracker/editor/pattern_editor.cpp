// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/pattern_editor.h"

#include <SDL_scancode.h>

#include <algorithm>
#include <iterator>

#include "console/keyboard.h"
#include "editor/editor_keys.h"
#include "editor/editor_state.h"
#include "player/play_control.h"
#include "song/settings.h"
#include "song/song.h"

namespace {

constexpr int kHighestPattern = kPatterns - 1;
constexpr int kLastColumn = kPatternColumns - 1;
constexpr int kColumnInstrumentHigh = 1;
constexpr int kColumnInstrumentLow = 2;
constexpr int kColumnCommand = 3;
constexpr int kColumnDataHigh = 4;
constexpr int kColumnDataLow = 5;
constexpr int kPageSteps = 4;
constexpr int kLowestHighlightStep = 2;
constexpr int kHighestHighlightStep = kMaxPatternLength;
constexpr int kHighestOctaveDigit = kOctaves - 1;
constexpr int kNoMark = -1;

// Info byte fields as the hex digits write them.
constexpr uint8_t kInfoInstrumentHighBit = 0x80;   // bit 4 of the instrument number
constexpr uint8_t kInfoInstrumentLowBits = 0x78;   // its bits 0..3
constexpr int kInfoInstrumentHighShift = 7;

// autoAdvance: 0 steps after every entry, 1 not after octave digits, 2 never.
constexpr int kAdvanceAlways = 0;
constexpr int kAdvanceNotOctave = 1;
constexpr int kAdvanceNever = 2;

constexpr PatternRow kEmptyRow = {kNoteRest, 0, 0};
constexpr PatternRow kEndRow = {kNoteEndRow, 0, 0};

// --- The cursor channel's pattern ------------------------------------------------------------

EditorState& e = editorState;

int patternOf(int channel) { return std::clamp(e.channelPattern[channel], 0, kHighestPattern); }
int cursorChannel() { return std::clamp(e.patternChannel, 0, kChannels - 1); }
int cursorPattern() { return patternOf(cursorChannel()); }
PatternRow* cursorRows() { return song.patterns[cursorPattern()].rows; }

// L: rows before the end row. A pattern without an end row counts as a full one, so row L
// stays inside the table.
int lengthOf(int pattern) { return std::clamp(song.patternLength[pattern], 0, kMaxPatternLength); }
int cursorLength() { return lengthOf(cursorPattern()); }
bool onRow() { return e.patternRow >= 0 && e.patternRow < cursorLength(); }
bool onEndRow() { return e.patternRow == cursorLength(); }

void recountCursorPattern() { recountCurrent(cursorPattern(), e.subtune, e.orderChannel); }

// --- Cursor steps: the end row is a cursor row, and the cursor wraps from it to row 0 -------

void stepDown() { e.patternRow = e.patternRow + 1 > cursorLength() ? 0 : e.patternRow + 1; }
void stepUp() { e.patternRow = e.patternRow - 1 < 0 ? cursorLength() : e.patternRow - 1; }
void pageDown() {
    for (int i = 0; i < kPageSteps; ++i) stepDown();
}
void pageUp() {
    for (int i = 0; i < kPageSteps; ++i) stepUp();
}
void toFirstRow() { e.patternRow = 0; }
void toEndRow() { e.patternRow = cursorLength(); }

void limitRowToLength() { e.patternRow = std::min(e.patternRow, cursorLength()); }

// With SHIFT a move extends the mark from its end, or starts one where the cursor stands.
void moveMarking(void (*move)()) {
    if (modifierHeld && (e.markChannel != e.patternChannel || e.patternRow != e.markEnd)) {
        e.markChannel = e.patternChannel;
        e.markStart = e.markEnd = e.patternRow;
    }
    move();
    if (modifierHeld) e.markEnd = e.patternRow;
}

void columnRight() {
    if (++e.patternColumn <= kLastColumn) return;
    e.patternColumn = 0;
    e.patternChannel = (cursorChannel() + 1) % kChannels;
    limitRowToLength();
}

void columnLeft() {
    if (--e.patternColumn >= 0) return;
    e.patternColumn = kLastColumn;
    e.patternChannel = (cursorChannel() + kChannels - 1) % kChannels;
    limitRowToLength();
}

// A pattern change on the marked channel takes the mark away, even at 0 or 207.
void selectPattern(int step) {
    const int c = cursorChannel();
    e.channelPattern[c] = std::clamp(e.channelPattern[c] + step, 0, kHighestPattern);
    limitRowToLength();
    if (e.markChannel == e.patternChannel) e.markChannel = kNoMark;
}
void nextPattern() { selectPattern(1); }
void previousPattern() { selectPattern(-1); }

struct PatternCharacter {
    int character;
    int step;
};
constexpr PatternCharacter kPatternCharacters[] = {
    {'<', -1}, {'(', -1}, {'[', -1}, {'>', 1}, {')', 1}, {']', 1},
};

int selectPatternByCharacter() {
    for (const PatternCharacter& p : kPatternCharacters) {
        if (keyChar != p.character) continue;
        selectPattern(p.step);
        return 1;
    }
    return 0;
}

// --- Note keys -------------------------------------------------------------------------------

// A note key by its place (scancode) and, for keys that come without one, by its key code.
struct NoteKey {
    int code;
    SDL_Scancode scancode;
};

constexpr NoteKey kTwoRowsLower[] = {
    {'z', SDL_SCANCODE_Z}, {'s', SDL_SCANCODE_S}, {'x', SDL_SCANCODE_X},         {'d', SDL_SCANCODE_D},
    {'c', SDL_SCANCODE_C}, {'v', SDL_SCANCODE_V}, {'g', SDL_SCANCODE_G},         {'b', SDL_SCANCODE_B},
    {'h', SDL_SCANCODE_H}, {'n', SDL_SCANCODE_N}, {'j', SDL_SCANCODE_J},         {'m', SDL_SCANCODE_M},
    {',', SDL_SCANCODE_COMMA}, {'l', SDL_SCANCODE_L}, {'.', SDL_SCANCODE_PERIOD},
};
constexpr NoteKey kTwoRowsUpper[] = {
    {'q', SDL_SCANCODE_Q}, {'2', SDL_SCANCODE_2}, {'w', SDL_SCANCODE_W}, {'3', SDL_SCANCODE_3},
    {'e', SDL_SCANCODE_E}, {'r', SDL_SCANCODE_R}, {'5', SDL_SCANCODE_5}, {'t', SDL_SCANCODE_T},
    {'6', SDL_SCANCODE_6}, {'y', SDL_SCANCODE_Y}, {'7', SDL_SCANCODE_7}, {'u', SDL_SCANCODE_U},
    {'i', SDL_SCANCODE_I}, {'9', SDL_SCANCODE_9}, {'o', SDL_SCANCODE_O}, {'0', SDL_SCANCODE_0},
    {'p', SDL_SCANCODE_P},
};
constexpr NoteKey kOneRow[] = {
    {'a', SDL_SCANCODE_A}, {'w', SDL_SCANCODE_W}, {'s', SDL_SCANCODE_S}, {'e', SDL_SCANCODE_E},
    {'d', SDL_SCANCODE_D}, {'f', SDL_SCANCODE_F}, {'t', SDL_SCANCODE_T}, {'g', SDL_SCANCODE_G},
    {'y', SDL_SCANCODE_Y}, {'h', SDL_SCANCODE_H}, {'u', SDL_SCANCODE_U}, {'j', SDL_SCANCODE_J},
    {'k', SDL_SCANCODE_K}, {'o', SDL_SCANCODE_O}, {'l', SDL_SCANCODE_L}, {'p', SDL_SCANCODE_P},
};

// One row of note keys of a noteEntryLayout, in order of rising semitone from firstOffset.
struct NoteKeyRow {
    int layout;
    const NoteKey* keys;
    int count;
    int firstOffset;
};
constexpr NoteKeyRow kNoteKeyRows[] = {
    {0, kTwoRowsLower, int(std::size(kTwoRowsLower)), 0},
    {0, kTwoRowsUpper, int(std::size(kTwoRowsUpper)), kNotesPerOctave},
    {1, kOneRow, int(std::size(kOneRow)), 0},
};
constexpr int kNoOffset = -1;

bool isKey(const NoteKey& key) {
    return keyScancode != SDL_SCANCODE_UNKNOWN ? key.scancode == keyScancode : key.code == keyCode;
}

// The semitone offset of the key in the current layout, or kNoOffset. Note keys count only
// in the note column and without SHIFT.
int noteKeyOffset() {
    if (e.patternColumn != kPatternColumnNote || modifierHeld || keyCode == kKeyNone) return kNoOffset;
    for (const NoteKeyRow& row : kNoteKeyRows) {
        if (row.layout != settings.noteEntryLayout) continue;
        for (int i = 0; i < row.count; ++i)
            if (isKey(row.keys[i])) return row.firstOffset + i;
    }
    return kNoOffset;
}

constexpr int kNoNote = -1;

// Return, Caps Lock and key code 20 give key-off and Backspace a rest, in every column.
int specialNote() {
    if (keyCode == kKeyReturn || keyCode == kKeyCapsLock || keyCode == kKeyOffCode20) return kNoteKeyOff;
    if (keyCode == kKeyBackspace) return kNoteRest;
    return kNoNote;
}

void writeNote(int note) {
    PatternRow& row = cursorRows()[e.patternRow];
    row.note = uint8_t(note);
    const uint8_t command = row.info & kInfoCommandMask;
    if (note <= kNoteLast)
        row.info = uint8_t(e.instrument << kInfoInstrumentShift | command);
    else if (note == kNoteRest)
        row.info = command;
}

void enterNote(int note) {
    if (e.recordMode) {
        if (onRow()) writeNote(note);
        if (e.autoAdvance == kAdvanceAlways || e.autoAdvance == kAdvanceNotOctave) stepDown();
    }
    playTestNote(note, cursorChannel(), e.instrument);
}

// --- Digits ----------------------------------------------------------------------------------

bool layoutHasOctaveDigits() { return settings.noteEntryLayout == 1 || settings.noteEntryLayout == 2; }

int octaveDigit() {
    if (!layoutHasOctaveDigits() || e.patternColumn != kPatternColumnNote || typedHexDigit < 0) return 0;
    const int d = typedHexDigit;
    if (d > kHighestOctaveDigit) return 1;
    e.octave = d;
    if (!e.recordMode) return 1;
    if (onRow()) {
        PatternRow& row = cursorRows()[e.patternRow];
        const int moved = row.note % kNotesPerOctave + kNotesPerOctave * d;
        if (row.note <= kNoteLast && moved <= kNoteLast) row.note = uint8_t(moved);
    }
    if (e.autoAdvance == kAdvanceAlways) stepDown();
    return 1;
}

void maskFilterStepData(PatternRow& row) {
    if ((row.info & kInfoCommandMask) == kCommandSetFilterStep) row.data &= kFilterStepMask;
}

// Writes digit d into the cursor column of the row; digits a column does not take are refused.
void writeDigit(PatternRow& row, int d) {
    switch (e.patternColumn) {
        case kColumnInstrumentHigh:
            if (d <= 1) row.info = uint8_t((row.info & ~kInfoInstrumentHighBit) | d << kInfoInstrumentHighShift);
            break;
        case kColumnInstrumentLow:
            row.info = uint8_t((row.info & ~kInfoInstrumentLowBits) | d << kInfoInstrumentShift);
            break;
        case kColumnCommand:
            if (d > kInfoCommandMask) break;
            row.info = uint8_t((row.info & ~kInfoCommandMask) | d);
            maskFilterStepData(row);
            break;
        case kColumnDataHigh:
            row.data = uint8_t((row.data & 0x0F) | d << 4);
            maskFilterStepData(row);
            break;
        case kColumnDataLow:
            row.data = uint8_t((row.data & 0xF0) | d);
            break;
        default:
            break;
    }
}

// A digit advances the cursor even when it was refused or stood on the end row.
int hexDigit() {
    if (e.patternColumn < kColumnInstrumentHigh || e.patternColumn > kLastColumn || typedHexDigit < 0) return 0;
    if (!e.recordMode) return 1;
    if (onRow()) writeDigit(cursorRows()[e.patternRow], typedHexDigit);
    if (e.autoAdvance == kAdvanceAlways || e.autoAdvance == kAdvanceNotOctave) stepDown();
    return 1;
}

// --- Rows ------------------------------------------------------------------------------------

void insertRow() {
    PatternRow* rows = cursorRows();
    const int length = cursorLength();
    if (onRow()) {
        for (int r = length - 1; r > e.patternRow; --r) rows[r] = rows[r - 1];
        rows[e.patternRow] = kEmptyRow;
    } else if (onEndRow() && length < kMaxPatternLength) {
        rows[length] = kEmptyRow;
        rows[length + 1] = kEndRow;
        recountCursorPattern();
        toEndRow();
    }
}

void deleteRow() {
    PatternRow* rows = cursorRows();
    const int length = cursorLength();
    if (onRow()) {
        for (int r = e.patternRow; r < length - 1; ++r) rows[r] = rows[r + 1];
        rows[length - 1] = kEmptyRow;
    } else if (onEndRow() && length > kMinPatternLength) {
        rows[length - 1] = kEndRow;
        recountCursorPattern();
        toEndRow();
    }
}

// The rows a block operation works on: the marked ones that lie within their pattern, or
// else every row of the cursor channel's pattern.
struct RowRange {
    int pattern;
    int first;
    int last;   // inclusive; below first when the range is empty
};

RowRange rowsInRange() {
    if (e.markChannel < 0 || e.markChannel >= kChannels) return {cursorPattern(), 0, cursorLength() - 1};
    const int pattern = patternOf(e.markChannel);
    const int first = std::max(std::min(e.markStart, e.markEnd), 0);
    const int last = std::min(std::max(e.markStart, e.markEnd), lengthOf(pattern) - 1);
    return {pattern, first, last};
}

// Notes only: key-offs and rests stay, and so does a note that would leave C-0..A-7.
void transpose(int step) {
    const RowRange range = rowsInRange();
    PatternRow* rows = song.patterns[range.pattern].rows;
    for (int r = range.first; r <= range.last; ++r) {
        const int note = rows[r].note + step;
        if (rows[r].note <= kNoteLast && note >= kNoteFirst && note <= kNoteLast) rows[r].note = uint8_t(note);
    }
}
void transposeUp() { transpose(1); }
void transposeDown() { transpose(-1); }

void copyRows(bool cut) {
    const RowRange range = rowsInRange();
    PatternRow* rows = song.patterns[range.pattern].rows;
    int copied = 0;
    for (int r = range.first; r <= range.last; ++r) {
        e.patternClipboard[copied++] = rows[r];
        if (cut) rows[r] = kEmptyRow;
    }
    e.patternClipboardLength = copied;
    e.markChannel = kNoMark;
}
void cutRows() { copyRows(true); }
void copyRowsOnly() { copyRows(false); }

// Pastes from the cursor on, up to the end row; the cursor ends after the last pasted row.
void pasteRows() {
    PatternRow* rows = cursorRows();
    const int length = cursorLength();
    const int held = std::min(e.patternClipboardLength, kMaxPatternLength);
    for (int i = 0; i < held && e.patternRow >= 0 && e.patternRow < length; ++i)
        rows[e.patternRow++] = e.patternClipboard[i];
}

void copyEffect() {
    if (!onRow()) return;
    const PatternRow& row = cursorRows()[e.patternRow];
    e.effectClipboard = {uint8_t(row.info & kInfoCommandMask), row.data};
}

// Moves on without wrapping, so the cursor may land on the end row.
void pasteEffect() {
    if (!onRow()) return;
    PatternRow& row = cursorRows()[e.patternRow];
    row.info = uint8_t((row.info & ~kInfoCommandMask) | (e.effectClipboard.command & kInfoCommandMask));
    row.data = e.effectClipboard.data;
    ++e.patternRow;
}

void toggleWholePatternMark() {
    if (e.markChannel != kNoMark) {
        e.markChannel = kNoMark;
        return;
    }
    e.markChannel = cursorChannel();
    e.markStart = 0;
    e.markEnd = cursorLength();
}

// --- Settings and modes ----------------------------------------------------------------------

void highlightStepUp() { settings.highlightStep = std::min(settings.highlightStep + 1, kHighestHighlightStep); }
void highlightStepDown() { settings.highlightStep = std::max(settings.highlightStep - 1, kLowestHighlightStep); }

// Layout 0 has no octave digits, so "not after octave digits" would mean the same as 0.
void cycleAutoAdvance() {
    int next = e.autoAdvance + 1;
    if (next > kAdvanceNever) next = kAdvanceAlways;
    if (next == kAdvanceNotOctave && settings.noteEntryLayout == 0) next = kAdvanceNever;
    e.autoAdvance = next;
}

void toggleRecordMode() { e.recordMode = !e.recordMode; }

// --- The command keys ------------------------------------------------------------------------

enum class Modifier { Any, Held, NotHeld };

struct CommandKey {
    int code;
    Modifier modifier;
    void (*action)();
};

constexpr CommandKey kCommandKeys[] = {
    {kKeyUp, Modifier::Any, [] { moveMarking(stepUp); }},
    {kKeyDown, Modifier::Any, [] { moveMarking(stepDown); }},
    {kKeyPageUp, Modifier::Any, [] { moveMarking(pageUp); }},
    {kKeyPageDown, Modifier::Any, [] { moveMarking(pageDown); }},
    {kKeyHome, Modifier::Any, [] { moveMarking(toFirstRow); }},
    {kKeyEnd, Modifier::Any, [] { moveMarking(toEndRow); }},
    {kKeyRight, Modifier::NotHeld, columnRight},
    {kKeyLeft, Modifier::NotHeld, columnLeft},
    {kKeyRight, Modifier::Held, nextPattern},
    {kKeyLeft, Modifier::Held, previousPattern},
    {kKeySpace, Modifier::Any, toggleRecordMode},
    {kKeyTab, Modifier::Any, [] { switchModeOnTab(); }},
    {kKeyInsert, Modifier::Any, insertRow},
    {kKeyDelete, Modifier::Any, deleteRow},
    {'q', Modifier::Held, transposeUp},
    {'a', Modifier::Held, transposeDown},
    {'l', Modifier::Held, toggleWholePatternMark},
    {'m', Modifier::Held, highlightStepUp},
    {'n', Modifier::Held, highlightStepDown},
    {'x', Modifier::Held, cutRows},
    {'c', Modifier::Held, copyRowsOnly},
    {'v', Modifier::Held, pasteRows},
    {'e', Modifier::Held, copyEffect},
    {'r', Modifier::Held, pasteEffect},
    {'z', Modifier::Held, cycleAutoAdvance},
};

bool modifierMatches(Modifier modifier) {
    if (modifier == Modifier::Held) return modifierHeld != 0;
    if (modifier == Modifier::NotHeld) return modifierHeld == 0;
    return true;
}

int commandKey() {
    for (const CommandKey& key : kCommandKeys) {
        if (key.code != keyCode || !modifierMatches(key.modifier)) continue;
        key.action();
        return 1;
    }
    return 0;
}

// The edit row always stands on the edit line of the view.
void followEditRow() { e.patternViewTop = e.patternRow - kPatternEditLine; }

}  // namespace

// The steps respond to different keys, so a key acts in one of them at most. A note key goes
// by its place, whatever it types: on some layouts one types a pattern selection character.
void patternEditorKey() {
    if (followPlay) {
        switchModeOnTab();
        return;
    }
    const int offset = noteKeyOffset();
    const int special = specialNote();
    if (special != kNoNote) {
        enterNote(special);
    } else if (offset != kNoOffset) {
        keyTakenByPlace = 1;
        const int note = kNotesPerOctave * e.octave + offset;
        if (note >= kNoteFirst && note <= kNoteLast) enterNote(note);
    } else if (!selectPatternByCharacter() && !commandKey() && !octaveDigit()) {
        hexDigit();
    }
    followEditRow();
}

namespace {

// The channel the last MIDI note sounds on, so its release reaches it after a cursor move.
int playedNoteChannel = 0;

// A note key counts in the note column only, and not while the editors follow the play.
bool takesPlayedNotes() { return !followPlay && e.patternColumn == kPatternColumnNote; }

}  // namespace

void patternEditorPlayedNote(int note) {
    if (!takesPlayedNotes() || note < kNoteFirst || note > kNoteLast) return;
    playedNoteChannel = cursorChannel();
    enterNote(note);
    followEditRow();
}

void patternEditorReleasedNote() {
    if (!takesPlayedNotes() || e.recordMode) return;
    playTestNote(kNoteKeyOff, playedNoteChannel, e.instrument);
}
