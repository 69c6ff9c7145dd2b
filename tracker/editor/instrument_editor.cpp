// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/instrument_editor.h"

#include <algorithm>
#include <cstring>

#include "console/keyboard.h"
#include "editor/editor_keys.h"
#include "editor/editor_state.h"
#include "editor/text_line.h"
#include "player/play_control.h"
#include "song/song.h"

namespace {

// Applies one key press to the instrument screen: cursor moves, test notes, clipboards, the name
// and hex digits. The cursor lives in editorState, and the edited data in song, reached through
// small accessors that index by that state. instrumentEditorKey first forces the state into range,
// then runs at most one action from a key table, then offers the key to the name field and the
// digit handlers, and finally lets the wavetable view follow the cursor. Rows 0 to 6 hold
// parameters, 7 the name, 8 to 11 the filter step; on the parameter rows, columns 2 to 5 belong to
// the wavetable.
constexpr int kPageSteps = 4;
constexpr int kLastParameterColumn = 5;
constexpr int kLastFilterColumn = 1;
// Used with XOR, which works because the rows differ only in bit 1: 8 becomes 10, 9 becomes 11,
// and the same operation leads back.
constexpr int kFilterColumnSwap = 2;        // rows 8 and 10, 9 and 11 face each other
constexpr int kFilterRowCount = 4;
constexpr int kLastEditableWavePosition = kLastWavePosition - 1;   // pair 127 stays fixed
constexpr int kWaveColumnLast = 5;
// An index, so one less than the pair number.
constexpr uint8_t kCutWaveEndPair = 1;      // pair 2 ends a cut instrument's wavetable
// The control byte is not 00, so by the help's rules this is a set step and not a modulation step:
// resonance 8 with no channel routed, no filter mode, volume F, cutoff kept, no following step.
constexpr FilterStep kClearedFilterStep = {0x80, 0x0F, 0x00, 0x00};

EditorState& state() { return editorState; }
Instrument& currentInstrument() { return song.instruments[state().instrument]; }
Wavetable& currentWavetable() { return song.wavetables[state().instrument]; }
FilterStep& currentFilterStep() { return song.filterTable.steps[state().filterNumber]; }

bool editableInstrument() { return state().instrument != 0; }
bool onParameterRows() { return state().instrumentRow <= kInstrumentRowFilterToUse; }
bool onFilterRows() { return state().instrumentRow >= kInstrumentRowFilterControl; }
// Looks at the column alone. Callers that need the wavetable itself, such as typeDigit, test the
// row as well.
bool onWaveColumn() { return state().instrumentColumn >= kInstrumentColumnWaveFirst; }
bool naming() { return state().instrumentRow == kInstrumentRowName; }

// Values outside their ranges would index outside the tables; no key leaves them there, but
// nothing here relies on that.
void keepStateInRange() {
    EditorState& e = state();
    e.instrument = std::clamp(e.instrument, 0, kInstruments - 1);
    e.instrumentRow = std::clamp(e.instrumentRow, 0, kInstrumentRows - 1);
    // This is the limit of the parameter rows. Filter rows use only columns 0 and 1, which
    // typeDigit checks for itself.
    e.instrumentColumn = std::clamp(e.instrumentColumn, 0, kLastParameterColumn);
    e.wavePosition = std::clamp(e.wavePosition, 0, kLastWavePosition);
    e.waveViewTop = std::clamp(e.waveViewTop, 0, kLastWavePosition);
    e.filterNumber = std::clamp(e.filterNumber, 0, kFilterSteps - 1);
}

// --- Cursor --------------------------------------------------------------------------------

void stepUp() {
    EditorState& e = state();
    if (onWaveColumn()) {
        if (e.wavePosition > 0) --e.wavePosition;
        return;
    }
    --e.instrumentRow;
    if (e.instrumentRow < 0) e.instrumentRow = kInstrumentRows - 1;
    if (e.instrumentRow == kInstrumentRowName) e.instrumentRow = kInstrumentRowFilterToUse;
}

// Mirrors stepUp: the pair cursor stops at the last pair, row 6 leads to 8, and row 11 wraps to 0.
void stepDown() {
    EditorState& e = state();
    if (onWaveColumn()) {
        if (e.wavePosition < kLastWavePosition) ++e.wavePosition;
        return;
    }
    ++e.instrumentRow;
    if (e.instrumentRow == kInstrumentRowName) e.instrumentRow = kInstrumentRowFilterControl;
    if (e.instrumentRow >= kInstrumentRows) e.instrumentRow = 0;
}

// Repeats the single step so that wrapping and the skipped name row keep working: from row 9 it
// passes 8, 6 and 5 and ends on 4.
void pageUp() {
    for (int i = 0; i < kPageSteps; ++i) stepUp();
}

void pageDown() {
    for (int i = 0; i < kPageSteps; ++i) stepDown();
}

void swapFilterColumn() { state().instrumentRow ^= kFilterColumnSwap; }

// Parameter rows run through all six columns and wrap within the row. Filter rows have two digits:
// from column 1 of row 8 the cursor goes to column 0 of row 10, and from there back to row 8 in
// the same way. On the name row nothing moves.
void stepRight() {
    EditorState& e = state();
    if (onParameterRows()) {
        e.instrumentColumn = e.instrumentColumn >= kLastParameterColumn ? 0 : e.instrumentColumn + 1;
    } else if (onFilterRows()) {
        if (++e.instrumentColumn > kLastFilterColumn) {
            e.instrumentColumn = 0;
            swapFilterColumn();
        }
    }
}

void stepLeft() {
    EditorState& e = state();
    if (onParameterRows()) {
        e.instrumentColumn = e.instrumentColumn <= 0 ? kLastParameterColumn : e.instrumentColumn - 1;
    } else if (onFilterRows()) {
        if (--e.instrumentColumn < 0) {
            e.instrumentColumn = kLastFilterColumn;
            swapFilterColumn();
        }
    }
}

// --- Test note, filter jump, name ----------------------------------------------------------

void playNote() {
    const EditorState& e = state();
    playTestNote(kNotesPerOctave * e.octave, e.patternChannel, e.instrument);
}

// The row decides: on the filter-to-use row it opens that step in the filter rows, and with step 0
// it does nothing; on the name row it ends the entry and goes to row 0; on other rows it silences
// the test note.
void returnKey() {
    EditorState& e = state();
    if (e.instrumentRow == kInstrumentRowFilterToUse) {
        const uint8_t step = currentInstrument().filterStep & kFilterStepMask;
        if (step == 0) return;
        e.filterNumber = step;
        e.instrumentRow = kInstrumentRowFilterControl;
        return;
    }
    if (naming()) {
        e.instrumentRow = kInstrumentRowAttackDecay;
        return;
    }
    silenceTestNote(e.patternChannel);
}

void tabKey() { switchModeOnTab(); }

void startNaming() { state().instrumentRow = kInstrumentRowName; }

void toggleHardRestart() {
    // The bit means off when set. It shares the byte with the pulse width, so XOR changes it
    // without touching the width digits.
    if (editableInstrument()) currentInstrument().pulse ^= kPulseHardRestartOff;
}

// --- Wavetable pairs -------------------------------------------------------------------------

// The cursor pair's index in the table (pair number - 1), or -1 on pair 127 and beyond.
int editablePair() {
    const int p = state().wavePosition;
    return p <= kLastEditableWavePosition ? p : -1;
}

// Pairs from the cursor on move down by one, and the last editable pair drops out; pair 127 is not
// touched. On the last editable pair the move has length 0 and the pair is just cleared. Jump
// targets held in note bytes are not renumbered.
void insertPair() {
    const int p = editablePair();
    if (p < 0) return;
    WavePair* pairs = currentWavetable().pairs;
    // The ranges overlap, so memmove is required; memcpy could overwrite pairs before they are
    // copied.
    std::memmove(pairs + p + 1, pairs + p, sizeof(WavePair) * size_t(kLastEditableWavePosition - p));
    pairs[p] = WavePair{0, 0};
}

// The reverse of insertPair: later pairs move up over the cursor pair, and the freed last editable
// place becomes 00 00.
void deletePair() {
    const int p = editablePair();
    if (p < 0) return;
    WavePair* pairs = currentWavetable().pairs;
    std::memmove(pairs + p, pairs + p + 1, sizeof(WavePair) * size_t(kLastEditableWavePosition - p));
    pairs[kLastEditableWavePosition] = WavePair{0, 0};
}

// --- Clipboards ------------------------------------------------------------------------------

void copyInstrument() {
    if (!editableInstrument()) return;
    InstrumentClipboard& clip = state().instrumentClipboard;
    clip.instrument = currentInstrument();
    clip.wavetable = currentWavetable();
}

void cutInstrument() {
    if (!editableInstrument()) return;
    // Must run before the clearing below, or the clipboard would receive the emptied instrument.
    copyInstrument();
    currentInstrument() = Instrument{};
    currentWavetable() = Wavetable{};
    currentWavetable().pairs[kCutWaveEndPair].waveform = kWaveEndMark;
}

void pasteInstrument() {
    if (!editableInstrument()) return;
    const InstrumentClipboard& clip = state().instrumentClipboard;
    currentInstrument() = clip.instrument;
    currentWavetable() = clip.wavetable;
}

void copyFilterStep() { state().filterClipboard = currentFilterStep(); }

void cutFilterStep() {
    copyFilterStep();
    currentFilterStep() = kClearedFilterStep;
}

void pasteFilterStep() { currentFilterStep() = state().filterClipboard; }

// --- Key table -------------------------------------------------------------------------------

enum class Modifier { Any, Held };
enum class Place { Anywhere, ParameterRows, FilterRows };

struct InstrumentKey {
    int code;
    Modifier modifier;
    Place place;
    bool whileNaming;   // false: the key's character goes into the name instead
    void (*action)();
};

constexpr InstrumentKey kInstrumentKeys[] = {
    {kKeyUp, Modifier::Any, Place::Anywhere, false, stepUp},
    {kKeyDown, Modifier::Any, Place::Anywhere, false, stepDown},
    {kKeyPageUp, Modifier::Any, Place::Anywhere, false, pageUp},
    {kKeyPageDown, Modifier::Any, Place::Anywhere, false, pageDown},
    {kKeyRight, Modifier::Any, Place::Anywhere, true, stepRight},
    {kKeyLeft, Modifier::Any, Place::Anywhere, true, stepLeft},
    {kKeySpace, Modifier::Any, Place::Anywhere, false, playNote},
    {kKeyReturn, Modifier::Any, Place::Anywhere, true, returnKey},
    {kKeyTab, Modifier::Any, Place::Anywhere, true, tabKey},
    {'n', Modifier::Held, Place::Anywhere, false, startNaming},
    {'h', Modifier::Any, Place::Anywhere, false, toggleHardRestart},
    {kKeyInsert, Modifier::Any, Place::Anywhere, true, [] { if (onWaveColumn()) insertPair(); }},
    {kKeyDelete, Modifier::Any, Place::Anywhere, true, [] { if (onWaveColumn()) deletePair(); }},
    {'x', Modifier::Held, Place::ParameterRows, false, cutInstrument},
    {'c', Modifier::Held, Place::ParameterRows, false, copyInstrument},
    {'v', Modifier::Held, Place::ParameterRows, false, pasteInstrument},
    {'x', Modifier::Any, Place::FilterRows, false, cutFilterStep},
    {'c', Modifier::Any, Place::FilterRows, false, copyFilterStep},
    {'v', Modifier::Any, Place::FilterRows, false, pasteFilterStep},
};

// The parameter rows include the wavetable columns, so the instrument clipboard keys work there
// too.
bool placeMatches(Place place) {
    if (place == Place::ParameterRows) return onParameterRows();
    if (place == Place::FilterRows) return onFilterRows();
    return true;
}

// The first entry that passes all tests runs, and the search ends. A failed test goes on to the
// next entry, which is how one letter can have different actions on parameter and filter rows.
void runKeyAction() {
    for (const InstrumentKey& key : kInstrumentKeys) {
        if (key.code != keyCode) continue;
        if (key.modifier == Modifier::Held && !modifierHeld) continue;
        if (naming() && !key.whileNaming) continue;
        if (!placeMatches(key.place)) continue;
        key.action();
        return;
    }
}

// --- Hex digits ------------------------------------------------------------------------------

// How the two digits of a parameter land in its byte: the high digit replaces the high
// nibble, the low digit replaces the bits lowKeep leaves with those of lowDigit; the result
// of either is ANDed with mask.
struct ParameterDigits {
    uint8_t Instrument::*field;
    // Example for the pulse byte: 81 with low digit 7 gives (81 AND F1) OR (7 AND 0E) = 87, so bit
    // 0 survives whatever is typed.
    uint8_t lowKeep;
    uint8_t lowDigit;
    uint8_t mask;
};

// Indexed by instrumentRow 0..6. The pulse byte keeps its hard-restart bit 0; pulse speed
// is even; the limits compare with the width's upper 8 bits in steps of 16.
constexpr ParameterDigits kParameterDigits[] = {
    {&Instrument::attackDecay, 0xF0, 0x0F, 0xFF},
    {&Instrument::sustainRelease, 0xF0, 0x0F, 0xFF},
    {&Instrument::pulse, 0xF1, 0x0E, 0xFF},
    {&Instrument::pulseSpeed, 0xF0, 0x0E, 0xFE},
    {&Instrument::pulseLimitLow, 0xF0, 0x00, 0xF0},
    {&Instrument::pulseLimitHigh, 0xF0, 0x00, 0xF0},
    {&Instrument::filterStep, 0xF0, 0x0F, kFilterStepMask},
};

// Both helpers expect d from 0 to 15; a larger value would spill into or past the other nibble. A5
// with digit 3 becomes 35 here and A3 in withLowNibble.
uint8_t withHighNibble(uint8_t byte, int d) { return uint8_t((byte & 0x0F) | (d << 4)); }
uint8_t withLowNibble(uint8_t byte, int d) { return uint8_t((byte & 0xF0) | d); }

// Needs a row from 0 to 6, as the row indexes the digit table. The high digit moves the cursor to
// the low one, the low digit to the next row's high digit; on row 6 the cursor stays on that row.
void typeParameterDigit(int d) {
    if (!editableInstrument()) return;
    EditorState& e = state();
    const ParameterDigits& digits = kParameterDigits[e.instrumentRow];
    uint8_t& byte = currentInstrument().*digits.field;
    if (e.instrumentColumn == 0) {
        byte = withHighNibble(byte, d) & digits.mask;
        e.instrumentColumn = 1;
        return;
    }
    byte = uint8_t((byte & digits.lowKeep) | (d & digits.lowDigit)) & digits.mask;
    e.instrumentColumn = 0;
    if (e.instrumentRow < kInstrumentRowFilterToUse) ++e.instrumentRow;
}

void typeWaveDigit(int d) {
    const int p = editablePair();
    if (!editableInstrument() || p < 0) return;
    EditorState& e = state();
    WavePair& pair = currentWavetable().pairs[p];
    // Digits 0 and 1 are the waveform byte, 2 and 3 the note byte; even ones are high nibbles.
    // Typing 2, 1, 0, C from the first column stores 21 and 0C.
    const int digit = e.instrumentColumn - kInstrumentColumnWaveFirst;   // 0..3
    uint8_t& byte = digit < 2 ? pair.waveform : pair.note;
    byte = (digit % 2 == 0) ? withHighNibble(byte, d) : withLowNibble(byte, d);
    if (e.instrumentColumn < kWaveColumnLast) {
        ++e.instrumentColumn;
        return;
    }
    e.instrumentColumn = kInstrumentColumnWaveFirst;
    // Cannot pass the table's end: p was editable, so the cursor goes at most to pair 127, where
    // further digits are refused.
    ++e.wavePosition;
}

// Indexed by instrumentRow - 8: the left column's two bytes, then the right column's.
constexpr uint8_t FilterStep::*kFilterBytes[kFilterRowCount] = {
    &FilterStep::control, &FilterStep::typeTime, &FilterStep::freqSpeed, &FilterStep::next};

// The filter table belongs to the song, so the selected instrument does not matter here. After a
// low digit the cursor goes to the next byte, and after the fourth back to row 8.
void typeFilterDigit(int d) {
    EditorState& e = state();
    FilterStep& step = currentFilterStep();
    const int index = e.instrumentRow - kInstrumentRowFilterControl;
    uint8_t& byte = step.*kFilterBytes[index];
    if (e.instrumentColumn == 0) {
        byte = withHighNibble(byte, d);
        e.instrumentColumn = 1;
    } else {
        byte = withLowNibble(byte, d);
        e.instrumentColumn = 0;
        e.instrumentRow = kInstrumentRowFilterControl + (index + 1) % kFilterRowCount;
    }
    // Step 0's fourth byte is the second funktempo row length, not a step number.
    if (e.filterNumber != 0) step.next &= kFilterStepMask;
}

// On the name row neither branch applies, so hex letters typed into a name change no data. The
// column test covers a cursor that came to the filter rows from a wavetable column, since
// returnKey changes only the row.
void typeDigit(int d) {
    const EditorState& e = state();
    if (onParameterRows()) {
        if (onWaveColumn())
            typeWaveDigit(d);
        else
            typeParameterDigit(d);
    } else if (onFilterRows() && e.instrumentColumn <= kLastFilterColumn) {
        typeFilterDigit(d);
    }
}

// Seven pairs are shown; the view follows the cursor pair.
void followWaveCursor() {
    EditorState& e = state();
    if (e.wavePosition < e.waveViewTop) e.waveViewTop = e.wavePosition;
    if (e.wavePosition - e.waveViewTop > kWavePairsShown - 1)
        e.waveViewTop = e.wavePosition - (kWavePairsShown - 1);
}

}  // namespace

void instrumentEditorKey() {
    // Has to come first, because the accessors used by the actions index arrays with these values
    // unchecked.
    keepStateInRange();
    // Taken before the action runs, since the action itself can start or end the name entry.
    const bool wasNaming = naming();
    runKeyAction();
    // The key that started the entry (SHIFT+N) is not typed, the one that ended it neither.
    if (wasNaming && naming() && editableInstrument())
        editTextLine(currentInstrument().name, kInstrumentNameBytes);
    // The range test keeps out keys that are no hex digit and protects the nibble helpers.
    if (typedHexDigit >= 0 && typedHexDigit <= 15) typeDigit(typedHexDigit);
    // Comes last, because both the key actions and a typed digit can move the pair cursor.
    followWaveCursor();
}

// As SPACE, whose place in the key table does not count while naming either.
void instrumentEditorPlayedNote(int note) {
    const EditorState& e = state();
    if (naming() || note < kNoteFirst || note > kNoteLast) return;
    playTestNote(note, e.patternChannel, e.instrument);
}
