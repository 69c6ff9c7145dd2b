// SPDX-License-Identifier: GPL-2.0-or-later
// The orderlist editor on plain state: key sequences on small songs against the orderlist
// bytes, their recounted lengths, the cursor, the view, the start positions and the pattern
// editor fields; the subtune keys against the real player; and a list typed key by key that
// the real playroutine then plays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "editor/orderlist_editor.h"
#include "orderlist_keys.h"
#include "player/play_control.h"
#include "player/player.h"
#include "song/byte_stream.h"
#include "song/settings.h"
#include "song/song.h"
#include "song/song_file.h"

namespace {

using namespace orderlist_keys;

// The derived length must follow every change of the list.
void expectRecounted(int subtune = 0, int channel = 0) {
    EXPECT_EQ(song.orderlistLength[subtune][channel],
              countOrderlistEntries(song.orderlists[subtune][channel]));
}

struct Cursor {
    int position, digit, view;
    bool operator==(const Cursor&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cursor& c) {
    return out << "position " << c.position << " digit " << c.digit << " view " << c.view;
}

Cursor cursor() {
    const EditorState& e = editorState;
    return {e.orderPosition, e.orderDigit, e.orderViewStart};
}

void setCursor(const Cursor& c) {
    editorState.orderPosition = c.position;
    editorState.orderDigit = c.digit;
    editorState.orderViewStart = c.view;
}

class OrderlistEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = Settings{};
        removeClearListeners();
        addClearListener(playerClearListener);
        addClearListener(clearEditorForSong);
        resetEditorState();
        clearChannelStates();
        defaultPatternLength = kStartPatternLength;
        {
            PlayerGuard guard;
            clearSong(kClearAll);
            playFrame();   // takes the clear's stop request: the player is stopped
        }
        followPlay = 0;
        editorState.editMode = OrderlistEdit;
    }
    void TearDown() override {
        removeClearListeners();
        followPlay = 0;
        typedHexDigit = -1;
    }

    static void runFrame() {
        PlayerGuard guard;
        playFrame();
    }
};

// --- Channel 1's orderlist: keys in, bytes and cursor out ------------------------------------

struct EditCase {
    const char* name;
    const char* before;   // bytes of channel 1's orderlist, the rest zero
    Cursor start;
    std::vector<Key> keys;
    const char* after;    // entries, end mark and restart position afterwards
    Cursor end;
};

// Twenty entries 00..13.
const char* const kTwentyEntries =
    "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 FF 00";

const EditCase kEditCases[] = {
    // Hex digits on entries.
    {"two digits make a pattern and move on", "00 00 FF 00", {0, 0, 0}, {hex('2'), hex('3')},
     "23 00 FF 00", {1, 0, 0}},
    {"a high digit above CF gives CF", "05 FF 00", {0, 0, 0}, {hex('f')}, "CF FF 00", {0, 1, 0}},
    {"a high digit on a transpose makes a pattern", "F5 FF 00", {0, 0, 0}, {hex('3')}, "35 FF 00",
     {0, 1, 0}},
    {"a high digit D on a repeat gives CF", "D5 FF 00", {0, 0, 0}, {hex('d')}, "CF FF 00",
     {0, 1, 0}},
    {"the low digit of the last entry moves to the restart position", "C0 FF 00", {0, 1, 0},
     {hex('f')}, "CF FF 00", {2, 0, 0}},
    {"the low digit of a pattern keeps its high digit", "C3 00 FF 00", {0, 1, 0}, {hex('a')},
     "CA 00 FF 00", {1, 0, 0}},
    // "+", "-" and "R" with their amounts.
    {"+ then 5 is +5", "00 00 FF 00", {0, 0, 0}, {kPlus, hex('5')}, "F5 00 FF 00", {1, 0, 0}},
    {"+ then F stays below the end mark: +E", "00 FF 00", {0, 0, 0}, {kPlus, hex('f')}, "FE FF 00",
     {2, 0, 0}},
    {"+ alone is +0 with the cursor on its amount", "07 FF 00", {0, 0, 0}, {kPlus}, "F0 FF 00",
     {0, 1, 0}},
    {"- then 0 is -1", "00 FF 00", {0, 0, 0}, {kMinus, hex('0')}, "EF FF 00", {2, 0, 0}},
    {"- then 3 is -3", "00 FF 00", {0, 1, 0}, {kMinus, hex('3')}, "ED FF 00", {2, 0, 0}},
    {"- alone is -1", "00 FF 00", {0, 0, 0}, {kMinus}, "EF FF 00", {0, 1, 0}},
    {"the keypad's + and - type the same", "00 00 FF 00", {0, 0, 0},
     {kKeypadPlus, hex('2'), kKeypadMinus, hex('2')}, "F2 EE FF 00", {3, 0, 0}},
    {"R then 1 is R1", "00 FF 00", {0, 0, 0}, {kRepeat, hex('1')}, "D0 FF 00", {2, 0, 0}},
    {"R then 0 is R0, sixteen times", "00 FF 00", {0, 0, 0}, {kRepeat, hex('0')}, "DF FF 00",
     {2, 0, 0}},
    {"R alone is R2", "00 FF 00", {0, 0, 0}, {kRepeat}, "D1 FF 00", {0, 1, 0}},
    {"the low digit of a repeat is typed as shown", "D5 00 FF 00", {0, 1, 0}, {hex('9')},
     "D8 00 FF 00", {1, 0, 0}},
    {"the low digit of a transpose down is typed as shown", "EE 00 FF 00", {0, 1, 0}, {hex('5')},
     "EB 00 FF 00", {1, 0, 0}},
    {"the low digit of a transpose up is typed plainly", "F2 00 FF 00", {0, 1, 0}, {hex('9')},
     "F9 00 FF 00", {1, 0, 0}},
    // The restart position.
    {"F and F on the restart position give FD and stay", "01 FF 00", {2, 0, 0},
     {hex('f'), hex('f')}, "01 FF FD", {2, 0, 0}},
    {"more digits on the restart position edit it again", "01 FF 00", {2, 0, 0},
     {hex('4'), hex('2'), hex('0'), hex('1')}, "01 FF 01", {2, 0, 0}},
    {"the restart position's low digit is plain hex above D0", "01 FF D5", {2, 1, 0}, {hex('3')},
     "01 FF D3", {2, 0, 0}},
    {"and above E0", "01 FF E7", {2, 1, 0}, {hex('3')}, "01 FF E3", {2, 0, 0}},
    {"digits on the end mark do nothing", "01 FF 00", {1, 0, 0}, {hex('5'), hex('5')}, "01 FF 00",
     {1, 0, 0}},
    {"+, - and R do nothing on the restart position", "01 FF 07", {2, 0, 0},
     {kPlus, kMinus, kRepeat}, "01 FF 07", {2, 0, 0}},
    {"+ does nothing on the end mark", "01 FF 00", {1, 0, 0}, {kPlus}, "01 FF 00", {1, 0, 0}},
    // Cursor keys.
    {"Right walks the digits", "01 02 FF 00", {0, 0, 0}, {kRight, kRight, kRight}, "01 02 FF 00",
     {1, 1, 0}},
    {"Right skips the end mark", "01 02 FF 00", {1, 1, 0}, {kRight}, "01 02 FF 00", {3, 0, 0}},
    {"Right stops on the restart position's low digit", "01 02 FF 00", {3, 0, 0}, {kRight, kRight},
     "01 02 FF 00", {3, 1, 0}},
    {"Right from the end mark goes to the restart position", "01 FF 00", {1, 0, 0},
     {kRight, kRight}, "01 FF 00", {2, 0, 0}},
    {"Left from the restart position goes over the end mark", "01 02 FF 00", {3, 0, 0}, {kLeft},
     "01 02 FF 00", {1, 1, 0}},
    {"Left stops at position 0", "01 02 FF 00", {0, 1, 0}, {kLeft, kLeft}, "01 02 FF 00",
     {0, 0, 0}},
    {"Page Down is two entries", "01 02 03 04 FF 00", {0, 0, 0}, {kPageDown}, "01 02 03 04 FF 00",
     {2, 0, 0}},
    {"Page Down stops on the restart position", "01 02 03 04 FF 00", {3, 0, 0}, {kPageDown},
     "01 02 03 04 FF 00", {5, 1, 0}},
    {"Page Up is two entries", "01 02 03 04 FF 00", {3, 1, 0}, {kPageUp}, "01 02 03 04 FF 00",
     {1, 1, 0}},
    {"Page Up from the restart position", "01 02 03 04 FF 00", {5, 0, 0}, {kPageUp},
     "01 02 03 04 FF 00", {2, 0, 0}},
    {"Home", "01 02 03 FF 00", {2, 1, 0}, {kHome}, "01 02 03 FF 00", {0, 0, 0}},
    {"End is the restart position", "01 02 03 FF 00", {1, 1, 0}, {kEnd}, "01 02 03 FF 00",
     {4, 0, 0}},
    // The empty list: only its restart position.
    {"on an empty list Left stays on position 1", "FF 00", {1, 0, 0}, {kLeft, kPageUp}, "FF 00",
     {1, 0, 0}},
    {"on an empty list Home stays on position 1", "FF 00", {1, 1, 0}, {kHome}, "FF 00", {1, 0, 0}},
    {"on an empty list Right stays on position 1", "FF 00", {1, 0, 0}, {kRight, kPageDown}, "FF 00",
     {1, 1, 0}},
    // The view: ten positions, the cursor among them.
    {"End on a long list shows the restart position last", kTwentyEntries, {0, 0, 0}, {kEnd},
     kTwentyEntries, {21, 0, 12}},
    {"Home brings the view back", kTwentyEntries, {21, 0, 12}, {kHome}, kTwentyEntries, {0, 0, 0}},
    {"Left before the view start moves the view", kTwentyEntries, {5, 0, 5}, {kLeft},
     kTwentyEntries, {4, 1, 4}},
    {"Right past the tenth position moves the view by one", kTwentyEntries, {9, 1, 0}, {kRight},
     kTwentyEntries, {10, 0, 1}},
    {"a digit moving past the tenth position moves the view", kTwentyEntries, {9, 1, 0},
     {hex('9')}, "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 FF 00", {10, 0, 1}},
    {"a cursor outside the view is brought in by any key", kTwentyEntries, {15, 0, 0},
     {key(kKeyF9)}, kTwentyEntries, {15, 0, 6}},
    // Delete and Insert, with the restart value.
    {"Delete moves a restart value above the cursor down", "01 02 03 04 FF 03", {1, 0, 0},
     {kDelete}, "01 03 04 FF 02", {1, 0, 0}},
    {"Insert moves it up again", "01 03 04 FF 02", {1, 0, 0}, {kInsert}, "01 00 03 04 FF 03",
     {1, 0, 0}},
    {"Delete keeps a restart value at the cursor", "01 02 03 FF 01", {1, 0, 0}, {kDelete},
     "01 03 FF 01", {1, 0, 0}},
    {"Insert keeps a restart value at the cursor", "01 02 03 FF 01", {1, 0, 0}, {kInsert},
     "01 00 02 03 FF 01", {1, 0, 0}},
    {"Insert keeps a restart value that ends the song", "01 02 FF 02", {0, 0, 0}, {kInsert},
     "00 01 02 FF 02", {0, 0, 0}},
    {"Delete of the last entry leaves the cursor on the new restart position", "01 02 03 FF 00",
     {2, 1, 0}, {kDelete}, "01 02 FF 00", {3, 1, 0}},
    {"Delete of the only entry", "07 FF 00", {0, 0, 0}, {kDelete}, "FF 00", {1, 0, 0}},
    {"Delete on the restart position removes the last entry", "01 02 03 FF 01", {4, 0, 0},
     {kDelete}, "01 02 FF 01", {3, 0, 0}},
    {"Delete on the restart position of an empty list does nothing", "FF 05", {1, 0, 0}, {kDelete},
     "FF 05", {1, 0, 0}},
    {"Delete on the end mark does nothing", "01 FF 00", {1, 0, 0}, {kDelete}, "01 FF 00",
     {1, 0, 0}},
    {"Insert on an empty list appends 00", "FF 00", {1, 0, 0}, {kInsert}, "00 FF 00", {2, 0, 0}},
    {"Insert on the restart position appends 00", "05 06 FF 01", {3, 1, 0}, {kInsert},
     "05 06 00 FF 01", {4, 1, 0}},
    {"Insert on the end mark does nothing", "01 FF 00", {1, 0, 0}, {kInsert}, "01 FF 00",
     {1, 0, 0}},
    {"Insert then digits fill the new entry", "01 02 FF 00", {1, 0, 0},
     {kInsert, hex('4'), hex('2')}, "01 42 02 FF 00", {2, 0, 0}},
    // The clipboard.
    {"Shift+X then Shift+V restores the list", "01 D2 03 FF 01", {1, 1, 0},
     {letter('x', 1), letter('v', 1)}, "01 D2 03 FF 01", {1, 1, 0}},
    {"Shift+X leaves the list empty and the cursor where it was", "01 02 03 FF 01", {2, 0, 0},
     {letter('x', 1)}, "FF 00", {2, 0, 0}},
    {"x and v without Shift do nothing", "01 02 FF 00", {0, 0, 0}, {letter('x'), letter('v')},
     "01 02 FF 00", {0, 0, 0}},
    {"c without Shift is a digit, Shift+C copies", "01 02 FF 00", {0, 0, 0},
     {letter('c', 1), hex('c'), letter('v', 1)}, "01 02 FF 00", {0, 1, 0}},
};

TEST_F(OrderlistEditorTest, KeysOnChannelOne) {
    for (const EditCase& c : kEditCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        setList(0, 0, c.before);
        setCursor(c.start);
        pressAll(c.keys);
        EXPECT_EQ(listText(), c.after);
        expectRecounted();
        EXPECT_EQ(cursor(), c.end);
        // Only the current orderlist changes.
        EXPECT_EQ(listText(0, 1), "01 FF 00");
        EXPECT_EQ(editorState.editMode, OrderlistEdit);
    }
}

// After a cut the cursor may stand on blank cells beyond the restart position: a digit there
// changes a meaningless byte and the cursor keeps its place; moving brings it back.
TEST_F(OrderlistEditorTest, CursorBeyondTheRestartPositionAfterACut) {
    setList(0, 0, "01 02 03 04 FF 00");
    setCursor({3, 0, 0});
    press(letter('x', 1));
    EXPECT_EQ(listText(), "FF 00");
    pressAll({hex('7'), hex('7'), kRight, kRight, kPlus, kInsert, kDelete});
    EXPECT_EQ(song.orderlists[0][0].bytes[3], 0x77);
    EXPECT_EQ(listText(), "FF 00");
    expectRecounted();
    EXPECT_EQ(cursor(), (Cursor{3, 1, 0}));
    pressAll({kLeft, kLeft, kLeft});
    EXPECT_EQ(cursor(), (Cursor{2, 0, 0}));
    pressAll({kLeft, kLeft, kLeft});   // down to the restart position, no further
    EXPECT_EQ(cursor(), (Cursor{1, 0, 0}));

    // Up or Down puts it on the restart position of the new channel.
    setCursor({3, 0, 0});
    pressAll({kDown, kUp});
    EXPECT_EQ(cursor(), (Cursor{1, 0, 0}));
}

// --- Full lists and the clipboard's 256 bytes --------------------------------------------

// A list of 254 entries 00..FD (taken modulo CF), end mark, restart position.
void setFullList(int restart) {
    Orderlist& list = song.orderlists[0][0];
    for (int i = 0; i < kMaxOrderlistEntries; ++i) list.bytes[i] = static_cast<uint8_t>(i % 0xC0);
    list.bytes[254] = kOrderEndMark;
    list.bytes[255] = static_cast<uint8_t>(restart);
    recountSong();
}

TEST_F(OrderlistEditorTest, InsertOnAFullListLosesTheLastEntry) {
    setFullList(252);
    setCursor({250, 0, 241});
    press(kInsert);
    const uint8_t* bytes = song.orderlists[0][0].bytes;
    EXPECT_EQ(song.orderlistLength[0][0], kMaxOrderlistEntries);
    EXPECT_EQ(hexBytes(bytes + 248, 8), "38 39 00 3A 3B 3C FF FD");   // 3D is lost, 252 + 1
    EXPECT_EQ(cursor(), (Cursor{250, 0, 241}));

    // Nothing is appended at the restart position of a full list, nor on its end mark.
    for (int p : {255, 254}) {
        setCursor({p, 0, 246});
        press(kInsert);
        EXPECT_EQ(hexBytes(bytes + 248, 8), "38 39 00 3A 3B 3C FF FD");
        EXPECT_EQ(cursor(), (Cursor{p, 0, 246}));
    }
}

TEST_F(OrderlistEditorTest, ListsGrowToTheFullLength) {
    // 253 entries: Insert on an entry grows it to 254, the end mark lands on byte 254.
    setFullList(7);
    Orderlist& list = song.orderlists[0][0];
    list.bytes[253] = kOrderEndMark;
    list.bytes[254] = 7;
    list.bytes[255] = 0;
    recountSong();
    setCursor({0, 0, 0});
    press(kInsert);
    EXPECT_EQ(song.orderlistLength[0][0], kMaxOrderlistEntries);
    EXPECT_EQ(hexBytes(list.bytes, 3), "00 00 01");
    EXPECT_EQ(hexBytes(list.bytes + 252, 4), "3B 3C FF 08");

    // The same from the restart position: the entry is appended, the cursor stays on the
    // restart position at byte 255, and its digits stay there.
    setFullList(7);
    list.bytes[253] = kOrderEndMark;
    list.bytes[254] = 7;
    list.bytes[255] = 0;
    recountSong();
    setCursor({254, 0, 245});
    pressAll({kInsert, hex('1'), hex('2'), kRight, kRight, kPageDown, kEnd});
    EXPECT_EQ(song.orderlistLength[0][0], kMaxOrderlistEntries);
    EXPECT_EQ(hexBytes(list.bytes + 252, 4), "3C 00 FF 12");
    EXPECT_EQ(cursor(), (Cursor{255, 0, 246}));
}

TEST_F(OrderlistEditorTest, PasteBeforeAnyCopyGivesTwoHundredFiftyFourPatternZeros) {
    setList(0, 0, "05 06 FF 01");
    setCursor({3, 1, 0});
    press(letter('v', 1));
    const Orderlist zeros{};
    EXPECT_EQ(std::memcmp(song.orderlists[0][0].bytes, zeros.bytes, kOrderlistBytes), 0);
    EXPECT_EQ(song.orderlistLength[0][0], kMaxOrderlistEntries);
    EXPECT_EQ(cursor(), (Cursor{3, 1, 0}));

    // Such a list has no end mark; Delete still leaves one behind 253 entries.
    press(kDelete);
    EXPECT_EQ(song.orderlistLength[0][0], 253);
    EXPECT_EQ(hexBytes(song.orderlists[0][0].bytes + 252, 4), "00 FF 00 00");
}

TEST_F(OrderlistEditorTest, CutAndPasteCarryAllBytesBetweenSubtunesAndChannels) {
    setList(0, 0, "40 E3 41 FF 02");
    song.orderlists[0][0].bytes[10] = 0x99;   // a byte after the restart position goes along
    const Orderlist original = song.orderlists[0][0];
    setList(3, 2, "01 FF 00");
    recountSong();
    ASSERT_EQ(song.highestUsedPattern, 0x41);
    press(letter('x', 1));
    EXPECT_EQ(listText(), "FF 00");
    expectRecounted();

    // Over to subtune 3, channel 3, replacing its list.
    pressAll({kNextSubtune, kNextSubtune, kNextSubtune, kDown, kDown});
    ASSERT_EQ(editorState.subtune, 3);
    ASSERT_EQ(editorState.orderChannel, 2);
    // A new pattern number in the clipboard raises the highest used pattern.
    song.highestUsedPattern = 0;
    press(letter('v', 1));
    EXPECT_EQ(std::memcmp(song.orderlists[3][2].bytes, original.bytes, kOrderlistBytes), 0);
    expectRecounted(3, 2);
    EXPECT_EQ(song.orderlistLength[3][2], 3);
    EXPECT_EQ(song.highestUsedPattern, 0x41);

    // And the clipboard stays for another paste.
    press(kDown);
    press(letter('v', 1));
    EXPECT_EQ(listText(3, 3), "40 E3 41 FF 02");
}

// The clipboard is the editor's own: a song load clears the song, not the copied list.
TEST_F(OrderlistEditorTest, TheClipboardSurvivesASongLoad) {
    ByteWriter cleared;
    encodeSongForSave(cleared);
    setList(0, 0, "40 E3 41 FF 02");
    press(letter('c', 1));
    addSongLoadedListener(editorSongLoaded);
    {
        PlayerGuard guard;
        ASSERT_EQ(loadSongFromBytes(cleared.bytes.data(), cleared.bytes.size()), 1);
    }
    removeFileListeners();
    ASSERT_EQ(listText(), "00 FF 00");
    press(letter('v', 1));
    EXPECT_EQ(listText(), "40 E3 41 FF 02");
    expectRecounted();
}

TEST_F(OrderlistEditorTest, TypedPatternNumbersRaiseTheHighestUsedPattern) {
    setList(0, 0, "00 FF 00");
    pressAll({hex('5'), hex('a')});
    EXPECT_EQ(song.highestUsedPattern, 0x5A);
}

// The list's length follows its edits whatever the pattern editor's channel shows: a pattern
// number outside the table must not leave a stale length behind.
TEST_F(OrderlistEditorTest, ListLengthFollowsEditsWhateverPatternTheEditorShows) {
    for (int shown : {kPatterns, 300, -1}) {
        SCOPED_TRACE(testing::Message() << "pattern " << shown);
        SetUp();
        setList(0, 0, "01 02 FF 00");
        editorState.patternChannel = 2;
        editorState.channelPattern[2] = shown;
        setCursor({0, 0, 0});
        press(kInsert);
        EXPECT_EQ(listText(), "00 01 02 FF 00");
        expectRecounted();
        pressAll({kDelete, kDelete});
        EXPECT_EQ(listText(), "02 FF 00");
        expectRecounted();
        pressAll({kEnd, kInsert});
        EXPECT_EQ(listText(), "02 00 FF 00");
        expectRecounted();
        press(letter('x', 1));
        EXPECT_EQ(listText(), "FF 00");
        expectRecounted();
        press(letter('v', 1));
        EXPECT_EQ(listText(), "02 00 FF 00");
        expectRecounted();
    }
}

// Cursor fields far outside their ranges: every key keeps to the current orderlist (the
// sanitizers watch the tables; the other lists are compared byte for byte) and leaves the
// cursor on one of the 256 positions, among the ten shown.
TEST_F(OrderlistEditorTest, OddCursorValuesKeepEveryKeyInsideTheCurrentList) {
    const std::vector<Key> keys = {
        hex('5'), hex('f'), kPlus, kRepeat, kMinus, kInsert, kDelete, kRight, kLeft,
        kDown, kUp, kPageDown, kPageUp, kEnd, kHome, key(kKeySpace), shift(kKeySpace),
        letter('x', 1), letter('v', 1), letter('c', 1), kNextSubtune, kPreviousSubtune,
        {kKeyReturn, 13, 0, -1}, {kKeyReturn, 13, 1, -1}};
    auto clamp = [](int v, int low, int high) { return v < low ? low : v > high ? high : v; };
    for (int position : {-100000, -1, 253, 254, 255, 256, 100000}) {
        for (int channel : {-7, 6, 99}) {
            for (const Key& k : keys) {
                SCOPED_TRACE(testing::Message() << "position " << position << " channel "
                                                << channel << " key " << k.code);
                SetUp();
                const int subtune = channel * 5;
                const int listSubtune = clamp(subtune, 0, kSubtunes - 1);
                const int listChannel = clamp(channel, 0, kChannels - 1);
                setList(listSubtune, listChannel, "01 02 03 FF 01");
                EditorState& e = editorState;
                e.subtune = subtune;
                e.orderChannel = channel;
                e.orderPosition = position;
                e.orderDigit = channel;
                e.orderViewStart = -position;
                e.patternChannel = -channel;
                e.markChannel = channel;
                startPosition[listChannel] = position;
                startPosition[kChannels - 1 - listChannel] = -position;
                static Orderlist before[kSubtunes][kChannels];
                std::memcpy(before, song.orderlists, sizeof before);
                press(k);
                for (int s = 0; s < kSubtunes; ++s) {
                    for (int c = 0; c < kChannels; ++c) {
                        if (s == listSubtune && c == listChannel) continue;
                        ASSERT_EQ(std::memcmp(song.orderlists[s][c].bytes, before[s][c].bytes,
                                              kOrderlistBytes),
                                  0)
                            << "subtune " << s << " channel " << c;
                    }
                }
                expectRecounted(listSubtune, listChannel);
                EXPECT_GE(e.orderPosition, 0);
                EXPECT_LT(e.orderPosition, kOrderlistBytes);
                EXPECT_GE(e.orderPosition - e.orderViewStart, 0);
                EXPECT_LT(e.orderPosition - e.orderViewStart, kOrderPositionsShown);
            }
        }
    }
}

// --- Channels, start positions, the pattern editor --------------------------------------

struct ChannelCase {
    int channel, position, digit;
    Key key;
    int wantChannel, wantPosition, wantDigit;
};

TEST_F(OrderlistEditorTest, UpAndDownKeepTheCursorOffTheEndMark) {
    const ChannelCase cases[] = {
        {0, 4, 1, kDown, 1, 3, 0},   // beyond channel 2's restart position: onto it
        {0, 2, 1, kDown, 1, 3, 0},   // on channel 2's end mark: onto the restart position
        {0, 3, 1, kDown, 1, 3, 1},   // channel 2's restart position: stays
        {0, 1, 1, kDown, 1, 1, 1},   // an entry of both: stays
        {0, 1, 1, kUp, 5, 1, 1},     // wraps to channel 6, whose restart position is 1
        {0, 0, 1, kUp, 5, 1, 0},     // on channel 6's end mark
        {5, 1, 0, kDown, 0, 1, 0},   // wraps to channel 1
        {1, 3, 0, kUp, 0, 3, 0},     // channel 2's restart position is an entry of channel 1
    };
    for (const ChannelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " position " << c.position
                                        << " key " << c.key.code);
        SetUp();
        setList(0, 0, "01 02 03 04 05 FF 00");
        setList(0, 1, "01 02 FF 00");
        setList(0, 5, "FF 00");
        editorState.orderChannel = c.channel;
        setCursor({c.position, c.digit, 0});
        press(c.key);
        EXPECT_EQ(editorState.orderChannel, c.wantChannel);
        EXPECT_EQ(cursor(), (Cursor{c.wantPosition, c.wantDigit, 0}));
    }
}

std::vector<int> startPositions() {
    return std::vector<int>(startPosition, startPosition + kChannels);
}

TEST_F(OrderlistEditorTest, SpaceSetsStartPositions) {
    setList(0, 0, "01 02 03 04 05 FF 00");
    setList(0, 1, "01 02 FF 00");
    setList(0, 2, "01 02 03 FF 00");
    setList(0, 5, "FF 00");
    const std::vector<int> before = {4, 0, 1, 0, 0, 0};
    std::copy(before.begin(), before.end(), startPosition);

    // Space: only the cursor channel, and only on an entry.
    editorState.orderChannel = 1;
    setCursor({1, 1, 0});
    press(key(kKeySpace));
    EXPECT_EQ(startPositions(), (std::vector<int>{4, 1, 1, 0, 0, 0}));
    setCursor({0, 0, 0});
    press(key(kKeySpace));
    EXPECT_EQ(startPositions(), (std::vector<int>{4, 0, 1, 0, 0, 0}));
    setCursor({3, 0, 0});
    press(key(kKeySpace));   // channel 2's restart position
    EXPECT_EQ(startPositions(), (std::vector<int>{4, 0, 1, 0, 0, 0}));

    // Shift+Space: every channel with more entries than the position.
    editorState.orderChannel = 0;
    setCursor({2, 0, 0});
    press(shift(kKeySpace));
    EXPECT_EQ(startPositions(), (std::vector<int>{2, 0, 2, 0, 0, 0}));
    setCursor({1, 0, 0});
    press(shift(kKeySpace));
    EXPECT_EQ(startPositions(), (std::vector<int>{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(editorState.editMode, OrderlistEdit);
}

struct ReturnCase {
    const char* name;
    int channel, position;
    int modifier;
    std::vector<int> starts;
    int markBefore;
    std::vector<int> wantPatterns;
    int wantMark;
};

constexpr int kA = 0x60, kB = 0x61, kC = 0x62, kD = 0x63, kE = 0x64, kF = 0x65;   // shown before

TEST_F(OrderlistEditorTest, ReturnGoesToThePatternEditorWithThePatternsUnderTheCursor) {
    const ReturnCase cases[] = {
        {"Return on a pattern", 0, 0, 0, {0, 0, 0, 0, 0, 0}, 3, {0x05, kB, kC, kD, kE, kF}, -1},
        {"Return on a transpose keeps the pattern", 0, 1, 0, {0, 0, 0, 0, 0, 0}, 3,
         {kA, kB, kC, kD, kE, kF}, -1},
        {"Return on a repeat keeps the pattern", 2, 1, 0, {0, 0, 0, 0, 0, 0}, 3,
         {kA, kB, kC, kD, kE, kF}, -1},
        {"Return on the restart position keeps pattern and mark", 1, 3, 0, {0, 0, 0, 0, 0, 0}, 4,
         {kA, kB, kC, kD, kE, kF}, 4},
        {"the mark goes when it is on the new pattern channel", 1, 3, 0, {0, 0, 0, 0, 0, 0}, 1,
         {kA, kB, kC, kD, kE, kF}, -1},
        {"Shift+Return on a position only some channels have", 4, 2, 1, {0, 0, 0, 0, 0, 0}, 3,
         {0x07, kB, kC, kD, 0x42, kF}, -1},
        {"Shift+Return takes only the channels' pattern entries", 0, 1, 1, {0, 0, 0, 0, 0, 0}, 3,
         {kA, 0x11, kC, kD, 0x41, kF}, -1},
        {"Shift+Return on the start position takes every channel's start", 0, 1, 1,
         {1, 0, 0, 0, 2, 1}, 3, {kA, 0x10, 0x20, kD, 0x42, kF}, -1},
        {"start positions outside a list are passed over", 0, 1, 1, {1, 9, 0, 0, 200, 1}, 3,
         {kA, kB, 0x20, kD, kE, kF}, -1},
        {"Shift+Return on the restart position changes no pattern", 0, 4, 1, {4, 0, 0, 0, 0, 0}, 2,
         {kA, kB, kC, kD, kE, kF}, 2},
    };
    for (const ReturnCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        setList(0, 0, "05 F3 07 FF 00");
        setList(0, 1, "10 11 FF 00");
        setList(0, 2, "20 D3 FF 00");
        setList(0, 3, "FF 00");
        setList(0, 4, "40 41 42 FF 00");
        setList(0, 5, "50 E2 FF 00");
        EditorState& e = editorState;
        const int shown[kChannels] = {kA, kB, kC, kD, kE, kF};
        std::copy(shown, shown + kChannels, e.channelPattern);
        std::copy(c.starts.begin(), c.starts.end(), startPosition);
        e.markChannel = c.markBefore;
        e.patternChannel = 5;
        e.patternColumn = 3;
        e.patternRow = 30;
        e.patternViewTop = 19;
        e.orderChannel = c.channel;
        setCursor({c.position, 1, 0});
        press({kKeyReturn, 13, c.modifier, -1});
        EXPECT_EQ(std::vector<int>(e.channelPattern, e.channelPattern + kChannels), c.wantPatterns);
        EXPECT_EQ(e.markChannel, c.wantMark);
        EXPECT_EQ(e.editMode, PatternEdit);
        EXPECT_EQ(e.patternChannel, c.channel);
        EXPECT_EQ(e.patternColumn, 0);
        EXPECT_EQ(e.patternRow, 0);
        EXPECT_EQ(e.patternViewTop, -11);
        EXPECT_EQ(cursor(), (Cursor{c.position, 1, 0}));
        EXPECT_EQ(startPositions(), c.starts);
    }
}

TEST_F(OrderlistEditorTest, TabStepsTheEditMode) {
    press(key(kKeyTab));
    EXPECT_EQ(editorState.editMode, InstrumentEdit);
    editorState.editMode = OrderlistEdit;
    press(shift(kKeyTab));
    EXPECT_EQ(editorState.editMode, PatternEdit);
}

// In follow play only Tab acts, and the view is left to the main screen.
TEST_F(OrderlistEditorTest, FollowPlayTakesOnlyTab) {
    setList(0, 0, kTwentyEntries);
    const std::vector<Key> keys = {hex('5'), kPlus, kRepeat, kInsert, kDelete, kRight, kDown,
                                   kEnd, key(kKeySpace), letter('x', 1), kNextSubtune,
                                   {kKeyReturn, 13, 0, -1}};
    followPlay = 1;
    setCursor({15, 0, 0});
    for (const Key& k : keys) {
        press(k);
        EXPECT_EQ(listText(), kTwentyEntries) << k.code;
        EXPECT_EQ(cursor(), (Cursor{15, 0, 0})) << k.code;
        EXPECT_EQ(editorState.orderChannel, 0);
        EXPECT_EQ(editorState.subtune, 0);
        EXPECT_EQ(editorState.editMode, OrderlistEdit);
        EXPECT_EQ(startPositions(), (std::vector<int>(kChannels, 0)));
    }
    press(key(kKeyTab));
    EXPECT_EQ(editorState.editMode, InstrumentEdit);
    EXPECT_EQ(cursor(), (Cursor{15, 0, 0}));
}

// --- Subtunes ----------------------------------------------------------------------------

struct SubtuneKey {
    Key key;
    int from, to;
};

TEST_F(OrderlistEditorTest, SubtuneCharactersStepWithinTheThirtyTwo) {
    const SubtuneKey cases[] = {
        {kPreviousSubtune, 5, 4},           {typed('(', kKey0 + 9, 1), 5, 4},
        {typed('[', '[', 0), 5, 4},         {kNextSubtune, 5, 6},
        {typed(')', kKey0, 1), 5, 6},       {typed(']', ']', 0), 5, 6},
        {kPreviousSubtune, 0, 0},           {kNextSubtune, 31, 31},
        {typed('R', 'r', 1), 5, 5},         {typed('=', '=', 0), 5, 5},
    };
    for (const SubtuneKey& c : cases) {
        SCOPED_TRACE(testing::Message() << "character " << char(c.key.character) << " from "
                                        << c.from);
        SetUp();
        editorState.subtune = c.from;
        press(c.key);
        EXPECT_EQ(editorState.subtune, c.to);
    }
}

TEST_F(OrderlistEditorTest, ANewSubtuneResetsStartPositionsPatternsAndCursor) {
    setList(1, 0, "E3 08 FF 00");   // the second entry is the first pattern
    setList(1, 1, "D1 F2 FF 00");   // neither of the first two: the channel number
    setList(1, 2, "0A FF 00");
    setList(1, 3, "FF 00");         // empty: the channel keeps its pattern
    setList(1, 4, "33 34 FF 00");
    setList(1, 5, "FF 00");
    EditorState& e = editorState;
    const int shown[kChannels] = {kA, kB, kC, kD, kE, kF};
    std::copy(shown, shown + kChannels, e.channelPattern);
    std::fill(startPosition, startPosition + kChannels, 3);
    e.markChannel = 2;
    e.patternRow = 17;
    e.patternViewTop = 6;
    e.orderChannel = 4;
    setCursor({7, 1, 3});

    press(kNextSubtune);
    EXPECT_EQ(e.subtune, 1);
    EXPECT_EQ(startPositions(), (std::vector<int>(kChannels, 0)));
    EXPECT_EQ(std::vector<int>(e.channelPattern, e.channelPattern + kChannels),
              (std::vector<int>{0x08, 1, 0x0A, kD, 0x33, kF}));
    EXPECT_EQ(e.patternRow, 0);
    EXPECT_EQ(e.patternViewTop, -11);
    EXPECT_EQ(e.markChannel, -1);
    EXPECT_EQ(cursor(), (Cursor{0, 1, 0}));
    EXPECT_EQ(e.orderChannel, 4);

    // Into subtune 2, all empty: the patterns and the edit row stay, the cursor goes to the
    // restart position of the empty list.
    e.patternRow = 17;
    e.patternViewTop = 6;
    e.markChannel = 0;
    startPosition[2] = 1;
    setCursor({0, 0, 0});
    press(kNextSubtune);
    EXPECT_EQ(e.subtune, 2);
    EXPECT_EQ(std::vector<int>(e.channelPattern, e.channelPattern + kChannels),
              (std::vector<int>{0x08, 1, 0x0A, kD, 0x33, kF}));
    EXPECT_EQ(e.patternRow, 17);
    EXPECT_EQ(e.patternViewTop, 6);
    EXPECT_EQ(e.markChannel, -1);
    EXPECT_EQ(startPositions(), (std::vector<int>(kChannels, 0)));
    EXPECT_EQ(cursor(), (Cursor{1, 0, 0}));

    // "<" at subtune 0 keeps the number but resets all the same.
    pressAll({kPreviousSubtune, kPreviousSubtune});
    std::fill(startPosition, startPosition + kChannels, 1);
    e.markChannel = 5;
    e.channelPattern[0] = kA;
    press(kPreviousSubtune);
    EXPECT_EQ(e.subtune, 0);
    EXPECT_EQ(startPositions(), (std::vector<int>(kChannels, 0)));
    EXPECT_EQ(e.markChannel, -1);
    EXPECT_EQ(e.channelPattern[0], 0);   // subtune 0 of the cleared song plays pattern c
    EXPECT_EQ(cursor(), (Cursor{0, 0, 0}));
}

// The player keeps the subtune it started with, so a new subtune while it plays stops it.
TEST_F(OrderlistEditorTest, ASubtuneChangeWhilePlayingStopsTheSong) {
    setList(1, 0, "01 FF 00");
    startPlay(kRequestPlayFromStart, 0, 0);
    runFrame();
    runFrame();
    ASSERT_EQ(playerState.load(), kPlayerPlaying);
    press(kNextSubtune);
    EXPECT_EQ(playerState.load(), kRequestStop);
    runFrame();
    EXPECT_EQ(playerState.load(), kPlayerStopped);
    EXPECT_EQ(playingSubtune, 0);

    // Stopped: no request is made.
    press(kPreviousSubtune);
    EXPECT_EQ(playerState.load(), kPlayerStopped);

    // "<" at subtune 0 while playing stops too, though the number stays.
    startPlay(kRequestPlayFromStart, 0, 0);
    runFrame();
    ASSERT_EQ(playerState.load(), kPlayerPlaying);
    press(kPreviousSubtune);
    EXPECT_EQ(playerState.load(), kRequestStop);

    // A play request not yet taken would start the old subtune: it is replaced by the stop.
    runFrame();
    startPlay(kRequestPlayFromPositions, 0, 0);
    press(kNextSubtune);
    EXPECT_EQ(playerState.load(), kRequestStop);

    // Keys other than the subtune characters leave the song playing.
    runFrame();
    press(kPreviousSubtune);
    ASSERT_EQ(editorState.subtune, 0);
    startPlay(kRequestPlayFromStart, 0, 0);
    runFrame();
    ASSERT_EQ(playerState.load(), kPlayerPlaying);
    pressAll({kRight, hex('3'), kInsert, kDelete, key(kKeySpace), kPlus, kEnd});
    EXPECT_EQ(playerState.load(), kPlayerPlaying);
}

// --- A list typed key by key plays as entered --------------------------------------------

// Every note the player fetches for channel 1 (transpose applied), in order.
std::vector<int> fetchedNotes(int frames) {
    std::vector<int> notes;
    uint8_t last = kNoNote;
    for (int f = 0; f < frames; ++f) {
        {
            PlayerGuard guard;
            playFrame();
        }
        uint8_t now = channelStates[0].newNote;
        if (now != kNoNote && last == kNoNote) notes.push_back(now);
        last = now;
    }
    return notes;
}

TEST_F(OrderlistEditorTest, ATypedListPlaysAsEntered) {
    // Pattern 01 plays C-4, pattern 02 E-4, each a note and a rest.
    constexpr int kC4 = 48, kE4 = 52;
    for (int p : {1, 2}) {
        clearPattern(song.patterns[p], 2);
        song.patterns[p].rows[0].note = p == 1 ? kC4 : kE4;
    }
    for (int c = 0; c < kChannels; ++c) setList(0, c, "00 FF 00");

    // From one entry: five more by Insert, then R2 01 +3 02 -2 01, restart 00.
    pressAll({kInsert, kInsert, kInsert, kInsert, kInsert});
    pressAll({kRepeat, hex('2'), hex('0'), hex('1'), kPlus, hex('3'), hex('0'), hex('2'), kMinus,
              hex('2'), hex('0'), hex('1'), hex('0'), hex('0')});
    ASSERT_EQ(listText(), "D1 01 F3 02 EE 01 FF 00");
    EXPECT_EQ(cursor(), (Cursor{7, 0, 0}));

    startPlay(kRequestPlayFromStart, 0, editorState.subtune);
    // Twice C-4, E-4 up 3, C-4 down 2; after the restart the transpose of -2 stays.
    const std::vector<int> want = {kC4, kC4, kE4 + 3, kC4 - 2, kC4 - 2, kC4 - 2, kE4 + 3, kC4 - 2};
    std::vector<int> notes = fetchedNotes(8 * 12 + 10);
    notes.resize(want.size());
    EXPECT_EQ(notes, want);
}

}  // namespace
