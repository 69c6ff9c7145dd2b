// SPDX-License-Identifier: GPL-2.0-or-later
// The song name editor, the text entry it shares with the instrument names, and the help
// screen: golden screens at three scroll offsets, its scroll keys, and how it leaves through
// the global key dispatcher (Escape without the quit prompt, a close request ending the
// program).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/help_screen.h"
#include "editor/main_screen.h"
#include "editor/text_line.h"
#include "editor_keys_fixture.h"
#include "expected_screen.h"
#include "shell/main_loop.h"

namespace {

// Drives the text entry, the song name editor and the help screen through global state and reads
// the results back from the song, the editor state and the screen cells. Input takes three routes:
// keyChar and keyCode are set by hand before a direct call, press() sends a key through the
// dispatcher, and key_script queues events that a waiting screen or the main loop fetches for
// itself. A script therefore has to be queued before the call that consumes it. Golden screens are
// built from tables of base rows, shifted by the scroll offset and clipped to the rows below the
// title bar.
constexpr int kGrey = 7, kWhite = 15, kTitleBar = 31;

// --- editTextLine ------------------------------------------------------------------------------

struct TextCase {
    const char* name;
    const char* before;
    // Size of the field in bytes with its terminator, so 4 leaves room for three characters.
    int size;
    // Value put into keyChar; it may lie outside a byte, and 0 stands for no character.
    int character;
    const char* after;
};

// Runs one keystroke per case on a fresh buffer and checks the text, the rest of the field and the
// bytes behind it.
TEST(TextLine, AppendsPrintableCharactersWithinTheSize) {
    // The cases mark the borders of what is accepted: 0xA0 and 0xE9 are typed, while 127 and 0x85
    // are not. 0x141 must be refused as a whole, because cut down to a byte it would be 0x41 and
    // an "A" would appear.
    const TextCase cases[] = {
        {"append", "ab", 16, 'c', "abc"},
        {"space", "ab", 16, ' ', "ab "},
        {"tilde", "", 16, '~', "~"},
        {"latin-1", "a", 16, 0xE9, "a\xE9"},
        {"no-break space", "a", 16, 0xA0, "a\xA0"},
        {"full at size - 1", "abc", 4, 'd', "abc"},
        {"backspace", "abc", 4, 8, "ab"},
        {"backspace on empty", "", 16, 8, ""},
        {"delete is not typed", "ab", 16, 127, "ab"},
        {"control characters", "ab", 16, 0x85, "ab"},
        {"return", "ab", 16, 13, "ab"},
        {"nothing typed", "ab", 16, 0, "ab"},
        {"beyond a byte", "ab", 16, 0x141, "ab"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        char text[32];
        std::memset(text, 0x5A, sizeof text);   // what lies beyond the field must stay
        // Bounded by the case's size, not the buffer's, so preparing the field leaves the 0x5A
        // bytes behind it alone.
        std::snprintf(text, size_t(c.size), "%s", c.before);
        // Zeroes the field after the terminator. For "ab" in 16 bytes that is 13 bytes from index
        // 3; for "abc" in 4 bytes the length is 4 - 3 - 1 = 0 and nothing is written.
        std::memset(text + std::strlen(text) + 1, 0, size_t(c.size) - std::strlen(text) - 1);
        keyChar = c.character;
        editTextLine(text, c.size);
        EXPECT_STREQ(text, c.after);
        // Starts at the terminator and runs to the end of the field, so Backspace has to leave
        // zeros behind: "abc" in 4 bytes becomes "ab" with indexes 2 and 3 both 0.
        for (int i = int(std::strlen(text)); i < c.size; ++i) EXPECT_EQ(text[i], 0) << i;
        // An append that ignored the size would overwrite the first of these marker bytes.
        for (int i = c.size; i < 32; ++i) EXPECT_EQ(text[i], 0x5A) << i;
    }
    // keyChar is global and outlives the test, so it is cleared for whatever runs next.
    keyChar = 0;
}

// A field from a damaged file without its terminator is full; Backspace still shortens it.
TEST(TextLine, UnterminatedFieldTakesNothingButBackspace) {
    // Five separate characters fill the array exactly; a string literal would need a sixth byte
    // for its terminator.
    char field[5] = {'a', 'b', 'c', 'd', 'e'};
    keyChar = 'x';
    editTextLine(field, 5);
    // Compared with an explicit length, because the field has no terminator yet and a C string
    // comparison would read past its end.
    EXPECT_EQ(std::string(field, 5), "abcde");
    keyChar = 8;
    editTextLine(field, 5);
    // Can be read as a C string now, since Backspace replaced the "e" with the terminator.
    EXPECT_STREQ(field, "abcd");
    keyChar = 0;
}

// --- Song name editor -------------------------------------------------------------------------

class SongNameEditorTest : public EditorKeysTest {
protected:
    void SetUp() override {
        // The common setup runs first, so the mode chosen below is the one each test starts in.
        EditorKeysTest::SetUp();
        editorState.editMode = SongNameEdit;
    }
};

TEST_F(SongNameEditorTest, ThirtyOneCharactersAtMostAndBackspace) {
    // Ten digits and the 21 letters a to u make 31 characters, the most the name takes.
    typeText("0123456789abcdefghijklmnopqrstu");
    EXPECT_EQ(std::strlen(song.name), 31u);
    // The 32nd character must be dropped without replacing the last one.
    press(typed('v'));
    EXPECT_STREQ(song.name, "0123456789abcdefghijklmnopqrstu");
    press(kBackspace);
    EXPECT_STREQ(song.name, "0123456789abcdefghijklmnopqrst");
    // Thirty characters are left at this point, so the last ten presses already meet an empty
    // text.
    for (int i = 0; i < 40; ++i) press(kBackspace);
    EXPECT_STREQ(song.name, "");
    press(kBackspace);   // on an empty text
    EXPECT_STREQ(song.name, "");
    // Checks the whole field, since an empty C string proves no more than a zero in its first
    // byte.
    for (int i = 0; i < kSongNameBytes; ++i) EXPECT_EQ(song.name[i], 0) << i;
    // Neither the surplus character nor the surplus Backspaces may reach the neighbouring text.
    EXPECT_STREQ(song.author, "");
}

// Walks the three rows 0, 1 and 2 in both directions, wrapping at either end, with a different
// text in each so that a character landing in the wrong row shows up.
TEST_F(SongNameEditorTest, RowsChangeWithReturnAndTheCursorKeys) {
    typeText("Tune");
    press(kReturn);
    EXPECT_EQ(editorState.songNameRow, 1);
    typeText("Me");
    press(kDown);
    EXPECT_EQ(editorState.songNameRow, 2);
    typeText("2026");
    press(kReturn);   // from the copyright back to the name, typing nothing
    EXPECT_EQ(editorState.songNameRow, 0);
    EXPECT_STREQ(song.name, "Tune");
    EXPECT_STREQ(song.author, "Me");
    EXPECT_STREQ(song.copyright, "2026");
    // Up from the first row wraps to the last, the mirror of Return from row 2 to row 0 above.
    press(kUp);
    EXPECT_EQ(editorState.songNameRow, 2);
    press(kUp);
    EXPECT_EQ(editorState.songNameRow, 1);
    // The cells are checked after an explicit redraw, so they show the present texts.
    drawMainScreen();
    EXPECT_EQ(cellText(66, 23, 10), "AUTHOR:   ");
    // The third cell covers the place right after the text, which must be blank.
    EXPECT_EQ(cellText(66, 24, 3), "Me ");
}

TEST_F(SongNameEditorTest, CharactersOtherModesActOnGoIntoTheText) {
    // Known values for instrument and octave, so that a plus, minus, slash or asterisk acting as a
    // command instead of being typed would change one of them.
    editorState.instrument = 5;
    editorState.octave = 3;
    // Seven keys give seven characters; the keypad keys count as their signs, and the shifted q
    // arrives as a capital.
    press({kPlus, kMinus, kKeypadDivide, kKeypadMultiply, kSpace, typed('a'), shifted('q')});
    EXPECT_STREQ(song.name, "+-/* aQ");
    EXPECT_EQ(editorState.instrument, 5);
    EXPECT_EQ(editorState.octave, 3);
    // Tab leaves; with SHIFT to the instrument editor.
    press(Key{kKeyTab, 9, 1});
    EXPECT_EQ(editorState.editMode, InstrumentEdit);
    // The shifted Tab has already left the editor, so the mode is put back before plain Tab is
    // tried.
    editorState.editMode = SongNameEdit;
    press(kTab);
    EXPECT_EQ(editorState.editMode, PatternEdit);
    // Unchanged after both Tabs, so leaving the editor typed nothing.
    EXPECT_STREQ(song.name, "+-/* aQ");
}

TEST_F(SongNameEditorTest, TypesWhileASongPlays) {
    press(plain(kKeyF1));
    for (int frame = 0; frame < 10; ++frame) playFrame();
    // Makes sure the song is really playing before the typing starts; otherwise the test would
    // show nothing about typing during playback.
    EXPECT_EQ(playerState.load(), kPlayerPlaying);
    typeText("Live");
    EXPECT_STREQ(song.name, "Live");
}

// --- Help screen ---------------------------------------------------------------------------------

struct ExpectedLine {
    // Counted from the top of the whole help text, not of the screen; at offset 70, row 71 lands
    // on screen row 1.
    int row;   // base row
    int column;
    int attribute;
    const char* text;
};

// The key bindings, rows 1 to 29.
const ExpectedLine kKeyBindings[] = {
    {1, 0, kWhite, "GENERAL KEYS"},
    {1, 40, kWhite, "PATTERN EDIT MODE"},
    {2, 0, kGrey, "TAB Cycle between editing modes"},
    {2, 40, kGrey, "Enter notes like on piano (PT or DMC)"},
    {3, 0, kGrey, "F1  Play from beginning    (w/ SHIFT = "},
    {3, 40, kGrey, "0-9 & A-F to enter commands"},
    {4, 0, kGrey, "F2  Play from current pos. follow play)"},
    {4, 40, kGrey, "SPC Switch between jam/editmode"},
    {5, 0, kGrey, "F3  Play current pattern               "},
    {5, 40, kGrey, "RET (or CAPSLOCK) Insert keyoff"},
    {6, 0, kGrey, "F4  Stop playing (w/ SHIFT = mute chn.)"},
    {6, 40, kGrey, "BKS Insert rest"},
    {7, 0, kGrey, "F5  Go to pattern editor"},
    {7, 40, kGrey, "- + Select instrument"},
    {8, 0, kGrey, "F6  Go to orderlist editor"},
    {8, 40, kGrey, "/ * Select octave"},
    {9, 0, kGrey, "F7  Go to instrument editor"},
    {9, 40, kGrey, "< > Select pattern"},
    {10, 0, kGrey, "F8  Go to songname editor"},
    {10, 40, kGrey, "SHIFT+Q Transpose halfstep up"},
    {11, 0, kGrey, "F9  Pack, relocate & save PRG,SID etc."},
    {11, 40, kGrey, "SHIFT+A Transpose halfstep down"},
    {12, 0, kGrey, "F10 Load song/instrument"},
    {12, 40, kGrey, "SHIFT+CRSR Mark pattern"},
    {13, 0, kGrey, "F11 Save song/instrument"},
    {13, 40, kGrey, "SHIFT+L Mark/unmark whole pattern"},
    {14, 0, kGrey, "F12 This screen"},
    {14, 40, kGrey, "SHIFT+M,N Choose highlighting step"},
    {15, 0, kGrey, "INS Insert row (Press on endmark"},
    {15, 40, kGrey, "SHIFT+X,C,V Cut,copy,paste pattern"},
    {16, 0, kGrey, "DEL Delete row to change pat.len)"},
    {16, 40, kGrey, "SHIFT+E,R Copy,paste effects"},
    {17, 0, kGrey, "SHIFT+ESC Clear music/Set pat.length"},
    {17, 40, kGrey, "SHIFT+Z Cycle autoadvance-mode"},
    {18, 0, kGrey, "ESC Exit program"},
    {19, 0, kGrey, "PAUSE Show/hide the scope window"},
    {19, 40, kWhite, "SONG EDIT MODE"},
    {20, 0, kWhite, "INSTRUMENT EDIT MODE"},
    {20, 40, kGrey, "0-9 & A-F to enter pattern numbers"},
    {21, 0, kGrey, "0-9 & A-F to enter parameters"},
    {21, 40, kGrey, "SPC Set start position for F2 key"},
    {22, 0, kGrey, "SPC Play test note"},
    {22, 40, kGrey, "RET Go to pattern (With SHIFT=all chns.)"},
    {23, 0, kGrey, "RET Silence test note"},
    {23, 40, kGrey, "< > Select subtune"},
    {24, 0, kGrey, "- + Select instrument/filter"},
    {24, 40, kGrey, "- + Insert transpose down/up command"},
    {25, 0, kGrey, "/ * Select octave"},
    {25, 40, kGrey, "SHIFT+R Insert repeat command"},
    {26, 0, kGrey, "SHIFT+H Toggle hardrestart"},
    {26, 40, kGrey, "SHIFT+X,C,V Cut,copy,paste orderlist"},
    {27, 0, kGrey, "SHIFT+N Edit instrument name"},
    {28, 0, kGrey, "SHIFT+X,C,V Cut,copy,paste inst./filt."},
    {28, 40, kWhite, "SONGNAME EDIT MODE"},
    {29, 40, kGrey, "Use cursor UP/DOWN to change rows"},
};

// Builds the screen expected at a scroll offset from lines given by base row. A table may hold
// more than fits, because rows outside the visible part are dropped here.
ExpectedScreen helpScreen(int offset, const ExpectedLine* lines, int count) {
    ExpectedScreen e;
    // The bar is laid across all 102 columns first and the title is then written onto it from
    // column 14.
    e.put(0, 0, kTitleBar, std::string(102, ' '));
    e.put(14, 0, kTitleBar, "TESSERA online help: Arrows scroll, other keys exit");
    for (int i = 0; i < count; ++i) {
        const int y = lines[i].row - offset;
        // Row 0 belongs to the title bar, which leaves rows 1 to 27 for the text. At offset 0,
        // base row 27 is the last one shown, and 28 and 29 are left out.
        if (y >= 1 && y <= 27) e.put(lines[i].column, y, lines[i].attribute, lines[i].text);
    }
    return e;
}

class HelpScreenTest : public EditorKeysTest {};

TEST_F(HelpScreenTest, TopShowsTheKeyBindings) {
    drawHelp(0);
    // The table reaches to row 29, so this also checks that rows 28 and 29 stay off the screen.
    expectScreen(helpScreen(0, kKeyBindings, int(std::size(kKeyBindings))));
}

TEST_F(HelpScreenTest, Offset70ShowsTheInstrumentParameters) {
    // Covers base rows 71 to 97, the 27 rows visible at offset 70. Row 73 has no entry, so nothing
    // is expected there.
    const ExpectedLine lines[] = {
        {71, 0, kGrey, ""},
        {72, 0, kWhite, "INSTRUMENT PARAMETERS"},
        {74, 0, kGrey, "Attack/Decay          Envelope attack (high digit) and decay (low digit)."},
        {75, 0, kGrey, ""},
        {76, 0, kGrey, "Sustain/Release       Sustain level (high digit) and release (low digit), set"},
        {77, 0, kGrey, "                      at every note start; command 6XY can replace them."},
        {78, 0, kGrey, ""},
        {79, 0, kGrey, "Pulse Width           Start pulse width of every note: XY gives the 12-bit"},
        {80, 0, kGrey, "                      width XY0 + X, so 80 gives 808 (a square wave). 00"},
        {81, 0, kGrey, "                      leaves the width and its direction as they are."},
        {82, 0, kGrey, "                      Bit 0 is reserved for the hard-restart flag (Hr."},
        {83, 0, kGrey, "                      ON/OFF, switched with H); the digits leave it alone."},
        {84, 0, kGrey, ""},
        {85, 0, kGrey, "Pulse Speed           Added to or taken from the pulse width every tick, so"},
        {86, 0, kGrey, "                      it moves between the limits. Only even values are kept."},
        {87, 0, kGrey, ""},
        {88, 0, kGrey, "Pulse Limit Min/Max   The width rises until its upper two digits reach Max,"},
        {89, 0, kGrey, "                      then falls until they are below Min, then rises again."},
        {90, 0, kGrey, "                      The limits are compared with the upper 8 bits of the"},
        {91, 0, kGrey, "                      12-bit width, so their low digit is always 0. With"},
        {92, 0, kGrey, "                      both limits 0 the width only ever decreases. The"},
        {93, 0, kGrey, "                      modulation runs whatever the waveform."},
        {94, 0, kGrey, ""},
        {95, 0, kGrey, "Filter To Use         Filter step started with every note of the instrument,"},
        {96, 0, kGrey, "                      on the chip of the note's channel. 00 leaves the filter"},
        {97, 0, kGrey, "                      alone, so instruments use steps 01 to 3F. RETURN here"},
    };
    drawHelp(70);
    expectScreen(helpScreen(70, lines, int(std::size(lines))));
}

TEST_F(HelpScreenTest, BottomShowsTheEndOfTheFilterParameters) {
    // Base rows 137 to 163 fill the 27 text rows exactly, with the closing empty line on the last.
    const ExpectedLine lines[] = {
        {137, 0, kGrey, "                        02  the chip's second channel (2 or 5)"},
        {138, 0, kGrey, "                        04  the chip's third channel (3 or 6)"},
        {139, 0, kGrey, "                        08  the external audio input"},
        {140, 0, kGrey, "                      00: a cutoff modulation step; Type/Time then gives its"},
        {141, 0, kGrey, "                      length and Freq/Spd its speed, while resonance,"},
        {142, 0, kGrey, "                      routing, modes and volume stay. Each chip runs its own"},
        {143, 0, kGrey, "                      program, started by an instrument or command 5XY."},
        {144, 0, kGrey, ""},
        {145, 0, kGrey, "Filt. Type/Time       In a set step the high digit selects the filter modes,"},
        {146, 0, kGrey, "                      adding these bits:"},
        {147, 0, kGrey, "                        1   low-pass"},
        {148, 0, kGrey, "                        2   band-pass"},
        {149, 0, kGrey, "                        4   high-pass"},
        {150, 0, kGrey, "                        8   silence channel 3 (the chip's third channel,"},
        {151, 0, kGrey, "                            unless it is routed through the filter)"},
        {152, 0, kGrey, "                      The low digit is the chip's master volume, 0 to F"},
        {153, 0, kGrey, "                      (default F); command 7 F0 to FF masks it."},
        {154, 0, kGrey, "                      In a modulation step: the number of ticks the cutoff"},
        {155, 0, kGrey, "                      modulation lasts."},
        {156, 0, kGrey, ""},
        {157, 0, kGrey, "Freq/Spd              Set step: the new cutoff frequency; 00 keeps it."},
        {158, 0, kGrey, "                      Modulation step: added to the cutoff every tick."},
        {159, 0, kGrey, ""},
        {160, 0, kGrey, "NextStep              The step that follows when this one is done; point it"},
        {161, 0, kGrey, "                      back to an earlier step to loop, 00 stops the program."},
        {162, 0, kGrey, "                      Step 00 never goes on: bytes 3 and 4 hold funktempo."},
        {163, 0, kGrey, ""},
    };
    EXPECT_EQ(helpBottomOffset(), 136);   // the last row, 163, on the bottom row
    drawHelp(136);
    expectScreen(helpScreen(136, lines, int(std::size(lines))));
}

// Every line lies within the first 80 columns (key bindings in two columns of 40); reference
// paragraphs are 79 characters wide, headings stand alone in column 0; rows only go down.
TEST_F(HelpScreenTest, LinesKeepToTheirColumns) {
    // Last row seen in the left and in the right column, kept apart because the two advance
    // independently. Starting at 0 also demands that the first row is at least 1, below the title
    // bar.
    int lastRow[2] = {0, 0};
    for (int i = 0; i < kHelpLineCount; ++i) {
        const HelpLine& line = kHelpLines[i];
        SCOPED_TRACE(testing::Message() << "row " << line.row << " \"" << line.text << "\"");
        const int length = int(std::strlen(line.text));
        // Stops the test instead of carrying on, because the column picks the element of lastRow:
        // 0 and 40 give 0 and 1, while 80 would index past the array.
        ASSERT_TRUE(line.column == 0 || line.column == 40);
        // Strictly greater, so two lines can't share a row within one column and overwrite each
        // other.
        EXPECT_GT(line.row, lastRow[line.column / 40]);
        lastRow[line.column / 40] = line.row;
        if (line.row <= 29) {
            // A left entry has to end by column 40, or it would run into the right one; a right
            // entry has to end by column 80.
            EXPECT_LE(line.column + length, line.column == 0 ? 40 : 80);
            EXPECT_EQ(line.width, 0);
        } else {
            EXPECT_EQ(line.column, 0);
            EXPECT_LE(length, 79);
            // Width 0 marks key bindings and white headings, 79 the grey paragraph lines,
            // including the empty ones between them.
            EXPECT_EQ(line.width, line.attribute == kWhite ? 0 : 79);
        }
        EXPECT_TRUE(line.attribute == kGrey || line.attribute == kWhite);
    }
    // Ties the scroll limit to the table: the last entry's row less the 27 text rows, here 163 -
    // 27 = 136. Adding lines at the end moves the limit and the offsets written out in the tests.
    EXPECT_EQ(kHelpLines[kHelpLineCount - 1].row - 27, helpBottomOffset());
}

struct ScrollCase {
    const char* name;
    int offset;
    Key key;
    // Offset expected back from helpKey.
    int want;   // -1: leaves the help
};

TEST_F(HelpScreenTest, ScrollKeysAndTheirLimits) {
    // Arrows move by 1 and the page keys by 4, held between 0 and 136: page down from 134 would
    // reach 138 and stops at 136, page up from 2 would reach -2 and stops at 0. Keys without a
    // character, such as F1 and Insert, keep the offset, while Escape, Return, Space and letters
    // leave.
    const ScrollCase cases[] = {
        {"up at the top", 0, kUp, 0},
        {"left at the top", 0, kLeft, 0},
        {"up", 5, kUp, 4},
        {"left", 5, kLeft, 4},
        {"down", 5, kDown, 6},
        {"right", 5, kRight, 6},
        {"down at the bottom", 136, kDown, 136},
        {"right at the bottom", 136, kRight, 136},
        {"page down", 10, kPageDown, 14},
        {"page down near the bottom", 134, kPageDown, 136},
        {"page up", 10, kPageUp, 6},
        {"page up near the top", 2, kPageUp, 0},
        {"home", 77, plain(kKeyHome), 0},
        {"end", 3, plain(kKeyEnd), 136},
        {"F1 does nothing", 9, plain(kKeyF1), 9},
        {"insert does nothing", 9, kInsert, 9},
        {"escape leaves", 9, kEscape, -1},
        {"return leaves", 9, kReturn, -1},
        {"space leaves", 9, kSpace, -1},
        {"a letter leaves", 9, typed('q'), -1},
    };
    for (const ScrollCase& c : cases) {
        // Code and character are both set for each case, so nothing of the previous key remains
        // when helpKey reads them.
        keyCode = c.key.code;
        keyChar = c.key.character;
        EXPECT_EQ(helpKey(c.offset), c.want) << c.name;
    }
}

// Every character of the screen, row after row.
std::string screenText() {
    // Holds characters without their colours, 28 rows of 102 or 2856 in all.
    std::string text;
    for (int y = 0; y < 28; ++y) text += cellText(0, y, 102);
    return text;
}

// The screen as the help draws it at that offset.
std::string drawnAt(int offset) {
    drawHelp(offset);
    return screenText();
}

TEST_F(HelpScreenTest, ShowHelpScrollsFromTheTopUntilAKeyWithACharacter) {
    // Queued before showHelp, which fetches the keys itself. From offset 0, Up changes nothing,
    // Page Down gives 4, Down gives 5, F1 is ignored and Escape ends the help.
    key_script::press(SDLK_UP, SDL_SCANCODE_UP);
    key_script::press(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN);
    key_script::press(SDLK_DOWN, SDL_SCANCODE_DOWN);
    key_script::press(SDLK_F1, SDL_SCANCODE_F1);
    key_script::press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    showHelp();
    // With Escape last in the script, an empty queue means that none of the earlier keys closed
    // the help.
    EXPECT_TRUE(key_script::allTaken());
    EXPECT_EQ(screenText(), drawnAt(5));
    EXPECT_EQ(playerState.load(), kPlayerStopped);   // F1 played nothing
    // Escape closed the help and went no further.
    EXPECT_EQ(quitRequested, 0);

    // Every opening starts at the top; End then Down stays at the bottom.
    key_script::press(SDLK_END, SDL_SCANCODE_END);
    key_script::press(SDLK_DOWN, SDL_SCANCODE_DOWN);
    // A typed letter has a character and so closes the help, as Escape did above.
    key_script::type('x');
    showHelp();
    EXPECT_EQ(screenText(), drawnAt(136));
    // Return is the only key queued, so this opening closes without scrolling, although the one
    // before it ended at the bottom.
    key_script::press(SDLK_RETURN, SDL_SCANCODE_RETURN);
    showHelp();
    EXPECT_EQ(screenText(), drawnAt(0));
}

// F12 through the dispatcher: Escape leaves the help and is not taken again as the quit
// key (a "y" after it would answer the quit prompt); the main screen is drawn again.
TEST_F(HelpScreenTest, EscapeLeavesWithoutTheQuitPrompt) {
    // The dispatcher opens the help through this entry, so F12 runs the real screen.
    dialogEntries.showHelp = showHelp;
    key_script::press(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN);
    key_script::press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    // Left in the queue as a probe: a quit prompt opened by the same Escape would take it as its
    // answer.
    key_script::type('y');
    // The help runs inside this call and takes its keys from the script queued above; press()
    // returns after the help has closed.
    press(plain(kKeyF12));
    EXPECT_FALSE(key_script::allTaken());   // the "y" still waits
    EXPECT_EQ(quitRequested, 0);
    // The main screen's title stands where the help had its title bar.
    EXPECT_EQ(cellText(0, 0, 20), "TESSERA v1.53 Stereo");
    EXPECT_EQ(cellText(0, 26, 8), "OCTAVE 2");
    // The help writes down to row 27, so these cells must be blank again once the main screen is
    // back.
    EXPECT_EQ(cellText(31, 27, 18), std::string(18, ' '));
}

// A close request while the help waits ends it at once and the program with it.
TEST_F(HelpScreenTest, CloseRequestEndsHelpAndProgram) {
    dialogEntries.showHelp = showHelp;
    // One scroll step first, so the close request reaches a help screen that is already handling
    // keys.
    key_script::press(SDLK_DOWN, SDL_SCANCODE_DOWN);
    key_script::close();
    press(plain(kKeyF12));
    // The request has to outlast the help: showHelp returns, and the flag is still set for the
    // caller.
    EXPECT_EQ(quitRequested, 1);
    EXPECT_EQ(cellText(0, 0, 20), "TESSERA v1.53 Stereo");

    // The same through the main loop, which then ends.
    quitRequested = 0;
    // Installed again for the second run, in which the main loop fetches its keys from the script
    // without press().
    key_script::install();
    // F12 is queued as an event this time, since the loop itself has to read it and open the help.
    key_script::press(SDLK_F12, SDL_SCANCODE_F12);
    key_script::press(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN);
    key_script::close();
    // Returns once the close request made inside the help has reached the loop; if the help
    // swallowed it, the test would not get past this call.
    runMainLoop();
    EXPECT_EQ(quitRequested, 1);
    // F12, Page Down and the close request were all consumed, so the loop didn't end before the
    // help had run.
    EXPECT_TRUE(key_script::allTaken());
}

}  // namespace
