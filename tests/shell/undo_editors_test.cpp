// SPDX-License-Identifier: GPL-2.0-or-later
// Undo and redo of the editors' own keys, through the dispatcher: each case puts the cursor
// and mark in place, then types the keys of the change; every key that changed the song is
// one step. Undoing all of them gives back the song and view from before the change, redoing
// them the song and view after it.
#include <SDL_scancode.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "undo_test_support.h"

namespace {

using namespace undo_test;

struct Key {
    int code;
    int character;
    int shift;
    int ctrl;
    int scancode;
};

int usScancode(char c) {
    if (c >= 'a' && c <= 'z') return SDL_SCANCODE_A + (c - 'a');
    if (c >= '1' && c <= '9') return SDL_SCANCODE_1 + (c - '1');
    if (c == '0') return SDL_SCANCODE_0;
    return SDL_SCANCODE_UNKNOWN;
}

// A letter or digit key of a US keyboard typing its own character.
Key typed(char c) { return {c, c, 0, 0, usScancode(c)}; }
// With Shift, the upper-case letter; with Ctrl, no character (SDL sends none for it).
Key shifted(char c) { return {c, std::toupper(c), 1, 0, usScancode(c)}; }
Key ctrl(char c) { return {c, 0, 1, 1, usScancode(c)}; }
Key plain(int code, int character = 0) { return {code, character, 0, 0, SDL_SCANCODE_UNKNOWN}; }
Key shiftedKey(int code) { return {code, 0, 1, 0, SDL_SCANCODE_UNKNOWN}; }
// A character typed with Shift on a US keyboard, as "+" is Shift and "=".
Key shiftedCharacter(int code, char character) { return {code, character, 1, 0, SDL_SCANCODE_UNKNOWN}; }

const Key kSpace = {kKeySpace, ' ', 0, 0, SDL_SCANCODE_SPACE};
const Key kDown = plain(kKeyDown), kRight = plain(kKeyRight), kEnd = plain(kKeyEnd);
const Key kShiftDown = shiftedKey(kKeyDown);
const Key kInsert = plain(kKeyInsert), kDelete = plain(kKeyDelete, 127);
const Key kReturn = plain(kKeyReturn, 13), kBackspace = plain(kKeyBackspace, 8);

// A song to edit: notes with instruments and commands in the first rows of the patterns of
// channels 1 and 2, and a few orderlist entries.
void buildSong() {
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < 8; ++r)
            song.patterns[p].rows[r] = {uint8_t(24 + 2 * r + p), uint8_t(1 << kInfoInstrumentShift | r % 4),
                                        uint8_t(0x10 * r)};
    song.patterns[0].rows[0] = {30, 0x0B, 0x20};   // instrument 1, command 3
    song.instruments[1] = {0x09, 0xA9, 0x40, 0x20, 0x20, 0xC0, 0x01, 0, "Lead"};
    song.wavetables[1].pairs[0] = {0x41, 0x00};
    song.wavetables[1].pairs[1] = {0x21, 0x0C};
    song.wavetables[1].pairs[2] = {0xFF, 0x01};
    song.filterTable.steps[1] = {0xF1, 0x1F, 0x40, 0x02};
    std::strcpy(song.name, "Tune");
    const uint8_t list[] = {0x00, 0x01, 0xF2, 0x02, kOrderEndMark, 0x00};
    std::memcpy(song.orderlists[0][0].bytes, list, sizeof list);
    recountSong();
}

struct EditCase {
    const char* name;
    EditMode mode;
    std::vector<Key> prepare;   // cursor, mark, clipboard: no steps
    std::vector<Key> change;    // each of these changes the song: one step each
};

class UndoEditorsTest : public UndoTest {
protected:
    static void press(const Key& k) { key(k.code, k.character, k.shift, k.ctrl, k.scancode); }
    static void pressAll(const std::vector<Key>& keys) {
        for (const Key& k : keys) press(k);
    }

    // Types the case's keys and checks undo and redo of every step of the change.
    void check(const EditCase& c) {
        clearUndoHistory();
        resetEditorState();
        clearSong(kClearAll);
        buildSong();
        SCOPED_TRACE(c.name);
        editorState.editMode = c.mode;
        pressAll(c.prepare);
        ASSERT_EQ(undoStepsAvailable(), 0) << "preparing changed the song";
        const Moment before = now();
        pressAll(c.change);
        const Moment after = now();
        ASSERT_NE(songDifference(before.song, after.song), "") << "the change changed nothing";
        ASSERT_EQ(undoStepsAvailable(), int(c.change.size())) << "one step per key";
        for (size_t i = 0; i < c.change.size(); ++i) undo();
        expectSongAndView(before, "undo");
        EXPECT_EQ(toolsText(editorState), after.tools) << "undo leaves the clipboards and settings";
        for (size_t i = 0; i < c.change.size(); ++i) redo();
        expectSongAndView(after, "redo");
    }
};

TEST_F(UndoEditorsTest, PatternEditorKeys) {
    const EditCase cases[] = {
        {"note typed", PatternEdit, {kSpace}, {typed('z')}},
        {"notes typed with auto-advance", PatternEdit, {kSpace, kDown}, {typed('z'), typed('s'), typed('x')}},
        {"key-off and rest", PatternEdit, {kSpace}, {kReturn, kBackspace}},
        {"instrument digits", PatternEdit, {kSpace, kRight}, {typed('1'), typed('1')}},
        {"command and data digits", PatternEdit, {kSpace, kRight, kRight, kRight}, {typed('4'), typed('7')}},
        {"row inserted", PatternEdit, {kDown, kDown}, {kInsert}},
        {"row deleted", PatternEdit, {kDown}, {kDelete}},
        {"pattern longer by Insert on the end row", PatternEdit, {kEnd}, {kInsert}},
        {"pattern shorter by Delete on the end row", PatternEdit, {kEnd}, {kDelete, kDelete}},
        {"marked block cut", PatternEdit, {kDown, kShiftDown, kShiftDown, kShiftDown}, {shifted('x')}},
        {"marked block cut with Ctrl", PatternEdit, {kDown, kShiftDown, kShiftDown}, {ctrl('x')}},
        {"whole pattern cut", PatternEdit, {}, {shifted('x')}},
        {"block pasted", PatternEdit, {kShiftDown, kShiftDown, shifted('c'), kDown, kDown, kDown}, {shifted('v')}},
        {"marked block transposed up", PatternEdit, {kDown, kShiftDown, kShiftDown}, {shifted('q')}},
        {"whole pattern transposed down twice", PatternEdit, {}, {shifted('a'), shifted('a')}},
        {"command pasted", PatternEdit, {shifted('e'), kDown, kDown}, {shifted('r'), shifted('r')}},
    };
    for (const EditCase& c : cases) check(c);
}

TEST_F(UndoEditorsTest, OrderlistEditorKeys) {
    const EditCase cases[] = {
        {"entry inserted", OrderlistEdit, {kRight, kRight}, {kInsert}},
        {"entry deleted", OrderlistEdit, {kRight, kRight}, {kDelete}},
        {"pattern number typed", OrderlistEdit, {}, {typed('1'), typed('a')}},
        {"transpose up inserted", OrderlistEdit, {kRight, kRight}, {shiftedCharacter('=', '+')}},
        {"repeat inserted", OrderlistEdit, {}, {shifted('r')}},
        {"orderlist cut", OrderlistEdit, {}, {shifted('x')}},
        {"orderlist pasted", OrderlistEdit, {shifted('c'), kDown, kDown}, {shifted('v')}},
        {"orderlist pasted with Ctrl", OrderlistEdit, {ctrl('c'), kDown}, {ctrl('v')}},
    };
    for (const EditCase& c : cases) check(c);
}

TEST_F(UndoEditorsTest, InstrumentEditorKeys) {
    const Key kPlus = shiftedCharacter('=', '+');
    const EditCase cases[] = {
        {"parameter digits", InstrumentEdit, {}, {typed('3'), typed('f')}},
        {"wavetable digits", InstrumentEdit, {kRight, kRight}, {typed('2'), typed('2'), typed('5')}},
        {"wavetable pair inserted", InstrumentEdit, {kRight, kRight, kDown}, {kInsert}},
        {"wavetable pair deleted", InstrumentEdit, {kRight, kRight}, {kDelete}},
        {"hard restart toggled", InstrumentEdit, {}, {shifted('h')}},
        {"instrument cut", InstrumentEdit, {}, {shifted('x')}},
        {"instrument pasted", InstrumentEdit, {shifted('c'), kPlus, kPlus}, {shifted('v')}},
        {"instrument pasted with Ctrl", InstrumentEdit, {ctrl('c'), kPlus}, {ctrl('v')}},
        {"name typed", InstrumentEdit, {shifted('n')}, {typed('b'), shifted('a'), typed('s'), kBackspace}},
        {"filter step digits", InstrumentEdit, {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kPlus},
         {typed('9'), typed('2')}},
        {"filter step cut", InstrumentEdit, {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kPlus},
         {typed('x')}},
        {"filter step pasted", InstrumentEdit,
         {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kPlus, shifted('c'), kPlus}, {typed('v')}},
    };
    for (const EditCase& c : cases) check(c);
}

TEST_F(UndoEditorsTest, SongNameKeys) {
    const EditCase cases[] = {
        {"name typed", SongNameEdit, {}, {typed('s'), shifted('z'), shiftedCharacter('=', '+')}},
        {"name shortened", SongNameEdit, {}, {kBackspace, kBackspace}},
        {"author typed", SongNameEdit, {kDown}, {typed('m'), typed('e')}},
        {"copyright typed after a row change", SongNameEdit, {kReturn, kReturn}, {typed('2'), typed('0')}},
    };
    for (const EditCase& c : cases) check(c);
}

// SHIFT+Z keeps its meaning in the pattern editor; Ctrl+Z undoes instead of cycling.
TEST_F(UndoEditorsTest, ShiftZCyclesAutoAdvanceAndCtrlZUndoes) {
    buildSong();
    press(kSpace);
    const Moment before = now();
    press(typed('z'));
    ASSERT_EQ(undoStepsAvailable(), 1);
    const int advance = editorState.autoAdvance;
    press(shifted('z'));
    EXPECT_NE(editorState.autoAdvance, advance) << "Shift+Z cycles auto-advance";
    EXPECT_EQ(undoStepsAvailable(), 1) << "and is no step";
    const int cycled = editorState.autoAdvance;
    press(ctrl('z'));
    expectSongAndView(before, "Ctrl+Z");
    EXPECT_EQ(editorState.autoAdvance, cycled) << "Ctrl+Z does not cycle";
    press(ctrl('y'));
    EXPECT_EQ(undoStepsAvailable(), 1);
    EXPECT_EQ(editorState.autoAdvance, cycled);
    // Shift+Y is a note key's place with Shift held: nothing in the pattern editor, no redo.
    press(ctrl('z'));
    press(shifted('y'));
    EXPECT_EQ(redoStepsAvailable(), 1);
    expectSongAndView(before, "Shift+Y");
}

}  // namespace
