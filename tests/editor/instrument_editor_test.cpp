// SPDX-License-Identifier: GPL-2.0-or-later
// The instrument and filter editor through the global key dispatcher: key sequences with the
// instrument, wavetable, filter step and cursor they must leave, on the start-up song.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/main_screen.h"
#include "editor_keys_fixture.h"

namespace {

class InstrumentEditorTest : public EditorKeysTest {
protected:
    void SetUp() override {
        EditorKeysTest::SetUp();
        editorState.editMode = InstrumentEdit;
    }

    void at(int row, int column) {
        editorState.instrumentRow = row;
        editorState.instrumentColumn = column;
    }

    Instrument& instrument(int i) { return song.instruments[i]; }
    WavePair& pair(int instrumentNumber, int pairNumber) {
        return song.wavetables[instrumentNumber].pairs[pairNumber - 1];
    }
};

void expectCursor(int row, int column) {
    EXPECT_EQ(editorState.instrumentRow, row);
    EXPECT_EQ(editorState.instrumentColumn, column);
}

// --- Parameter rows ---------------------------------------------------------------------------

struct ParameterCase {
    const char* name;
    int instrument;
    int row;
    uint8_t Instrument::*field;
    uint8_t before;
    const char* digits;
    uint8_t after;
    int wantRow, wantColumn;
};

TEST_F(InstrumentEditorTest, ParameterDigitsWithTheirMasksAndCursorMoves) {
    const ParameterCase cases[] = {
        {"attack/decay", 1, 0, &Instrument::attackDecay, 0x00, "09", 0x09, 1, 0},
        {"sustain/release", 1, 1, &Instrument::sustainRelease, 0x00, "a9", 0xA9, 2, 0},
        {"high digit only", 1, 1, &Instrument::sustainRelease, 0x35, "c", 0xC5, 1, 1},
        {"pulse, hard restart on", 1, 2, &Instrument::pulse, 0x00, "12", 0x12, 3, 0},
        {"pulse, hard restart off", 1, 2, &Instrument::pulse, 0x01, "12", 0x13, 3, 0},
        {"pulse low digit odd", 1, 2, &Instrument::pulse, 0x00, "8f", 0x8E, 3, 0},
        {"pulse low digit odd, off", 1, 2, &Instrument::pulse, 0x01, "8f", 0x8F, 3, 0},
        {"pulse speed", 1, 3, &Instrument::pulseSpeed, 0x00, "ff", 0xFE, 4, 0},
        {"pulse speed high digit", 1, 3, &Instrument::pulseSpeed, 0x07, "3", 0x36, 3, 1},
        {"limit min ignores the low digit", 1, 4, &Instrument::pulseLimitLow, 0x00, "a5", 0xA0, 5, 0},
        {"limit max ignores the low digit", 1, 5, &Instrument::pulseLimitHigh, 0x00, "3f", 0x30, 6, 0},
        {"filter to use stays on row 6", 1, 6, &Instrument::filterStep, 0x00, "7f", 0x3F, 6, 0},
        {"filter to use high digit", 1, 6, &Instrument::filterStep, 0x05, "9", 0x15, 6, 1},
        {"instrument 0 refuses", 0, 0, &Instrument::attackDecay, 0x00, "5", 0x00, 0, 0},
        {"instrument 0 refuses the pulse", 0, 2, &Instrument::pulse, 0x40, "12", 0x40, 2, 0},
    };
    for (const ParameterCase& c : cases) {
        SCOPED_TRACE(c.name);
        editorState.instrument = c.instrument;
        at(c.row, 0);
        instrument(c.instrument).*c.field = c.before;
        typeText(c.digits);
        EXPECT_EQ(instrument(c.instrument).*c.field, c.after);
        expectCursor(c.wantRow, c.wantColumn);
    }
}

// The screen shows the pulse byte without its hard-restart bit, and the bit as "Hr." ON/OFF.
TEST_F(InstrumentEditorTest, PulseRowShowsTheWidthWhateverTheHardRestartFlag) {
    for (uint8_t start : {uint8_t(0x00), uint8_t(0x01)}) {
        instrument(1).pulse = start;
        at(2, 0);
        typeText("12");
        drawMainScreen();
        EXPECT_EQ(cellText(66, 13, 18), "Pulse Width     12");
        EXPECT_EQ(cellText(96, 17, 3), start ? "OFF" : "ON ");
    }
}

TEST_F(InstrumentEditorTest, HTogglesHardRestartExceptOnInstrumentZero) {
    instrument(1).pulse = 0x80;
    press(typed('h'));
    EXPECT_EQ(instrument(1).pulse, 0x81);
    press(shifted('h'));
    EXPECT_EQ(instrument(1).pulse, 0x80);
    editorState.instrument = 0;
    press(typed('h'));
    EXPECT_EQ(instrument(0).pulse, 0x00);
}

// --- Filter To Use and the filter rows ---------------------------------------------------------

TEST_F(InstrumentEditorTest, ReturnOnFilterToUseJumpsToTheStepAndSilencesNothing) {
    channelStates[0].waveform = 0x21;
    at(6, 1);
    press(kReturn);   // filter step 0: nothing
    expectCursor(6, 1);
    EXPECT_EQ(editorState.filterNumber, 0);
    EXPECT_EQ(channelStates[0].waveform, 0x21);

    instrument(1).filterStep = 5;
    press(kReturn);
    expectCursor(8, 1);   // the step's control byte, column unchanged
    EXPECT_EQ(editorState.filterNumber, 5);
    EXPECT_EQ(channelStates[0].waveform, 0x21);

    // A damaged byte from a file still names a step of the table.
    instrument(1).filterStep = 0x45;
    at(6, 0);
    press(kReturn);
    EXPECT_EQ(editorState.filterNumber, 5);

    // On any other row Return silences the test note's channel.
    at(0, 0);
    editorState.patternChannel = 2;
    channelStates[2].waveform = 0x41;
    press(kReturn);
    EXPECT_EQ(channelStates[2].waveform, 0x40);
    EXPECT_EQ(channelStates[0].waveform, 0x21);
}

struct FilterDigitCase {
    const char* name;
    int filter;
    int row, column;
    FilterStep before;
    const char* digits;
    FilterStep after;
    int wantRow, wantColumn;
};

bool sameStep(const FilterStep& a, const FilterStep& b) {
    return a.control == b.control && a.typeTime == b.typeTime && a.freqSpeed == b.freqSpeed &&
           a.next == b.next;
}

std::string describe(const FilterStep& s) {
    char text[32];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", s.control, s.typeTime, s.freqSpeed, s.next);
    return text;
}

TEST_F(InstrumentEditorTest, FilterDigitsWalkTheFourBytesAndMaskTheNextStep) {
    const FilterDigitCase cases[] = {
        {"all four bytes", 3, 8, 0, {0x80, 0x0F, 0x00, 0x00}, "f1" "1f" "20" "04",
         {0xF1, 0x1F, 0x20, 0x04}, 8, 0},
        {"next step masked", 3, 11, 0, {0x80, 0x0F, 0x00, 0x00}, "7f", {0x80, 0x0F, 0x00, 0x3F}, 8, 0},
        {"any digit masks a damaged next", 3, 8, 0, {0x80, 0x0F, 0x00, 0xC2}, "9",
         {0x90, 0x0F, 0x00, 0x02}, 8, 1},
        {"step 0 keeps funktempo values", 0, 10, 0, {0x80, 0x0F, 0x00, 0x00}, "07" "c5",
         {0x80, 0x0F, 0x07, 0xC5}, 8, 0},
        {"right column low digit", 3, 10, 1, {0x80, 0x0F, 0x10, 0x00}, "a", {0x80, 0x0F, 0x1A, 0x00}, 11, 0},
    };
    for (const FilterDigitCase& c : cases) {
        SCOPED_TRACE(c.name);
        editorState.filterNumber = c.filter;
        song.filterTable.steps[c.filter] = c.before;
        at(c.row, c.column);
        typeText(c.digits);
        EXPECT_TRUE(sameStep(song.filterTable.steps[c.filter], c.after))
            << describe(song.filterTable.steps[c.filter]);
        expectCursor(c.wantRow, c.wantColumn);
    }
    // Instrument 0 does not stop filter editing.
    editorState.instrument = 0;
    editorState.filterNumber = 2;
    at(9, 0);
    typeText("3");
    EXPECT_EQ(song.filterTable.steps[2].typeTime, 0x3F);
}

TEST_F(InstrumentEditorTest, PlainXCVOnFilterRowsCutCopyAndPasteTheStep) {
    const FilterStep step{0x41, 0x1F, 0x20, 0x03};
    editorState.filterNumber = 2;
    song.filterTable.steps[2] = step;
    at(8, 0);
    press(typed('x'));
    EXPECT_TRUE(sameStep(song.filterTable.steps[2], {0x80, 0x0F, 0x00, 0x00}));
    press(kPlus);   // the next step, on the filter rows
    EXPECT_EQ(editorState.filterNumber, 3);
    EXPECT_EQ(editorState.instrument, 1);
    press(typed('v'));
    EXPECT_TRUE(sameStep(song.filterTable.steps[3], step));

    // C copies, and being a hex digit also types C into the byte under the cursor.
    song.filterTable.steps[4] = {0x12, 0x34, 0x56, 0x07};
    editorState.filterNumber = 4;
    at(9, 1);
    press(typed('c'));
    EXPECT_TRUE(sameStep(editorState.filterClipboard, {0x12, 0x34, 0x56, 0x07}));
    EXPECT_TRUE(sameStep(song.filterTable.steps[4], {0x12, 0x3C, 0x56, 0x07}));
    expectCursor(10, 0);
    // With SHIFT the same keys act too; SHIFT+C types nothing.
    press(shifted('c'));
    EXPECT_TRUE(sameStep(editorState.filterClipboard, {0x12, 0x3C, 0x56, 0x07}));
    editorState.filterNumber = 5;
    press(shifted('v'));
    EXPECT_TRUE(sameStep(song.filterTable.steps[5], {0x12, 0x3C, 0x56, 0x07}));
    press(shifted('x'));
    EXPECT_TRUE(sameStep(song.filterTable.steps[5], {0x80, 0x0F, 0x00, 0x00}));
    // Instrument rows and instruments were not touched.
    EXPECT_EQ(std::string(instrument(1).name), "");
    EXPECT_EQ(pair(1, 2).waveform, 0xFF);
}

// --- Wavetable ---------------------------------------------------------------------------------

TEST_F(InstrumentEditorTest, FourDigitsFillAPairAndMoveToTheNext) {
    press({kRight, kRight});
    expectCursor(0, 2);
    typeText("210c");
    EXPECT_EQ(pair(1, 1).waveform, 0x21);
    EXPECT_EQ(pair(1, 1).note, 0x0C);
    expectCursor(0, 2);
    EXPECT_EQ(editorState.wavePosition, 1);
    typeText("ff01");
    EXPECT_EQ(pair(1, 2).waveform, 0xFF);
    EXPECT_EQ(pair(1, 2).note, 0x01);
    EXPECT_EQ(editorState.wavePosition, 2);
    typeText("4");
    expectCursor(0, 3);
    EXPECT_EQ(pair(1, 3).waveform, 0x40);
}

TEST_F(InstrumentEditorTest, Pair127RefusesDigitsInsertAndDelete) {
    at(0, 2);
    for (int i = 0; i < 130; ++i) press(kDown);
    EXPECT_EQ(editorState.wavePosition, 126);   // pair 127, the last
    EXPECT_EQ(editorState.waveViewTop, 120);
    const WavePair last = pair(1, 127);
    const WavePair before126 = {0x11, 0x22};
    pair(1, 126) = before126;
    typeText("1234");
    press({kInsert, kDelete});
    EXPECT_EQ(pair(1, 127).waveform, last.waveform);
    EXPECT_EQ(pair(1, 127).note, last.note);
    EXPECT_EQ(pair(1, 126).waveform, 0x11);
    expectCursor(0, 2);
    EXPECT_EQ(editorState.wavePosition, 126);
    // Digits of pair 126 still land and the cursor stays within the table.
    press(kUp);
    typeText("5678");
    EXPECT_EQ(pair(1, 126).waveform, 0x56);
    EXPECT_EQ(pair(1, 126).note, 0x78);
    EXPECT_EQ(editorState.wavePosition, 126);
}

void fillNumbered(Wavetable& table) {
    for (int k = 0; k < kWavetablePairs; ++k) table.pairs[k] = {uint8_t(k + 1), uint8_t(0x80 + k)};
}

TEST_F(InstrumentEditorTest, InsertOnPair1ShiftsDownAndKeepsPair127) {
    fillNumbered(song.wavetables[1]);
    at(0, 4);
    press(kInsert);
    EXPECT_EQ(pair(1, 1).waveform, 0x00);
    EXPECT_EQ(pair(1, 1).note, 0x00);
    for (int k = 2; k <= 126; ++k) ASSERT_EQ(pair(1, k).waveform, k - 1) << k;   // old 126 lost
    EXPECT_EQ(pair(1, 127).waveform, 127);
    EXPECT_EQ(pair(1, 127).note, 0x80 + 126);

    fillNumbered(song.wavetables[1]);
    editorState.wavePosition = 2;   // pair 3
    press(kDelete);
    EXPECT_EQ(pair(1, 2).waveform, 2);
    for (int k = 3; k <= 125; ++k) ASSERT_EQ(pair(1, k).waveform, k + 1) << k;
    EXPECT_EQ(pair(1, 126).waveform, 0);
    EXPECT_EQ(pair(1, 126).note, 0);
    EXPECT_EQ(pair(1, 127).waveform, 127);

    // Not on a parameter column; but on instrument 0's wavetable.
    fillNumbered(song.wavetables[1]);
    at(0, 1);
    press(kInsert);
    EXPECT_EQ(pair(1, 3).waveform, 3);
    editorState.instrument = 0;
    fillNumbered(song.wavetables[0]);
    at(0, 2);
    editorState.wavePosition = 0;
    press(kInsert);
    EXPECT_EQ(pair(0, 1).waveform, 0);
    EXPECT_EQ(pair(0, 2).waveform, 1);
    // ... where digits do nothing.
    typeText("12");
    EXPECT_EQ(pair(0, 1).waveform, 0);
    expectCursor(0, 2);
}

// --- Instrument clipboard ---------------------------------------------------------------------

TEST_F(InstrumentEditorTest, CutAndPasteMoveTheInstrumentWithNameAndWavetable) {
    editorState.instrument = 3;
    instrument(3) = {0x09, 0xA9, 0x81, 0x20, 0x40, 0x80, 0x05, 1, "Bass"};
    fillNumbered(song.wavetables[3]);
    const Instrument original = instrument(3);
    const Wavetable originalWave = song.wavetables[3];

    press(shifted('x'));
    Instrument zero{};
    EXPECT_EQ(std::memcmp(&instrument(3), &zero, sizeof zero), 0);
    EXPECT_EQ(pair(3, 1).waveform, 0);
    EXPECT_EQ(pair(3, 2).waveform, 0xFF);   // ends the table at once
    EXPECT_EQ(pair(3, 2).note, 0);
    for (int k = 3; k <= 127; ++k) ASSERT_EQ(pair(3, k).waveform, 0) << k;

    press(kPlus);
    EXPECT_EQ(editorState.instrument, 4);
    press(shifted('v'));
    EXPECT_EQ(std::memcmp(&instrument(4), &original, sizeof original), 0);
    EXPECT_STREQ(instrument(4).name, "Bass");
    EXPECT_EQ(std::memcmp(&song.wavetables[4], &originalWave, sizeof originalWave), 0);

    // Copy leaves the instrument; paste makes a second one.
    instrument(4).attackDecay = 0x55;
    press(shifted('c'));
    EXPECT_EQ(instrument(4).attackDecay, 0x55);
    editorState.instrument = 7;
    press(shifted('v'));
    EXPECT_EQ(instrument(7).attackDecay, 0x55);
    EXPECT_STREQ(instrument(7).name, "Bass");

    // Instrument 0 takes no part; on the filter rows the keys work on the step instead.
    editorState.instrument = 0;
    press(shifted('v'));
    EXPECT_EQ(std::memcmp(&instrument(0), &zero, sizeof zero), 0);
    editorState.instrument = 7;
    at(8, 0);
    press(shifted('x'));
    EXPECT_STREQ(instrument(7).name, "Bass");
}

// Cut and copy refuse instrument 0 like paste does: its record and its cleared wavetable
// (end marks in pairs 2 and 127) stay, and so does what the clipboard held.
TEST_F(InstrumentEditorTest, InstrumentZeroIsNeitherCutNorCopied) {
    editorState.instrument = 3;
    instrument(3) = {0x09, 0xA9, 0x40, 0x20, 0x40, 0x80, 0x05, 1, "Held"};
    press(shifted('c'));
    editorState.instrument = 0;
    instrument(0).attackDecay = 0x77;   // as a damaged file could leave it
    press({shifted('x'), shifted('c')});
    EXPECT_EQ(instrument(0).attackDecay, 0x77);
    EXPECT_EQ(pair(0, 2).waveform, 0xFF);
    EXPECT_EQ(pair(0, 127).waveform, 0xFF);   // a cut would have zeroed it
    editorState.instrument = 5;
    press(shifted('v'));
    EXPECT_STREQ(instrument(5).name, "Held");
    EXPECT_EQ(instrument(5).attackDecay, 0x09);
}

// Pair 126 is the last pair Insert and Delete change: it becomes (00, 00) and pair 127 stays.
TEST_F(InstrumentEditorTest, InsertAndDeleteOnPair126ClearOnlyIt) {
    for (const Key& k : {kInsert, kDelete}) {
        fillNumbered(song.wavetables[1]);
        at(0, 3);
        editorState.wavePosition = 125;
        press(k);
        EXPECT_EQ(pair(1, 125).waveform, 125);
        EXPECT_EQ(pair(1, 126).waveform, 0);
        EXPECT_EQ(pair(1, 126).note, 0);
        EXPECT_EQ(pair(1, 127).waveform, 127);
        EXPECT_EQ(pair(1, 127).note, 0x80 + 126);
        EXPECT_EQ(editorState.wavePosition, 125);
    }
}

// On the name row X, C and V, with or without SHIFT, are letters of the name: the step and
// the instrument are neither cut, copied nor pasted.
TEST_F(InstrumentEditorTest, ClipboardLettersAreTypedIntoTheName) {
    const FilterStep step{0x41, 0x1F, 0x20, 0x03};
    editorState.filterNumber = 2;
    song.filterTable.steps[2] = step;
    instrument(1).attackDecay = 0x12;
    press(shifted('n'));
    press({typed('x'), typed('c'), typed('v'), shifted('x'), shifted('c'), shifted('v')});
    EXPECT_STREQ(instrument(1).name, "xcvXCV");
    EXPECT_EQ(instrument(1).attackDecay, 0x12);
    EXPECT_TRUE(sameStep(song.filterTable.steps[2], step));
    EXPECT_TRUE(sameStep(editorState.filterClipboard, {0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(editorState.instrumentClipboard.instrument.attackDecay, 0);
}

TEST_F(InstrumentEditorTest, PasteBeforeAnyCutOrCopyWritesZeros) {
    instrument(2) = {0x11, 0x22, 0x40, 0x02, 0x10, 0x90, 0x01, 1, "Keep"};
    editorState.instrument = 2;
    press(shifted('v'));
    Instrument zero{};
    Wavetable zeroWave{};
    EXPECT_EQ(std::memcmp(&instrument(2), &zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(&song.wavetables[2], &zeroWave, sizeof zeroWave), 0);
    editorState.filterNumber = 9;
    at(10, 0);
    press(typed('v'));
    EXPECT_TRUE(sameStep(song.filterTable.steps[9], {0x00, 0x00, 0x00, 0x00}));
}

// --- Name entry --------------------------------------------------------------------------------

TEST_F(InstrumentEditorTest, NameEntryTakesTheKeysThatOtherwiseAct) {
    instrument(1).pulse = 0x40;
    editorState.octave = 3;
    press(shifted('n'));
    expectCursor(7, 0);
    EXPECT_STREQ(instrument(1).name, "");   // the N itself is not typed
    press({shifted('l'), typed('e'), typed('a'), typed('d'), kSpace, typed('n'), typed('h'),
           shifted('n'), kPlus, kMinus, kKeypadDivide, kKeypadMultiply, kUp, kDown, kPageDown});
    EXPECT_STREQ(instrument(1).name, "Lead nhN+-/*");
    EXPECT_EQ(instrument(1).pulse, 0x40);    // H did not toggle
    EXPECT_EQ(editorState.instrument, 1);    // + and - did not step
    EXPECT_EQ(editorState.octave, 3);        // keypad / and * did not change it
    EXPECT_EQ(channelStates[0].newNote, kNoNote);   // Space played nothing
    expectCursor(7, 0);
    press(kBackspace);
    EXPECT_STREQ(instrument(1).name, "Lead nhN+-/");
    // Hex digits go into the name, not into a parameter.
    typeText("0a");
    EXPECT_STREQ(instrument(1).name, "Lead nhN+-/0a");
    EXPECT_EQ(instrument(1).attackDecay, 0);
    // 15 characters at most; Delete's character is never typed.
    typeText("xyzw");
    press(kDelete);
    EXPECT_STREQ(instrument(1).name, "Lead nhN+-/0axy");
    channelStates[0].waveform = 0x21;
    press(kReturn);
    expectCursor(0, 0);
    EXPECT_EQ(channelStates[0].waveform, 0x21);   // ending the name silences nothing
    drawMainScreen();
    EXPECT_EQ(cellText(66, 10, 36), "INSTRUMENT NUM. 01  Lead nhN+-/0axy ");
}

TEST_F(InstrumentEditorTest, ShiftNOnInstrumentZeroMovesToTheNameButTypesNothing) {
    editorState.instrument = 0;
    press(shifted('n'));
    expectCursor(7, 0);
    typeText("abc");
    EXPECT_STREQ(instrument(0).name, "");
    press(kReturn);
    expectCursor(0, 0);
}

TEST_F(InstrumentEditorTest, TabAndFunctionKeysKeepTheNameEntry) {
    press(shifted('n'));
    press(kTab);
    EXPECT_EQ(editorState.editMode, SongNameEdit);
    EXPECT_EQ(editorState.instrumentRow, 7);
    press(plain(kKeyF7));
    typeText("Pad");
    EXPECT_STREQ(instrument(1).name, "Pad");
    EXPECT_STREQ(song.name, "");
    press({kTab, kTab, kTab, kTab});
    EXPECT_EQ(editorState.editMode, InstrumentEdit);
    press({Key{kKeyTab, 9, 1}});
    EXPECT_EQ(editorState.editMode, OrderlistEdit);
    EXPECT_STREQ(instrument(1).name, "Pad");
}

// --- Cursor --------------------------------------------------------------------------------

struct CursorCase {
    const char* name;
    int row, column, wavePosition;
    std::vector<Key> keys;
    int wantRow, wantColumn, wantWave;
};

TEST_F(InstrumentEditorTest, CursorMovesBetweenRowsColumnsAndPairs) {
    const CursorCase cases[] = {
        {"up from the first row wraps", 0, 0, 0, {kUp}, 11, 0, 0},
        {"up skips the name", 8, 1, 0, {kUp}, 6, 1, 0},
        {"down skips the name", 6, 0, 0, {kDown}, 8, 0, 0},
        {"down from the last row wraps", 11, 1, 0, {kDown}, 0, 1, 0},
        {"page down is four steps", 5, 0, 0, {kPageDown}, 10, 0, 0},
        {"page up is four steps", 9, 0, 0, {kPageUp}, 4, 0, 0},
        {"right through the wavetable", 3, 4, 0, {kRight, kRight}, 3, 0, 0},
        {"left from the first column", 0, 0, 0, {kLeft}, 0, 5, 0},
        {"right swaps filter columns", 10, 1, 0, {kRight}, 8, 0, 0},
        {"left swaps filter columns", 9, 0, 0, {kLeft}, 11, 1, 0},
        {"within a filter column", 8, 0, 0, {kRight}, 8, 1, 0},
        {"up and down in the wavetable", 2, 3, 5, {kUp, kUp, kDown}, 2, 3, 4},
        {"wavetable top", 2, 2, 1, {kUp, kUp, kPageUp}, 2, 2, 0},
        {"wavetable page down", 2, 5, 0, {kPageDown, kPageDown}, 2, 5, 8},
        {"wavetable bottom", 0, 4, 124, {kPageDown}, 0, 4, 126},
        {"left and right do nothing on the name", 7, 0, 0, {kLeft, kRight}, 7, 0, 0},
        // Return on row 6 from the wavetable: on the filter rows without a cursor until
        // Left or Right brings the column back.
        {"return from the wavetable", 6, 3, 0, {kReturn}, 8, 3, 0},
        {"then right", 8, 3, 0, {kRight}, 10, 0, 0},
        {"then left", 8, 3, 0, {kLeft, kLeft}, 8, 1, 0},
    };
    instrument(1).filterStep = 2;
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        at(c.row, c.column);
        editorState.wavePosition = c.wavePosition;
        editorState.waveViewTop = c.wavePosition;
        for (const Key& k : c.keys) press(k);
        expectCursor(c.wantRow, c.wantColumn);
        EXPECT_EQ(editorState.wavePosition, c.wantWave);
    }
}

TEST_F(InstrumentEditorTest, DigitsDoNothingOnAFilterRowWithAWavetableColumn) {
    instrument(1).filterStep = 2;
    at(6, 3);
    press(kReturn);
    const FilterStep before = song.filterTable.steps[2];
    typeText("12");
    EXPECT_TRUE(sameStep(song.filterTable.steps[2], before));
    EXPECT_EQ(pair(1, 1).waveform, 0);
    expectCursor(8, 3);
}

TEST_F(InstrumentEditorTest, WavetableViewFollowsTheCursorPair) {
    at(0, 2);
    for (int i = 0; i < 7; ++i) press(kDown);
    EXPECT_EQ(editorState.wavePosition, 7);
    EXPECT_EQ(editorState.waveViewTop, 1);   // seven pairs shown: 2 to 8
    press(kDown);
    EXPECT_EQ(editorState.waveViewTop, 2);
    for (int i = 0; i < 6; ++i) press(kUp);
    EXPECT_EQ(editorState.wavePosition, 2);
    EXPECT_EQ(editorState.waveViewTop, 2);
    press(kUp);
    EXPECT_EQ(editorState.waveViewTop, 1);
    // Four digits at the bottom of the view scroll it too.
    editorState.wavePosition = 7;
    typeText("2100");
    EXPECT_EQ(editorState.wavePosition, 8);
    EXPECT_EQ(editorState.waveViewTop, 2);
    drawMainScreen();
    EXPECT_EQ(cellText(94, 12, 4), "O 09");   // POS shows pair number 9
    EXPECT_EQ(cellText(88, 16, 5), "21 00");   // pair 8 on the sixth line
}

// --- Test note -----------------------------------------------------------------------------

TEST_F(InstrumentEditorTest, SpacePlaysTheCOfTheOctaveOnThePatternChannel) {
    editorState.octave = 3;
    editorState.patternChannel = 4;
    editorState.instrument = 0;   // the test note works on instrument 0 as well
    press(kSpace);
    EXPECT_EQ(channelStates[4].newNote, 36);
    EXPECT_EQ(channelStates[4].instrument, 0);
    EXPECT_EQ(channelStates[4].gateMask, kGateOff);
    EXPECT_EQ(channelStates[4].tick, settings.hardRestartTicks + 1);
    for (int c : {0, 1, 2, 3, 5}) EXPECT_EQ(channelStates[c].newNote, kNoNote) << c;
}

// The test note with the real player: the instrument sounds its wavetable, Return releases it.
TEST_F(InstrumentEditorTest, TypedInstrumentSoundsAndReturnReleasesIt) {
    // Attack/decay 09, sustain/release F0, wavetable: sawtooth with gate, then an arpeggio of
    // delay pairs that keep the waveform, looping back to pair 2.
    typeText("09" "f0");
    at(0, 2);
    typeText("2100" "0004" "0007" "0000" "ff02");
    press(kSpace);
    for (int frame = 0; frame < settings.hardRestartTicks + 1; ++frame) playFrame();
    EXPECT_EQ(sidImages[0].reg[4], 0x09);   // note start: test bit and gate
    EXPECT_EQ(sidImages[0].reg[5], 0x09);
    EXPECT_EQ(sidImages[0].reg[6], 0xF0);
    std::vector<int> notes;
    for (int frame = 0; frame < 7; ++frame) {
        playFrame();
        EXPECT_EQ(sidImages[0].reg[4], 0x21) << frame;   // the delay pairs keep the waveform
        notes.push_back(sidImages[0].reg[0] | sidImages[0].reg[1] << 8);
    }
    // C-2 from pair 1, E-2, G-2 and C-2 from pairs 2 to 4, then the jump back to pair 2.
    const std::vector<int> want = {0x045A, 0x057C, 0x0685, 0x045A, 0x057C, 0x0685, 0x045A};
    EXPECT_EQ(notes, want);
    press(kReturn);
    for (int frame = 0; frame < 4; ++frame) playFrame();
    EXPECT_EQ(sidImages[0].reg[4], 0x20);   // gate off, the loop keeps it off
}

// Cursor values no key produces still keep every write inside the tables.
TEST_F(InstrumentEditorTest, CursorOutsideItsRangesIsBroughtBackFirst) {
    editorState.instrument = 40;
    editorState.filterNumber = -3;
    editorState.wavePosition = 300;
    editorState.waveViewTop = -9;
    at(20, 9);
    static Song before;
    before = song;
    press({typed('5'), kInsert, kDelete});
    EXPECT_EQ(editorState.instrument, 31);
    EXPECT_EQ(editorState.filterNumber, 0);
    EXPECT_EQ(editorState.wavePosition, 126);
    EXPECT_EQ(editorState.waveViewTop, 120);
    // Row 11 with column 5: no cursor place, so the digit lands nowhere; Insert and Delete
    // find pair 127, which stays.
    expectCursor(11, 5);
    EXPECT_EQ(std::memcmp(&song, &before, sizeof song), 0);
}

}  // namespace
