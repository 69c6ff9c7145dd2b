// SPDX-License-Identifier: GPL-2.0-or-later
// The pattern editor's keys on small songs: each case types a sequence of keys as a fetch
// reports them (key code, character, modifier, the place on the keyboard and the hex digit
// the dispatcher found) and compares the rows, cursor, mark and test note afterwards.
#include <gtest/gtest.h>

#include <SDL_scancode.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "editor/editor_keys.h"
#include "editor/editor_state.h"
#include "editor/pattern_editor.h"
#include "player/play_control.h"
#include "player/player.h"
#include "song/settings.h"
#include "song/song.h"

namespace {

// --- Keys as a fetch reports them --------------------------------------------------------------

struct Key {
    // These five values stand in for the globals a real fetch fills. They are given separately
    // because the editor treats them separately: a note key goes by its place, a command by its
    // character and a digit by the hex value.
    int code;
    int character;
    // 0 for no modifier, 1 for SHIFT; the helpers below produce no other value.
    int modifier;
    int scancode;
    // The digit's value from 0 to 15, or -1 when the key counts as no digit. It is set apart from
    // the character because the keypad 6 and the 6 of the main row share a digit but differ in
    // code and place.
    int hex;   // typedHexDigit
};

// Relies on SDL numbering the letters A to Z and the digits 1 to 9 without gaps. SDL places 0
// after 9, so '0' needs its own line: '0' - '1' would give the place before the 1 key. Other
// characters, such as '[', get no place and reach the editor by code and character.
int usScancode(char c) {
    if (c >= 'a' && c <= 'z') return SDL_SCANCODE_A + (c - 'a');
    if (c >= '1' && c <= '9') return SDL_SCANCODE_1 + (c - '1');
    if (c == '0') return SDL_SCANCODE_0;
    if (c == ',') return SDL_SCANCODE_COMMA;
    if (c == '.') return SDL_SCANCODE_PERIOD;
    return SDL_SCANCODE_UNKNOWN;
}

// Lower-case letters are digits, upper-case ones are not: 'c' gives 2 + 10 = 12, while 'C' gives
// -1.
int hexOf(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A key of a US keyboard that types c without SHIFT.
Key typed(char c) { return {c, c, 0, usScancode(c), hexOf(c)}; }
// The same key from a script that gives no scancode.
Key unplaced(char c) { return {c, c, 0, SDL_SCANCODE_UNKNOWN, hexOf(c)}; }
// The key at a place of the keyboard that, on another layout, reports code and types character.
Key placed(SDL_Scancode scancode, int code, int character) {
    // The cast to char may turn a value above 127, such as 0xE9, negative. That does no harm here,
    // since neither form falls into the digit ranges and the result is -1 either way.
    return {code, character, 0, scancode, hexOf(char(character))};
}
// SHIFT and a letter: the upper-case character, which is no hex digit with the modifier held.
Key shifted(char letter) { return {letter, letter - 'a' + 'A', 1, usScancode(letter), -1}; }
// A key that types no character, or only a control character.
Key plain(int code, int character = 0) { return {code, character, 0, SDL_SCANCODE_UNKNOWN, -1}; }
// Works on a copy, so the shared key constants stay unshifted. The character and the hex digit are
// kept as they were: withShift(typed('a')) still carries 'a' and 10, whereas shifted('a') carries
// 'A' and -1.
Key withShift(Key key) {
    key.modifier = 1;
    return key;
}
// A character typed with SHIFT on a US keyboard: "<" is SHIFT and the comma key.
Key shiftedCharacter(char base, char character) { return {base, character, 1, usScancode(base), -1}; }

// The case tables further down copy these keys while they are initialised themselves. Within one
// source file that runs from top to bottom, so the keys have to stay above the tables.
const Key kUp = plain(kKeyUp);
const Key kDown = plain(kKeyDown);
const Key kLeft = plain(kKeyLeft);
const Key kRight = plain(kKeyRight);
const Key kPageUp = plain(kKeyPageUp);
const Key kPageDown = plain(kKeyPageDown);
const Key kHome = plain(kKeyHome);
const Key kEnd = plain(kKeyEnd);
const Key kInsert = plain(kKeyInsert);
// Delete, Return, Backspace and Tab bring a control character along with their code, so these
// cases also cover a key whose character is not zero and yet is nothing to type.
const Key kDelete = plain(kKeyDelete, 127);
const Key kReturn = plain(kKeyReturn, 13);
const Key kBackspace = plain(kKeyBackspace, 8);
const Key kCapsLock = plain(kKeyCapsLock);
const Key kCode20 = plain(kKeyOffCode20);
// Written out because plain() gives no place, while the space bar has both a place and a printable
// character.
const Key kSpace = {kKeySpace, ' ', 0, SDL_SCANCODE_SPACE, -1};
const Key kTab = plain(kKeyTab, 9);

// Both special values lie outside the notes 0 to 93, so one int can hold a note, a cut or nothing
// at all.
constexpr int kNoTestNote = -1;
constexpr int kCut = 1000;   // a test note that only cut the gate (key-off or rest)

// --- Fixture -----------------------------------------------------------------------------------

class PatternEditorTest : public ::testing::Test {
protected:
    // The order matters. The listeners are removed before they are added, so that none is
    // registered twice, and they are added before clearSong, so that the clear reaches the player
    // and the editor. Several tests never call setLength and count on the patterns having 64 rows
    // after this clear.
    void SetUp() override {
        settings = Settings{};
        removeClearListeners();
        addClearListener(playerClearListener);
        addClearListener(clearEditorForSong);
        resetEditorState();
        clearChannelStates();
        defaultPatternLength = kStartPatternLength;
        clearSong(kClearAll);
        playFrame();   // the player takes the clear's stop request and is stopped
        followPlay = 0;
        resetKeyboard();
    }
    // Settings, song and editor state are globals that the next SetUp rebuilds. The listeners, the
    // keyboard and followPlay are put back here as well, so that nothing of them leaks into tests
    // outside this fixture.
    void TearDown() override {
        removeClearListeners();
        resetKeyboard();
        followPlay = 0;
    }

    // Pattern p gets length rows, all empty.
    static void setLength(int p, int length) {
        // Clearing wipes the rows, so a test fills its rows after this call. The recount then
        // brings song.patternLength in line with the new end row. It covers the whole song, so
        // orderlists changed by hand before the call are counted too.
        clearPattern(song.patterns[p], length);
        recountSong();
    }
    // Gives a reference, used both to check rows and to plant them. A write through it does not
    // update song.patternLength: a test that plants an end row this way has to call recountSong
    // itself.
    static PatternRow& row(int p, int r) { return song.patterns[p].rows[r]; }

    // One key; afterwards testNote is the note it sounded, kCut for a key-off or rest, or
    // kNoTestNote, and testNoteChannel the channel it went to.
    void press(const Key& key) {
        // Every channel is armed with an open gate and no note, so a closed gate after the key can
        // only come from this key. Without it the note of the previous key would still be found
        // and an ignored key would look as if it had sounded.
        for (ChannelState& ch : channelStates) {
            ch.gateMask = kGateOn;
            ch.newNote = kNoNote;
            ch.instrument = 0;
        }
        // patternEditorKey takes no arguments and reads the key from these globals, so all five
        // are set before the call. Leaving one out would mix in a part of the previous key.
        keyCode = key.code;
        keyChar = key.character;
        modifierHeld = key.modifier;
        keyScancode = key.scancode;
        typedHexDigit = key.hex;
        patternEditorKey();
        testNote = kNoTestNote;
        testNoteChannel = -1;
        for (int c = 0; c < kChannels; ++c) {
            // A test note and a plain cut both close the gate; they differ in newNote, which a cut
            // leaves at kNoNote. For example, gate off with newNote 26 gives testNote 26, and gate
            // off with kNoNote gives kCut. With no closed gate testNote stays kNoTestNote and
            // testNoteInstrument keeps its older value.
            if (channelStates[c].gateMask != kGateOff) continue;
            testNoteChannel = c;
            testNote = channelStates[c].newNote == kNoNote ? kCut : channelStates[c].newNote;
            testNoteInstrument = channelStates[c].instrument;
        }
    }
    // Each key goes through the full single-key press, which resets the observed note first. After
    // a sequence testNote therefore tells about the last key alone.
    void press(const std::vector<Key>& keys) {
        for (const Key& k : keys) press(k);
    }

    int testNote = kNoTestNote;
    int testNoteChannel = -1;
    int testNoteInstrument = -1;
};

EditorState& e = editorState;

// Text for failure messages in loops, where the line number does not tell which key failed. The
// hex digit is left out.
std::string describe(const Key& k) {
    return "key " + std::to_string(k.code) + " char " + std::to_string(k.character) + " mod " +
           std::to_string(k.modifier) + " scancode " + std::to_string(k.scancode);
}

// --- Note keys -----------------------------------------------------------------------------------

struct LayoutRow {
    int layout;
    // The position in this string is the number of semitones above the first key, black keys
    // included: in "zsxd" the d stands at 3 and plays three semitones above z.
    const char* keys;
    // Semitones from the first note of the current octave to the first key of this row.
    int firstOffset;
};
// The two rows of layout 0 overlap: the comma is key 12 of the lower row and gives 24 + 12 = 36,
// the same note as q, which opens the upper row with offset 12. The upper row ends with p at 24 +
// 12 + 16 = 52.
const LayoutRow kLayoutRows[] = {
    {0, "zsxdcvgbhnjm,l.", 0},
    {0, "q2w3er5t6y7ui9o0p", 12},
    {1, "awsedftgyhujkolp", 0},
};

// Every note key of each layout, by its place and, from a script without places, by its code;
// in jam mode they only sound, on the cursor channel with the current instrument.
TEST_F(PatternEditorTest, NoteKeysOfEachLayoutSoundTheirNote) {
    // A channel and an instrument other than 0 are chosen so that a note sent to channel 0 or
    // sounded with instrument 0 would fail the checks below.
    e.patternChannel = 4;
    e.instrument = 7;
    for (const LayoutRow& layoutRow : kLayoutRows) {
        settings.noteEntryLayout = layoutRow.layout;
        for (int i = 0; layoutRow.keys[i]; ++i) {
            const char c = layoutRow.keys[i];
            for (const Key& k : {typed(c), unplaced(c)}) {
                press(k);
                // 24 is the first note of octave 2, the octave after a reset, at twelve notes
                // each.
                EXPECT_EQ(testNote, 24 + layoutRow.firstOffset + i) << "layout " << layoutRow.layout << " " << describe(k);
                EXPECT_EQ(testNoteChannel, 4);
                EXPECT_EQ(testNoteInstrument, 7);
            }
        }
    }
    // Channel 4 shows pattern 4 after a reset, so this is the row under the cursor.
    EXPECT_EQ(row(4, 0).note, kNoteRest) << "jam mode writes nothing";
    EXPECT_EQ(e.patternRow, 0);
}

// Keys that are no note keys of the layout, note keys with SHIFT or outside the note column.
TEST_F(PatternEditorTest, KeysThatAreNoNotes) {
    struct Case {
        int layout;
        int column;
        Key key;
    };
    // Layout 2 has no note keys, so z, a and q are all silent there. The last group shows that a
    // known place wins over the character: the m typed at the semicolon's place is no note,
    // although an m without a place would be one.
    const Case cases[] = {
        {0, 0, typed('a')},        {0, 0, typed('1')},         {0, 0, typed('k')},
        {1, 0, typed('z')},        {1, 0, typed('q')},         {1, 0, typed(',')},
        {2, 0, typed('z')},        {2, 0, typed('a')},         {2, 0, typed('q')},
        {0, 0, withShift(typed('z'))}, {1, 0, withShift(typed('a'))},
        {0, 1, typed('z')},        {0, 3, typed('q')},         {1, 5, typed('a')},
        // Places that type a note key's character on other layouts are not its place.
        {0, 0, placed(SDL_SCANCODE_SEMICOLON, 'm', 'm')},   // AZERTY
        {0, 0, placed(SDL_SCANCODE_A, 'q', 'q')},           // AZERTY
        {1, 0, placed(SDL_SCANCODE_Z, 'y', 'y')},           // QWERTZ: Y is a note of layout 1, Z is not
    };
    // In edit mode a key wrongly taken for a note would also be written, so the row check below
    // has something to catch.
    e.recordMode = true;
    for (const Case& c : cases) {
        settings.noteEntryLayout = c.layout;
        e.patternColumn = c.column;
        // Set anew for each case because a digit typed in one of the other columns steps the
        // cursor down.
        e.patternRow = 3;
        press(c.key);
        EXPECT_EQ(testNote, kNoTestNote) << "layout " << c.layout << " column " << c.column << " " << describe(c.key);
        // The note alone is compared: in column 5 the a is a valid hex digit and may change the
        // data of the row.
        EXPECT_EQ(row(0, 3).note, kNoteRest) << describe(c.key);
    }
}

// The piano lies where the US keys stand, whatever the layout makes of them.
TEST_F(PatternEditorTest, NoteKeysGoByPlaceOnOtherLayouts) {
    struct Case {
        int layout;
        Key key;
        int note;
    };
    // The expected notes follow from the US key at the place. On QWERTZ the key right of T reports
    // z, but it stands where the US Y is: key 9 of the upper row, so 24 + 12 + 9 = 45. The z by
    // its character would have given 24.
    const Case cases[] = {
        {0, placed(SDL_SCANCODE_Z, 'y', 'y'), 24},      // QWERTZ: the key left of X
        {0, placed(SDL_SCANCODE_Y, 'z', 'z'), 24 + 21}, // QWERTZ: the key right of T
        {0, placed(SDL_SCANCODE_Q, 'a', 'a'), 36},      // AZERTY
        {0, placed(SDL_SCANCODE_W, 'z', 'z'), 38},      // AZERTY
        {0, placed(SDL_SCANCODE_M, ',', ','), 35},      // AZERTY: types the comma
        {0, placed(SDL_SCANCODE_2, 0xE9, 0xE9), 37},    // AZERTY: types e acute
        {1, placed(SDL_SCANCODE_A, 'q', 'q'), 24},      // AZERTY
        {1, placed(SDL_SCANCODE_Y, 'z', 'z'), 32},      // QWERTZ
    };
    for (const Case& c : cases) {
        settings.noteEntryLayout = c.layout;
        press(c.key);
        EXPECT_EQ(testNote, c.note) << "layout " << c.layout << " " << describe(c.key);
    }
}

// On AZERTY the 5 key types "(": at its place it is a note, not a pattern change; with SHIFT
// or outside the note column the character counts again.
TEST_F(PatternEditorTest, NoteKeyTypingAPatternCharacterPlaysTheNote) {
    // A pattern in the middle of the range, so that a step in either direction would show.
    e.channelPattern[0] = 10;
    press(placed(SDL_SCANCODE_5, '(', '('));
    // The 5 is key 6 of the upper row, which itself starts 12 semitones up.
    EXPECT_EQ(testNote, 24 + 12 + 6);
    EXPECT_EQ(e.channelPattern[0], 10);
    e.patternColumn = 2;
    press(placed(SDL_SCANCODE_5, '(', '('));
    EXPECT_EQ(testNote, kNoTestNote);
    EXPECT_EQ(e.channelPattern[0], 9);
    e.patternColumn = 0;
    // SHIFT takes the key out of the piano even in the note column, so the character ")" steps the
    // pattern back up from 9 to 10.
    press(withShift(placed(SDL_SCANCODE_MINUS, ')', ')')));
    EXPECT_EQ(e.channelPattern[0], 10);
    // At octave 7 that key gives no note; it is still no pattern change.
    e.octave = 7;
    // The note would be 84 + 18 = 102, above the last note 93. The key is still used up as a note
    // key and does not fall through to the meaning of "(".
    press(placed(SDL_SCANCODE_5, '(', '('));
    EXPECT_EQ(testNote, kNoTestNote);
    EXPECT_EQ(e.channelPattern[0], 10);
}

TEST_F(PatternEditorTest, LayoutZeroAtOctaveSevenEndsWithA7) {
    // Octave 7 starts at 7 * 12 = 84 and the last note is 93, so ten keys of the lower row sound,
    // z to n. The next key, j, would be 94.
    e.octave = 7;
    e.recordMode = true;
    const char* sounding = "zsxdcvgbhn";
    for (int i = 0; sounding[i]; ++i) {
        e.patternRow = 0;
        press(typed(sounding[i]));
        EXPECT_EQ(testNote, 84 + i) << sounding[i];
        EXPECT_EQ(row(0, 0).note, 84 + i) << sounding[i];
        EXPECT_EQ(e.patternRow, 1);
    }
    // The rest of the lower row would give 94 to 98 and the upper row starts at 96, so all of
    // these keys lie beyond the last note.
    const std::string silent = std::string("jm,l.") + "q2w3er5t6y7ui9o0p";
    for (char c : silent) {
        e.patternRow = 5;
        press(typed(c));
        EXPECT_EQ(testNote, kNoTestNote) << c;
        EXPECT_EQ(row(0, 5).note, kNoteRest) << c;
        EXPECT_EQ(e.patternRow, 5) << c << ": an ignored key does not advance";
    }
}

// --- Note entry ----------------------------------------------------------------------------------

struct EntryCase {
    const char* name;
    bool recordMode;
    // The cases in this file tell the three values apart: 0 steps down after a note, a hex digit
    // or an octave digit, 1 does the same except after an octave digit, and 2 stays on the row
    // after all of them.
    int autoAdvance;
    int column;
    int startRow;
    // The second field of a row packs the instrument into the upper five bits and the command into
    // the lower three. 0x13 << 3 | 4 is 0x98 | 4 = 0x9C: instrument 0x13, command 4. That is why a
    // note can replace the instrument and has to keep the low bits.
    PatternRow before;
    Key key;
    PatternRow after;   // row startRow afterwards
    // Row 8 of the 8-row pattern is the end row. The cursor may stand on it, and the step after it
    // leads to row 0.
    int rowAfter;       // patternRow afterwards
    int testNote;
};

// Pattern 0 is 8 rows long; instrument 0x13 is current, octave 2.
const EntryCase kEntryCases[] = {
    {"note writes note and instrument, keeps the command", true, 0, 0, 2, {kNoteRest, 0x05 << 3 | 4, 0x33}, typed('x'), {26, 0x13 << 3 | 4, 0x33}, 3, 26},
    {"note over a note", true, 0, 0, 2, {60, 0x01 << 3, 0}, typed('q'), {36, 0x13 << 3, 0}, 3, 36},
    {"rest clears the instrument", true, 0, 0, 2, {60, 0x1F << 3 | 7, 0x12}, kBackspace, {kNoteRest, 7, 0x12}, 3, kCut},
    {"key-off keeps the instrument", true, 0, 0, 2, {60, 0x1F << 3 | 7, 0x12}, kReturn, {kNoteKeyOff, 0x1F << 3 | 7, 0x12}, 3, kCut},
    {"Caps Lock gives key-off", true, 0, 0, 2, {60, 0x02 << 3, 0}, kCapsLock, {kNoteKeyOff, 0x02 << 3, 0}, 3, kCut},
    {"key code 20 gives key-off", true, 0, 0, 2, {60, 0, 0}, kCode20, {kNoteKeyOff, 0, 0}, 3, kCut},
    {"Return with SHIFT in a digit column", true, 0, 4, 2, {60, 0, 0}, withShift(kReturn), {kNoteKeyOff, 0, 0}, 3, kCut},
    {"Backspace in the command column", true, 0, 3, 2, {60, 0x04 << 3, 0}, kBackspace, {kNoteRest, 0, 0}, 3, kCut},
    {"Caps Lock with SHIFT in a data column", true, 0, 5, 2, {60, 0, 0}, withShift(kCapsLock), {kNoteKeyOff, 0, 0}, 3, kCut},
    {"auto-advance 1 steps after a note", true, 1, 0, 2, {kNoteRest, 0, 0}, typed('z'), {24, 0x13 << 3, 0}, 3, 24},
    {"auto-advance 2 stays", true, 2, 0, 2, {kNoteRest, 0, 0}, typed('z'), {24, 0x13 << 3, 0}, 2, 24},
    {"last row steps onto the end row", true, 0, 0, 7, {kNoteRest, 0, 0}, typed('z'), {24, 0x13 << 3, 0}, 8, 24},
    {"end row writes nothing and wraps to row 0", true, 0, 0, 8, {kNoteEndRow, 0, 0}, typed('z'), {kNoteEndRow, 0, 0}, 0, 24},
    {"key-off on the end row", true, 0, 0, 8, {kNoteEndRow, 0, 0}, kReturn, {kNoteEndRow, 0, 0}, 0, kCut},
    {"jam mode only sounds", false, 0, 0, 2, {60, 0x01 << 3, 0}, typed('x'), {60, 0x01 << 3, 0}, 2, 26},
    {"jam mode key-off only cuts", false, 0, 0, 2, {60, 0x01 << 3, 0}, kReturn, {60, 0x01 << 3, 0}, 2, kCut},
};

TEST_F(PatternEditorTest, NoteEntry) {
    for (const EntryCase& c : kEntryCases) {
        SCOPED_TRACE(c.name);
        // A fresh pattern for each case, as the cases before have written into it. The row is
        // planted afterwards, since clearing would wipe it; for the cases on row 8 it plants the
        // same end row again.
        setLength(0, 8);
        e.instrument = 0x13;
        e.recordMode = c.recordMode;
        e.autoAdvance = c.autoAdvance;
        e.patternColumn = c.column;
        e.patternRow = c.startRow;
        row(0, c.startRow) = c.before;
        press(c.key);
        EXPECT_EQ(row(0, c.startRow).note, c.after.note);
        EXPECT_EQ(row(0, c.startRow).info, c.after.info);
        EXPECT_EQ(row(0, c.startRow).data, c.after.data);
        EXPECT_EQ(e.patternRow, c.rowAfter);
        EXPECT_EQ(e.patternViewTop, c.rowAfter - 11);
        EXPECT_EQ(testNote, c.testNote);
        // A write over the end row would lengthen the pattern or break its end, so the length is
        // checked in all cases.
        EXPECT_EQ(song.patternLength[0], 8);
    }
}

// A short tune typed in edit mode lands row by row.
TEST_F(PatternEditorTest, TypedMelodyLandsInThePattern) {
    // At octave 2 the keys z, c and b lie 0, 4 and 7 semitones up, giving 24, 28 and 31, and q
    // gives 36. Seven keys fill rows 0 to 6, so the cursor ends on row 7, which is still empty.
    e.recordMode = true;
    e.instrument = 2;
    press({typed('z'), typed('c'), typed('b'), kReturn, typed('q'), kBackspace, typed('b')});
    const uint8_t notes[] = {24, 28, 31, kNoteKeyOff, 36, kNoteRest, 31, kNoteRest};
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(row(0, r).note, notes[r]) << r;
        // Key-off and rest have codes above kNoteLast. They leave instrument 0 here: the rows were
        // empty before, a key-off keeps what is there and a rest clears it.
        const bool note = notes[r] <= kNoteLast;
        EXPECT_EQ(row(0, r).info, note ? 2 << 3 : 0) << r;
    }
    EXPECT_EQ(e.patternRow, 7);
    EXPECT_EQ(e.patternViewTop, -4);
}

// --- Octave digits -------------------------------------------------------------------------------

struct OctaveCase {
    const char* name;
    int layout;
    bool recordMode;
    int autoAdvance;
    int column;
    // The digit keeps the place of the note within its octave. 63 is 5 * 12 + 3, so octave 3 makes
    // it 3 * 12 + 3 = 39. A note whose new value would pass 93 stays as it was: 70 is 5 * 12 + 10
    // and would become 94, while 69 just fits as 93.
    uint8_t noteBefore;
    Key key;
    int octaveAfter;
    uint8_t noteAfter;
    // The cursor steps even where the note could not change, such as on a rest or a key-off; what
    // keeps it on row 4 is jam mode, auto-advance 1 or 2, or a key that does nothing.
    int rowAfter;
};

// Row 4 of an 8-row pattern; octave 2 before.
const OctaveCase kOctaveCases[] = {
    {"layout 1 moves D#5 to D#3", 1, true, 0, 0, 63, typed('3'), 3, 39, 5},
    {"layout 2 too", 2, true, 0, 0, 63, typed('0'), 0, 3, 5},
    {"keypad digits count", 1, true, 0, 0, 63, {kKeyKeypad0 + 6, '6', 0, SDL_SCANCODE_KP_6, 6}, 6, 75, 5},
    {"a digit typed with SHIFT still counts", 1, true, 0, 0, 63, {'7', '7', 1, SDL_SCANCODE_7, 7}, 7, 87, 5},
    {"beyond A-7 the note stays", 2, true, 0, 0, 70, typed('7'), 7, 70, 5},
    {"A-5 to A-7", 2, true, 0, 0, 69, typed('7'), 7, 93, 5},
    {"a rest stays and the cursor still steps", 1, true, 0, 0, kNoteRest, typed('4'), 4, kNoteRest, 5},
    {"a key-off stays", 1, true, 0, 0, kNoteKeyOff, typed('4'), 4, kNoteKeyOff, 5},
    {"auto-advance 1 stays after an octave digit", 1, true, 1, 0, 63, typed('3'), 3, 39, 4},
    {"auto-advance 2 stays", 1, true, 2, 0, 63, typed('3'), 3, 39, 4},
    {"jam mode sets only the octave", 1, false, 0, 0, 63, typed('5'), 5, 63, 4},
    {"8 does nothing", 1, true, 0, 0, 63, typed('8'), 2, 63, 4},
    {"f is a note key of layout 1", 1, true, 0, 0, 63, typed('f'), 2, 29, 5},
    {"b does nothing in layout 2", 2, true, 0, 0, 63, typed('b'), 2, 63, 4},
    {"layout 0 has no octave digits", 0, true, 0, 0, 63, typed('1'), 2, 63, 4},
    {"outside the note column a digit is a hex digit", 1, true, 0, 1, 63, typed('1'), 2, 63, 5},
};

TEST_F(PatternEditorTest, OctaveDigits) {
    for (const OctaveCase& c : kOctaveCases) {
        SCOPED_TRACE(c.name);
        setLength(0, 8);
        settings.noteEntryLayout = c.layout;
        // Set again in each case because the digit of the case before has changed it.
        e.octave = 2;
        e.recordMode = c.recordMode;
        e.autoAdvance = c.autoAdvance;
        e.patternColumn = c.column;
        e.patternRow = 4;
        row(0, 4).note = c.noteBefore;
        press(c.key);
        EXPECT_EQ(e.octave, c.octaveAfter);
        EXPECT_EQ(row(0, 4).note, c.noteAfter);
        EXPECT_EQ(e.patternRow, c.rowAfter);
    }
}

// The octave is taken over even where there is no note to move. The end row is left alone, and the
// step from row 8 wraps to row 0 as it does for a note.
TEST_F(PatternEditorTest, OctaveDigitOnTheEndRowWrapsTheCursor) {
    setLength(0, 8);
    settings.noteEntryLayout = 1;
    e.recordMode = true;
    e.patternRow = 8;
    press(typed('6'));
    EXPECT_EQ(e.octave, 6);
    EXPECT_EQ(e.patternRow, 0);
    EXPECT_EQ(row(0, 8).note, kNoteEndRow);
    EXPECT_EQ(song.patternLength[0], 8);
}

// --- Hex digits ----------------------------------------------------------------------------------

struct HexCase {
    const char* name;
    // Columns 1 and 2 are the high and low digit of the instrument, 3 is the command, 4 and 5 are
    // the high and low digit of the data. Column 0 is the note and takes no hex digit.
    int column;
    PatternRow before;
    Key key;
    // A digit replaces its own part of the row and keeps the rest. The instrument has five bits,
    // so its high digit can be 0 or 1; the command has three, so 8 and up are refused. Command 5
    // limits the data to 0x3F: typing f as the high digit of 0x0A gives 0xFA, masked to 0x3A.
    PatternRow after;
};

const HexCase kHexCases[] = {
    {"instrument high digit 1", 1, {24, 0x03 << 3 | 2, 0x44}, typed('1'), {24, 0x13 << 3 | 2, 0x44}},
    {"instrument high digit 0", 1, {24, 0x1A << 3 | 2, 0x44}, typed('0'), {24, 0x0A << 3 | 2, 0x44}},
    {"instrument high digit 5 is refused", 1, {24, 0x03 << 3, 0}, typed('5'), {24, 0x03 << 3, 0}},
    {"instrument low digit", 2, {24, 0x13 << 3 | 6, 0x44}, typed('c'), {24, 0x1C << 3 | 6, 0x44}},
    {"instrument low digit keeps bit 4", 2, {24, 0x1F << 3, 0}, typed('0'), {24, 0x10 << 3, 0}},
    {"command", 3, {24, 0x13 << 3 | 1, 0x44}, typed('7'), {24, 0x13 << 3 | 7, 0x44}},
    {"command 8 is refused", 3, {24, 0x13 << 3 | 1, 0x44}, typed('8'), {24, 0x13 << 3 | 1, 0x44}},
    {"command e is refused", 3, {24, 0x13 << 3 | 1, 0x44}, typed('e'), {24, 0x13 << 3 | 1, 0x44}},
    {"command 5 masks the data", 3, {24, 0x02 << 3 | 1, 0xFF}, typed('5'), {24, 0x02 << 3 | 5, 0x3F}},
    {"command other than 5 keeps the data", 3, {24, 0x02 << 3 | 5, 0xFF}, typed('4'), {24, 0x02 << 3 | 4, 0xFF}},
    {"data high digit", 4, {24, 1, 0x2A}, typed('f'), {24, 1, 0xFA}},
    {"data high digit of command 5 is masked", 4, {24, 5, 0x0A}, typed('f'), {24, 5, 0x3A}},
    {"data low digit", 5, {24, 1, 0x2A}, typed('d'), {24, 1, 0x2D}},
    {"data low digit of command 5", 5, {24, 5, 0x3A}, typed('9'), {24, 5, 0x39}},
    {"keypad digit", 5, {24, 1, 0x20}, {kKeyKeypad0 + 4, '4', 0, SDL_SCANCODE_KP_4, 4}, {24, 1, 0x24}},
};

// Every digit, written or refused, steps the cursor down with auto-advance 0 or 1.
TEST_F(PatternEditorTest, HexDigits) {
    for (int autoAdvance : {0, 1}) {
        for (const HexCase& c : kHexCases) {
            SCOPED_TRACE(std::string(c.name) + " auto-advance " + std::to_string(autoAdvance));
            setLength(0, 8);
            e.recordMode = true;
            e.autoAdvance = autoAdvance;
            e.patternColumn = c.column;
            e.patternRow = 6;
            row(0, 6) = c.before;
            press(c.key);
            EXPECT_EQ(row(0, 6).note, c.after.note);
            EXPECT_EQ(row(0, 6).info, c.after.info);
            EXPECT_EQ(row(0, 6).data, c.after.data);
            EXPECT_EQ(e.patternRow, 7);
            // A hex digit makes no sound, even the c and d that would be note keys of layout 0 in
            // the note column.
            EXPECT_EQ(testNote, kNoTestNote);
        }
    }
}

TEST_F(PatternEditorTest, HexDigitsWhereNothingIsWritten) {
    setLength(0, 8);
    const PatternRow kept = {24, 0x03 << 3 | 2, 0x44};
    row(0, 6) = kept;
    // Reads the row again at each call, so it checks the state after the key just pressed.
    auto unchanged = [&] {
        EXPECT_EQ(row(0, 6).info, kept.info);
        EXPECT_EQ(row(0, 6).data, kept.data);
    };
    // Jam mode: nothing, not even a step.
    e.patternColumn = 4;
    e.patternRow = 6;
    press(typed('9'));
    unchanged();
    EXPECT_EQ(e.patternRow, 6);
    // Auto-advance 2 writes and stays.
    e.recordMode = true;
    e.autoAdvance = 2;
    press(typed('9'));
    // Column 4 is the high digit, so 0x44 becomes 0x94 and the low digit stays.
    EXPECT_EQ(row(0, 6).data, 0x94);
    EXPECT_EQ(e.patternRow, 6);
    // The end row takes nothing and the cursor wraps to row 0.
    e.autoAdvance = 0;
    e.patternRow = 8;
    press(typed('1'));
    EXPECT_EQ(row(0, 8).note, kNoteEndRow);
    EXPECT_EQ(row(0, 8).data, 0);
    EXPECT_EQ(e.patternRow, 0);
    // Letters with SHIFT are no digits: SHIFT+C copies instead.
    e.patternRow = 6;
    // The cursor is still in the data column. Taken as a digit, c would have made the data 0xC4.
    // With no mark the copy takes all 8 rows, which shows that the command ran.
    press(shifted('c'));
    EXPECT_EQ(row(0, 6).data, 0x94);
    EXPECT_EQ(e.patternClipboardLength, 8);
}

// --- Cursor --------------------------------------------------------------------------------------

struct MoveCase {
    const char* name;
    int startRow;
    std::vector<Key> keys;
    // The end row counts as a stop, so the cursor has six positions. Page Down takes four steps:
    // from 3 over 4, 5 and 0 to 1. Twice from 0 makes eight steps, which end on 2.
    int rowAfter;
};

// Pattern 0 is 5 rows long: rows 0..4 and the end row 5.
const MoveCase kMoveCases[] = {
    {"down", 2, {kDown}, 3},
    {"down onto the end row", 4, {kDown}, 5},
    {"down from the end row wraps to 0", 5, {kDown}, 0},
    {"up from 0 wraps to the end row", 0, {kUp}, 5},
    {"page down, each step wrapping", 3, {kPageDown}, 1},
    {"page up, each step wrapping", 1, {kPageUp}, 3},
    {"home", 4, {kHome}, 0},
    {"end", 1, {kEnd}, 5},
    {"page down twice", 0, {kPageDown, kPageDown}, 2},
};

TEST_F(PatternEditorTest, CursorStepsWrapThroughTheEndRow) {
    setLength(0, 5);
    for (const MoveCase& c : kMoveCases) {
        SCOPED_TRACE(c.name);
        e.patternRow = c.startRow;
        press(c.keys);
        EXPECT_EQ(e.patternRow, c.rowAfter);
        EXPECT_EQ(e.patternViewTop, c.rowAfter - 11);
        EXPECT_EQ(e.markChannel, -1) << "no SHIFT, no mark";
    }
}

TEST_F(PatternEditorTest, RightAndLeftWalkTheColumnsAndChannels) {
    setLength(1, 10);
    setLength(5, 3);
    // Row 40 fits the 64 rows of pattern 0 but neither of the two shortened patterns, so a channel
    // change has to pull the cursor in.
    e.patternRow = 40;
    press({kRight, kRight, kRight, kRight, kRight});
    EXPECT_EQ(e.patternColumn, 5);
    EXPECT_EQ(e.patternChannel, 0);
    EXPECT_EQ(e.patternRow, 40) << "no channel change, no limit";
    press(kRight);
    EXPECT_EQ(e.patternColumn, 0);
    EXPECT_EQ(e.patternChannel, 1);
    EXPECT_EQ(e.patternRow, 10) << "at most the new end row";
    press(kLeft);
    EXPECT_EQ(e.patternColumn, 5);
    EXPECT_EQ(e.patternChannel, 0);
    // The limit of channel 1 has lasting effect: back on the longer pattern the cursor stays on 10
    // and does not return to 40.
    EXPECT_EQ(e.patternRow, 10);
    e.patternColumn = 0;
    // From the first column of channel 0 the cursor goes round to the last column of channel 5,
    // the last of the six channels. The Right below goes the same way back.
    press(kLeft);
    EXPECT_EQ(e.patternColumn, 5);
    EXPECT_EQ(e.patternChannel, 5);
    EXPECT_EQ(e.patternRow, 3);
    press(kRight);
    EXPECT_EQ(e.patternColumn, 0);
    EXPECT_EQ(e.patternChannel, 0);
    EXPECT_EQ(e.patternRow, 3);
    EXPECT_EQ(e.patternViewTop, 3 - 11);
}

// --- Marking -------------------------------------------------------------------------------------

struct MarkCase {
    const char* name;
    std::vector<Key> keys;
    int rowAfter;
    // markStart stays where SHIFT was first held and markEnd follows the cursor, so the end may be
    // smaller than the start. After SHIFT+Up twice from row 4 the mark is 4 to 2. Code that walks
    // the mark has to put the two in order.
    int markChannel, markStart, markEnd;
};

// From row 4 of channel 2's 12-row pattern.
const MarkCase kMarkCases[] = {
    {"SHIFT+Down three times", {withShift(kDown), withShift(kDown), withShift(kDown)}, 7, 2, 4, 7},
    {"SHIFT+Up", {withShift(kUp), withShift(kUp)}, 2, 2, 4, 2},
    {"back over the start", {withShift(kDown), withShift(kUp), withShift(kUp)}, 3, 2, 4, 3},
    {"releasing SHIFT keeps the mark", {withShift(kDown), withShift(kDown), kDown, kDown}, 8, 2, 4, 6},
    {"SHIFT away from the mark's end starts anew", {withShift(kDown), kDown, withShift(kDown)}, 7, 2, 6, 7},
    {"SHIFT+Page Down", {withShift(kPageDown)}, 8, 2, 4, 8},
    {"SHIFT+Page Up wraps", {withShift(kPageUp), withShift(kPageUp)}, 9, 2, 4, 9},
    {"SHIFT+End", {withShift(kEnd)}, 12, 2, 4, 12},
    {"SHIFT+Home", {withShift(kHome)}, 0, 2, 4, 0},
    {"SHIFT+Down wraps from the end row", {withShift(kEnd), withShift(kDown)}, 0, 2, 4, 0},
};

TEST_F(PatternEditorTest, MarkingWithShift) {
    setLength(2, 12);
    for (const MarkCase& c : kMarkCases) {
        SCOPED_TRACE(c.name);
        e.patternChannel = 2;
        e.patternRow = 4;
        // Removes the mark of the case before. A new mark is extended or begun depending on where
        // the old one ended, so a leftover could change the result.
        e.markChannel = -1;
        press(c.keys);
        EXPECT_EQ(e.patternRow, c.rowAfter);
        EXPECT_EQ(e.markChannel, c.markChannel);
        EXPECT_EQ(e.markStart, c.markStart);
        EXPECT_EQ(e.markEnd, c.markEnd);
    }
}

// The first two keys mark rows 4 to 6 on channel 1. A mark is continued only if both the row and
// the channel match its end, so on channel 3 a new one starts at 6.
TEST_F(PatternEditorTest, ShiftOnAnotherChannelStartsANewMark) {
    e.patternChannel = 1;
    e.patternRow = 4;
    press({withShift(kDown), withShift(kDown)});
    e.patternChannel = 3;   // the same row as the mark's end, but another channel
    press(withShift(kDown));
    EXPECT_EQ(e.markChannel, 3);
    EXPECT_EQ(e.markStart, 6);
    EXPECT_EQ(e.markEnd, 7);
}

TEST_F(PatternEditorTest, ShiftLMarksThePatternOrRemovesAMark) {
    setLength(0, 20);
    e.patternRow = 7;
    press(shifted('l'));
    EXPECT_EQ(e.markChannel, 0);
    EXPECT_EQ(e.markStart, 0);
    // The mark reaches to the end row, 20, not to the last row, 19. A copy or cut leaves the end
    // row out of its range.
    EXPECT_EQ(e.markEnd, 20);
    press(shifted('l'));
    EXPECT_EQ(e.markChannel, -1) << "SHIFT+L twice leaves no mark";
    // A mark on another channel goes too, and nothing is marked in its place.
    e.markChannel = 4;
    press(shifted('l'));
    EXPECT_EQ(e.markChannel, -1);
    // Without SHIFT the letter is no command.
    press(typed('l'));
    EXPECT_EQ(e.markChannel, -1);
}

// --- Pattern selection ---------------------------------------------------------------------------

struct SelectCase {
    const char* name;
    int patternBefore;
    Key key;
    int patternAfter;
    // Last and with a default, so that the cases in the note column can leave it out.
    int column = 0;
};

const SelectCase kSelectCases[] = {
    {"<", 10, shiftedCharacter(',', '<'), 9},
    {"(", 10, shiftedCharacter('9', '('), 9},
    {"[", 10, typed('['), 9},
    {">", 10, shiftedCharacter('.', '>'), 11},
    {")", 10, shiftedCharacter('0', ')'), 11},
    {"]", 10, typed(']'), 11},
    {"SHIFT+Right", 10, withShift(kRight), 11},
    {"SHIFT+Left", 10, withShift(kLeft), 9},
    {"< at 0", 0, shiftedCharacter(',', '<'), 0},
    {"SHIFT+Left at 0", 0, withShift(kLeft), 0},
    {"> at 207", 207, shiftedCharacter('.', '>'), 207},
    {"SHIFT+Right at 207", 207, withShift(kRight), 207},
    {"[ in the data column", 10, typed('['), 9, 5},
};

// The mark on the cursor channel goes, also when the number stays; the edit row keeps within
// the new pattern.
TEST_F(PatternEditorTest, PatternSelection) {
    for (const SelectCase& c : kSelectCases) {
        SCOPED_TRACE(c.name);
        e.patternChannel = 3;
        e.patternColumn = c.column;
        e.channelPattern[3] = c.patternBefore;
        // The pattern selected by the key gets 6 rows, so the cursor on row 30 has to come down to
        // the end row 6. At the limits 0 and 207 the pattern before and after is the same one, and
        // the cursor is pulled in there too.
        setLength(c.patternAfter, 6);
        e.patternRow = 30;
        e.markChannel = 3;
        press(c.key);
        EXPECT_EQ(e.channelPattern[3], c.patternAfter);
        EXPECT_EQ(e.patternRow, 6);
        EXPECT_EQ(e.patternViewTop, 6 - 11);
        EXPECT_EQ(e.markChannel, -1);
        EXPECT_EQ(testNote, kNoTestNote);
        // Gives the pattern its usual length back, so that a later case does not meet a short
        // pattern it did not ask for.
        setLength(c.patternAfter, kStartPatternLength);
    }
}

// The pattern change happens on channel 0, whose new pattern 1 has 64 rows, so neither the mark
// nor row 10 is affected.
TEST_F(PatternEditorTest, PatternSelectionKeepsAMarkOnAnotherChannel) {
    e.markChannel = 1;
    e.markStart = 2;
    e.markEnd = 5;
    e.patternRow = 10;
    press(shiftedCharacter('.', '>'));
    EXPECT_EQ(e.channelPattern[0], 1);
    EXPECT_EQ(e.markChannel, 1);
    EXPECT_EQ(e.patternRow, 10);
}

// --- Modes ---------------------------------------------------------------------------------------

TEST_F(PatternEditorTest, SpaceTogglesEditModeAndTabCyclesTheModes) {
    press(kSpace);
    EXPECT_TRUE(e.recordMode);
    press(withShift(kSpace));
    EXPECT_FALSE(e.recordMode);
    press(kTab);
    EXPECT_EQ(e.editMode, OrderlistEdit);
    // Tab has changed the mode. It is set back so that SHIFT+Tab is tried from the pattern editor
    // again and shows the step in the other direction.
    e.editMode = PatternEdit;
    press(withShift(kTab));
    EXPECT_EQ(e.editMode, SongNameEdit);
}

TEST_F(PatternEditorTest, ShiftZCyclesAutoAdvance) {
    struct Case {
        int layout;
        std::vector<int> values;   // after each SHIFT+Z from 0
    };
    // Auto-advance 1 differs from 0 after an octave digit alone, and layout 0 has no octave
    // digits. There the cycle leaves 1 out and goes between 0 and 2.
    const Case cases[] = {{0, {2, 0, 2, 0}}, {1, {1, 2, 0, 1}}, {2, {1, 2, 0, 1}}};
    for (const Case& c : cases) {
        settings.noteEntryLayout = c.layout;
        e.autoAdvance = 0;
        for (int v : c.values) {
            press(shifted('z'));
            EXPECT_EQ(e.autoAdvance, v) << "layout " << c.layout;
        }
    }
    // An auto-advance 1 left from another layout goes on to 2 with layout 0.
    settings.noteEntryLayout = 0;
    e.autoAdvance = 1;
    press(shifted('z'));
    EXPECT_EQ(e.autoAdvance, 2);
}

TEST_F(PatternEditorTest, ShiftMAndNStepTheHighlightWithinTwoToEighty) {
    settings.highlightStep = 4;
    press(shifted('m'));
    EXPECT_EQ(settings.highlightStep, 5);
    settings.highlightStep = 79;
    // Two presses from 79 would give 81 without the limit; the second one has to leave 80. The
    // same holds below for 3, 2 and the lower limit.
    press({shifted('m'), shifted('m')});
    EXPECT_EQ(settings.highlightStep, 80);
    settings.highlightStep = 3;
    press({shifted('n'), shifted('n')});
    EXPECT_EQ(settings.highlightStep, 2);
    press(typed('m'));
    EXPECT_EQ(settings.highlightStep, 2) << "m without SHIFT is a note key";
}

// --- Insert and Delete ---------------------------------------------------------------------------

void fillNumbered(PatternRow* rows, int length) {
    // Each row gets its own number as note, instrument and data, so a moved row can be recognised
    // and a half-moved one is noticed. The end row is not written: length may not exceed the rows
    // of the pattern. Row 0 holds note 0, which is a real note and no rest.
    for (int r = 0; r < length; ++r) rows[r] = {uint8_t(r), uint8_t(r << 3), uint8_t(r)};
}

TEST_F(PatternEditorTest, InsertAndDeleteOnARowKeepTheLength) {
    setLength(0, 6);
    fillNumbered(song.patterns[0].rows, 6);
    e.patternRow = 2;
    press(kInsert);
    // Rows 2 to 4 move down to 3 to 5 and the note 5 drops out, since the end row does not move.
    const uint8_t inserted[] = {0, 1, kNoteRest, 2, 3, 4, kNoteEndRow};
    for (int r = 0; r < 7; ++r) EXPECT_EQ(row(0, r).note, inserted[r]) << r << ": row 5 is lost";
    EXPECT_EQ(row(0, 2).info, 0);
    EXPECT_EQ(row(0, 2).data, 0);
    EXPECT_EQ(row(0, 3).data, 2);
    EXPECT_EQ(song.patternLength[0], 6);
    EXPECT_EQ(e.patternRow, 2);

    e.patternRow = 1;
    press(kDelete);
    // The Delete on row 1 removes note 1 and pulls the rest that was inserted before up to row 1.
    // Row 5 is filled with an empty row, so the length stays 6.
    const uint8_t deleted[] = {0, kNoteRest, 2, 3, 4, kNoteRest, kNoteEndRow};
    for (int r = 0; r < 7; ++r) EXPECT_EQ(row(0, r).note, deleted[r]) << r;
    EXPECT_EQ(row(0, 5).info, 0);
    EXPECT_EQ(song.patternLength[0], 6);
    EXPECT_EQ(e.patternRow, 1);

    // Insert on the last row only empties it; Delete there too.
    e.patternRow = 5;
    row(0, 5) = {40, 8, 1};
    press(kInsert);
    EXPECT_EQ(row(0, 5).note, kNoteRest);
    row(0, 5) = {40, 8, 1};
    press(kDelete);
    EXPECT_EQ(row(0, 5).note, kNoteRest);
    EXPECT_EQ(song.patternLength[0], 6);
}

TEST_F(PatternEditorTest, InsertAndDeleteOnTheEndRowChangeTheLength) {
    // With the pattern, the orderlist editor's current orderlist is recounted.
    const uint8_t entries[] = {0, 2, 7, kOrderEndMark, 0};
    // Copied in without a recount, so the stored length still says 1. The change to 3 further down
    // can then only come from the Insert.
    std::memcpy(song.orderlists[0][2].bytes, entries, sizeof entries);
    ASSERT_EQ(song.orderlistLength[0][2], 1);
    e.orderChannel = 2;
    e.patternRow = 64;
    // A note on the last row, to show that an Insert on the end row adds behind it and that the
    // first Delete takes the added row and not this one.
    row(0, 63) = {50, 1 << 3, 0x11};
    press(kInsert);
    EXPECT_EQ(song.patternLength[0], 65);
    EXPECT_EQ(row(0, 64).note, kNoteRest);
    EXPECT_EQ(row(0, 64).info, 0);
    EXPECT_EQ(row(0, 65).note, kNoteEndRow);
    EXPECT_EQ(row(0, 63).note, 50);
    EXPECT_EQ(e.patternRow, 65) << "the cursor stays on the end row";
    EXPECT_EQ(e.patternViewTop, 65 - 11);
    EXPECT_EQ(song.orderlistLength[0][2], 3);
    EXPECT_EQ(song.highestUsedPattern, 7);
    press(kDelete);
    EXPECT_EQ(song.patternLength[0], 64);
    EXPECT_EQ(row(0, 64).note, kNoteEndRow);
    EXPECT_EQ(row(0, 63).note, 50);
    EXPECT_EQ(e.patternRow, 64);
    // Delete on the end row takes the last row.
    press(kDelete);
    EXPECT_EQ(song.patternLength[0], 63);
    EXPECT_EQ(e.patternRow, 63);
    EXPECT_EQ(row(0, 63).note, kNoteEndRow);
}

// A pattern loaded over a cleared one of 64 rows: its end row comes with the bytes the file
// held, and the rows behind it are the rests of the clear. The new rows are written whole.
TEST_F(PatternEditorTest, InsertAndDeleteOnTheEndRowWriteWholeRows) {
    // The end row moves from 64 to 10 by hand, with odd bytes behind its note. Rows 11 to 63 are
    // rests, so an Insert that merely replaced row 10 by a rest would let the pattern run on to
    // the old end row at 64. It has to write a new end row at 11.
    row(0, 10) = {kNoteEndRow, 0x2B, 0x77};
    recountSong();
    ASSERT_EQ(song.patternLength[0], 10);
    ASSERT_EQ(row(0, 11).note, kNoteRest);
    e.patternRow = 10;
    press(kInsert);
    EXPECT_EQ(song.patternLength[0], 11) << "the row after the new one is the end row";
    EXPECT_EQ(row(0, 10).note, kNoteRest);
    EXPECT_EQ(row(0, 10).info, 0);
    EXPECT_EQ(row(0, 10).data, 0);
    EXPECT_EQ(row(0, 11).note, kNoteEndRow);
    EXPECT_EQ(row(0, 11).info, 0);
    EXPECT_EQ(row(0, 11).data, 0);
    EXPECT_EQ(e.patternRow, 11);

    // The row that the Delete turns into the end row holds a note, an instrument and a command
    // first, so leftovers in its other two bytes would show.
    row(0, 10) = {50, 0x1F << 3 | 5, 0x3E};
    press(kDelete);
    EXPECT_EQ(song.patternLength[0], 10);
    EXPECT_EQ(row(0, 10).note, kNoteEndRow);
    EXPECT_EQ(row(0, 10).info, 0);
    EXPECT_EQ(row(0, 10).data, 0);
    EXPECT_EQ(e.patternRow, 10);
}

// The orderlist recounted with the pattern is the orderlist editor's: its subtune and its
// channel, while the pattern is the one on the pattern cursor's channel.
TEST_F(PatternEditorTest, EndRowEditsRecountTheOrderlistEditorsOrderlist) {
    // Four entries stand before the end mark. 0xF2 counts towards the length but not as a pattern
    // number: the highest used pattern is 12.
    const uint8_t entries[] = {3, 0xF2, 12, 3, kOrderEndMark, 0};
    std::memcpy(song.orderlists[5][4].bytes, entries, sizeof entries);
    e.subtune = 5;
    e.orderChannel = 4;
    e.patternChannel = 1;
    e.channelPattern[1] = 3;
    setLength(3, 20);   // recounts the song as it stands
    ASSERT_EQ(song.orderlistLength[5][4], 4);
    ASSERT_EQ(song.highestUsedPattern, 12);
    // One entry more, pattern 30. Copied in after the recount, so both the length and the highest
    // pattern are out of date until the key is pressed.
    const uint8_t longer[] = {3, 0xF2, 12, 30, 3, kOrderEndMark, 0};
    std::memcpy(song.orderlists[5][4].bytes, longer, sizeof longer);
    // The same bytes in subtune 0 act as the control: its length stays at the old 1.
    std::memcpy(song.orderlists[0][4].bytes, longer, sizeof longer);   // not the editor's subtune
    e.patternRow = 20;
    press(kInsert);
    EXPECT_EQ(song.patternLength[3], 21);
    EXPECT_EQ(song.orderlistLength[5][4], 5);
    EXPECT_EQ(song.orderlistLength[0][4], 1) << "another subtune's orderlist is not recounted";
    EXPECT_EQ(song.highestUsedPattern, 30);
    press(kDelete);
    EXPECT_EQ(song.patternLength[3], 20);
}

// A pattern holds 80 rows at most and its end row then lies at 80. At that length an Insert on the
// end row does nothing at all; it neither moves the cursor nor touches the end row.
TEST_F(PatternEditorTest, InsertAndDeleteStopAtEightyAndOneRows) {
    setLength(0, 79);
    e.patternRow = 79;
    press(kInsert);
    EXPECT_EQ(song.patternLength[0], 80);
    EXPECT_EQ(e.patternRow, 80);
    press(kInsert);
    EXPECT_EQ(song.patternLength[0], 80);
    EXPECT_EQ(row(0, 80).note, kNoteEndRow);
    EXPECT_EQ(e.patternRow, 80);

    setLength(1, 1);
    e.patternChannel = 1;
    e.patternRow = 1;
    // At the lower limit a Delete on the end row would take the one row left, so the note in it
    // shows that the row was spared.
    row(1, 0) = {30, 0, 0};
    press(kDelete);
    EXPECT_EQ(song.patternLength[1], 1);
    EXPECT_EQ(row(1, 0).note, 30);
    EXPECT_EQ(e.patternRow, 1);
    // Insert and Delete work in jam mode too, with SHIFT as well.
    EXPECT_FALSE(e.recordMode);
    press(withShift(kInsert));
    EXPECT_EQ(song.patternLength[1], 2);
}

// --- Transposition -------------------------------------------------------------------------------

TEST_F(PatternEditorTest, ShiftQAndShiftATransposeNotesOnly) {
    setLength(0, 6);
    const uint8_t before[] = {0, 92, 93, kNoteKeyOff, kNoteRest, 40};
    // All rows share an instrument, a command and data, so any spill of the transposition into the
    // other bytes is visible.
    for (int r = 0; r < 6; ++r) row(0, r) = {before[r], 3 << 3 | 1, 0x20};
    press(shifted('q'));
    // A note at the edge stays where it is and does not wrap: 93 stays on the way up and 0 on the
    // way down. Key-off and rest lie above the notes and are not moved.
    const uint8_t up[] = {1, 93, 93, kNoteKeyOff, kNoteRest, 41};
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(row(0, r).note, up[r]) << r;
        EXPECT_EQ(row(0, r).info, 3 << 3 | 1) << r;
    }
    EXPECT_EQ(row(0, 6).note, kNoteEndRow);
    // Puts back the notes alone, since the first press has left the other two bytes as they were.
    for (int r = 0; r < 6; ++r) row(0, r).note = before[r];
    press(shifted('a'));
    const uint8_t down[] = {0, 91, 92, kNoteKeyOff, kNoteRest, 39};
    for (int r = 0; r < 6; ++r) EXPECT_EQ(row(0, r).note, down[r]) << r;
}

TEST_F(PatternEditorTest, TranspositionOfAMarkKeepsTheMark) {
    setLength(3, 10);
    for (int r = 0; r < 10; ++r) row(3, r).note = uint8_t(20 + r);
    // The mark is on channel 3 while the cursor is on channel 0.
    e.markChannel = 3;
    // Start and end are reversed on purpose. The range is rows 2 to 6 with both ends included.
    e.markStart = 6;
    e.markEnd = 2;
    // Two presses show that the mark survives the first one. Had it been removed, the second would
    // have moved the pattern at the cursor, which the check of row(0, 0) below looks at.
    press({shifted('q'), shifted('q')});
    for (int r = 0; r < 10; ++r) EXPECT_EQ(row(3, r).note, 20 + r + (r >= 2 && r <= 6 ? 2 : 0)) << r;
    EXPECT_EQ(row(0, 0).note, kNoteRest);
    EXPECT_EQ(e.markChannel, 3);
    EXPECT_EQ(e.markStart, 6);
    EXPECT_EQ(e.markEnd, 2);
}

// --- Clipboards ----------------------------------------------------------------------------------

TEST_F(PatternEditorTest, CopyOfAReversedMarkTakesTheRowsInOrder) {
    setLength(0, 16);
    fillNumbered(song.patterns[0].rows, 16);
    e.markChannel = 0;
    e.markStart = 10;
    e.markEnd = 4;
    press(shifted('c'));
    // Rows 4 to 10 with both ends included make 7 rows, stored from the lowest up although the
    // mark was drawn upwards.
    ASSERT_EQ(e.patternClipboardLength, 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(e.patternClipboard[i].note, 4 + i) << i;
    EXPECT_EQ(e.markChannel, -1);
    EXPECT_EQ(row(0, 4).note, 4) << "copy leaves the rows";
}

TEST_F(PatternEditorTest, PasteStopsAtTheEndRow) {
    setLength(0, 10);
    setLength(1, 10);
    fillNumbered(song.patterns[0].rows, 3);
    e.markChannel = 0;
    e.markStart = 0;
    e.markEnd = 2;
    press(shifted('c'));
    e.patternChannel = 1;
    e.patternRow = 8;
    // Three rows are on the clipboard and two fit before the end row at 10. The third is dropped
    // and the pattern does not grow.
    press(shifted('v'));
    EXPECT_EQ(row(1, 8).note, 0);
    EXPECT_EQ(row(1, 9).note, 1);
    EXPECT_EQ(row(1, 10).note, kNoteEndRow);
    EXPECT_EQ(song.patternLength[1], 10);
    EXPECT_EQ(e.patternRow, 10) << "on the end row";
    // From the end row nothing is pasted and the cursor stays.
    press(shifted('v'));
    EXPECT_EQ(e.patternRow, 10);
    EXPECT_EQ(row(1, 10).note, kNoteEndRow);
    // Within the pattern the cursor ends after the last pasted row.
    e.patternRow = 2;
    press(shifted('v'));
    // Three rows from row 2 fill 2, 3 and 4, so the cursor lands on 5.
    EXPECT_EQ(e.patternRow, 5);
    EXPECT_EQ(row(1, 4).note, 2);
    EXPECT_EQ(row(1, 5).note, kNoteRest);
}

TEST_F(PatternEditorTest, CutThenPasteRestoresTheRows) {
    setLength(2, 12);
    fillNumbered(song.patterns[2].rows, 12);
    // A full copy of the pattern, compared byte by byte at the end. This covers the rows outside
    // the mark and the end row as well.
    const Pattern before = song.patterns[2];
    e.patternChannel = 2;
    e.patternRow = 3;
    press({withShift(kDown), withShift(kDown), withShift(kDown)});   // marks 3..6
    // Marking has moved the cursor to row 6, and a paste starts at the cursor, so it goes back to
    // the first marked row. The cut itself does not move it.
    e.patternRow = 3;
    press(shifted('x'));
    EXPECT_EQ(e.markChannel, -1);
    EXPECT_EQ(e.patternClipboardLength, 4);
    for (int r = 3; r <= 6; ++r) {
        EXPECT_EQ(row(2, r).note, kNoteRest) << r;
        EXPECT_EQ(row(2, r).info, 0) << r;
        EXPECT_EQ(row(2, r).data, 0) << r;
    }
    EXPECT_EQ(row(2, 7).note, 7);
    press(shifted('v'));
    EXPECT_EQ(std::memcmp(&before, &song.patterns[2], sizeof before), 0);
    EXPECT_EQ(e.patternRow, 7);
}

TEST_F(PatternEditorTest, WithoutAMarkTheWholePatternIsTheRange) {
    setLength(0, 5);
    fillNumbered(song.patterns[0].rows, 5);
    // The cursor stands in the middle, yet the range is the whole pattern from row 0.
    e.patternRow = 3;
    press(shifted('x'));
    EXPECT_EQ(e.patternClipboardLength, 5);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(row(0, r).note, kNoteRest) << r;
    EXPECT_EQ(row(0, 5).note, kNoteEndRow) << "the end row is no row of the range";
    e.patternRow = 0;
    press(shifted('v'));
    for (int r = 0; r < 5; ++r) EXPECT_EQ(row(0, r).note, r) << r;
    EXPECT_EQ(e.patternRow, 5);
}

// A mark beyond its pattern's length (the pattern was shortened) copies only the rows that
// are left; a mark wholly beyond it copies nothing and empties the clipboard.
TEST_F(PatternEditorTest, MarkedRowsBeyondThePatternAreLeftOut) {
    setLength(1, 6);
    fillNumbered(song.patterns[1].rows, 6);
    e.markChannel = 1;
    e.markStart = 3;
    e.markEnd = 20;
    press(shifted('c'));
    // Of rows 3 to 20 the rows 3, 4 and 5 exist. The mark belongs to channel 1 while the cursor is
    // on channel 0: the copy takes its rows from the channel of the mark.
    ASSERT_EQ(e.patternClipboardLength, 3);
    EXPECT_EQ(e.patternClipboard[2].note, 5);
    // The copy has removed the mark, so it is set again in full.
    e.markChannel = 1;
    e.markStart = 8;
    e.markEnd = 12;
    press(shifted('x'));
    EXPECT_EQ(e.patternClipboardLength, 0);
    EXPECT_EQ(row(1, 6).note, kNoteEndRow);
    e.patternRow = 0;
    press(shifted('v'));
    EXPECT_EQ(row(0, 0).note, kNoteRest) << "an empty clipboard pastes nothing";
    EXPECT_EQ(e.patternRow, 0);
}

TEST_F(PatternEditorTest, EffectCopyAndPaste) {
    setLength(0, 8);
    // A row with an instrument and a note of its own, to show that neither goes to the effect
    // clipboard: 4 << 3 | 3 is split and the command 3 is kept.
    row(0, 1) = {30, 4 << 3 | 3, 0x9C};
    row(0, 7) = {41, 9 << 3 | 1, 0x01};
    e.patternRow = 1;
    press(shifted('e'));
    EXPECT_EQ(e.effectClipboard.command, 3);
    EXPECT_EQ(e.effectClipboard.data, 0x9C);
    EXPECT_EQ(e.patternRow, 1);
    e.patternRow = 7;
    press(shifted('r'));
    EXPECT_EQ(row(0, 7).note, 41);
    // The target row had command 1. Its low three bits are replaced and the instrument bits stay,
    // so 9 << 3 | 1 becomes 9 << 3 | 3.
    EXPECT_EQ(row(0, 7).info, 9 << 3 | 3) << "the instrument stays";
    EXPECT_EQ(row(0, 7).data, 0x9C);
    EXPECT_EQ(e.patternRow, 8) << "onto the end row, no wrap";
    press(shifted('r'));
    EXPECT_EQ(e.patternRow, 8);
    EXPECT_EQ(row(0, 8).note, kNoteEndRow);
    EXPECT_EQ(row(0, 8).info, 0);
    // Copying on the end row keeps the clipboard.
    row(0, 2) = {30, 5, 0x07};
    // The cursor is on the end row 8, which has no effect to give, so the command 3 from before
    // remains.
    press(shifted('e'));
    EXPECT_EQ(e.effectClipboard.command, 3);
    e.patternRow = 2;
    press(shifted('e'));
    EXPECT_EQ(e.effectClipboard.command, 5);
    EXPECT_EQ(e.effectClipboard.data, 0x07);
}

// The clipboard serves every channel and pattern and outlives a pattern change.
TEST_F(PatternEditorTest, ClipboardAcrossChannelsAndPatterns) {
    fillNumbered(song.patterns[4].rows, 2);
    e.patternChannel = 4;
    e.patternRow = 0;
    press(withShift(kDown));   // marks 0..1
    press(shifted('c'));
    e.patternChannel = 0;
    press(shiftedCharacter('.', '>'));   // channel 0 shows pattern 1
    // Away from the rows that were copied, so a paste into the wrong row or the wrong pattern
    // would be noticed.
    e.patternRow = 10;
    press(shifted('v'));
    EXPECT_EQ(row(1, 10).note, 0);
    EXPECT_EQ(row(1, 11).note, 1);
    EXPECT_EQ(row(1, 11).info, 1 << 3);
}

// --- Follow play ---------------------------------------------------------------------------------

TEST_F(PatternEditorTest, FollowPlayTakesOnlyTab) {
    settings.noteEntryLayout = 1;
    // Edit mode, layout 1 and a mark on the cursor channel give each kind of key something to do.
    // If a key got through, a note would be written, the 3 would set the octave, or SHIFT+L would
    // remove the mark.
    e.recordMode = true;
    e.patternRow = 5;
    e.patternViewTop = 20;   // as the follow view left it; no key here moves it
    e.markChannel = 0;
    const std::vector<Pattern> patternsBefore(std::begin(song.patterns), std::end(song.patterns));
    const std::vector<Key> ignored = {
        typed('a'),      typed('z'),         kReturn,        kBackspace,         kCapsLock,
        typed('3'),      kDown,              kPageDown,      kEnd,               kRight,
        withShift(kRight), kSpace,           kInsert,        kDelete,            shifted('q'),
        shifted('l'),    shifted('x'),       shifted('v'),   shifted('z'),       shifted('m'),
        shiftedCharacter('.', '>'),          typed('['),
    };
    // Switched on after the state is prepared; from here on the keys in the list have to be
    // ignored.
    followPlay = 1;
    for (const Key& k : ignored) {
        press(k);
        EXPECT_EQ(testNote, kNoTestNote) << describe(k);
    }
    // Compares all patterns at once, so a write to another channel or pattern is found too.
    EXPECT_EQ(std::memcmp(patternsBefore.data(), song.patterns, sizeof song.patterns), 0);
    EXPECT_EQ(e.patternRow, 5);
    EXPECT_EQ(e.patternViewTop, 20);
    EXPECT_EQ(e.patternColumn, 0);
    EXPECT_EQ(e.channelPattern[0], 0);
    EXPECT_EQ(e.markChannel, 0);
    EXPECT_EQ(e.octave, 2);
    EXPECT_TRUE(e.recordMode);
    EXPECT_EQ(e.autoAdvance, 0);
    EXPECT_EQ(settings.highlightStep, 4);
    EXPECT_EQ(e.patternClipboardLength, 0);
    press(kTab);
    EXPECT_EQ(e.editMode, OrderlistEdit);
    // SHIFT+Tab has to start from the pattern editor, which the Tab before has left.
    e.editMode = PatternEdit;
    press(withShift(kTab));
    EXPECT_EQ(e.editMode, SongNameEdit);
    EXPECT_EQ(e.patternViewTop, 20);
}

// --- The view ------------------------------------------------------------------------------------

TEST_F(PatternEditorTest, EveryKeyPutsTheEditRowOnTheEditLine) {
    // A function key, a note in jam mode, a key with code 0, Tab and a command. None of them moves
    // the cursor, and the view is brought back to row 17 all the same: 17 - 11 = 6.
    const std::vector<Key> keys = {plain(kKeyF1), typed('g'), plain(0), kTab, shifted('m')};
    for (const Key& k : keys) {
        // Tab leaves another mode behind, so each key starts from the pattern editor again.
        e.editMode = PatternEdit;
        e.patternRow = 17;
        e.patternViewTop = 0;
        press(k);
        EXPECT_EQ(e.patternViewTop, 6) << describe(k);
    }
}

// Out-of-range editor values, as from a damaged start, are kept within the tables.
TEST_F(PatternEditorTest, OddCursorValuesStayInsideTheTables) {
    e.channelPattern[0] = 500;
    e.patternRow = 80;
    e.recordMode = true;
    // Writing, inserting, deleting and both kinds of paste each use the pattern number and the row
    // as an index. Without a limit, 500 would reach past the patterns.
    press({typed('z'), kInsert, kDelete, shifted('v'), shifted('r'), typed('1')});
    press(shiftedCharacter('.', '>'));
    // The odd number was limited to 207, the highest pattern, so ">" has nowhere to go.
    EXPECT_EQ(e.channelPattern[0], 207);
    // Channel 9 is past the six channels, and the rows -5 to 300 reach out on both sides. The copy
    // keeps to the 64 rows a pattern has, so it neither reads before row 0 nor takes more than the
    // pattern holds.
    e.markChannel = 9;
    e.markStart = -5;
    e.markEnd = 300;
    press(shifted('c'));
    EXPECT_EQ(e.patternClipboardLength, 64);
}

}  // namespace
