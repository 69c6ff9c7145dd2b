// SPDX-License-Identifier: GPL-2.0-or-later
// Golden screens: the whole TextScreen after drawFullScreen, for a set of song, editor and
// player states, against expectations written from the screen layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/editor_state.h"
#include "editor/main_screen.h"
#include "expected_screen.h"
#include "player/play_control.h"
#include "player/player.h"
#include "song/settings.h"
#include "song/song.h"

namespace {

// Attributes as the layout names them.
constexpr int kGrey = 7, kDark = 8, kGreen = 10, kRed = 12, kYellow = 14, kWhite = 15;
constexpr int kBlue = 31;
// The cursor's attribute at cursor phase 0: white on blue.
constexpr int kCursor0 = 31;

std::string spaces(int n) { return std::string(size_t(n), ' '); }

std::string twoDigits(int r) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", r);
    return text;
}

// One pattern line of channel c on screen row y: the two row-number cells and the eight
// cells of the row (note, instrument, command, data) in their own attributes.
void putPatternLine(ExpectedScreen& e, int c, int y, int numberAttr, const std::string& number,
                    int rowAttr, const std::string& body) {
    e.put(11 * c, y, numberAttr, number);
    e.put(11 * c + 2, y, rowAttr, body);
}

// A line outside the pattern: eleven spaces, the first two in the row-number attribute.
void putBlankLine(ExpectedScreen& e, int c, int y, int numberAttr, int rowAttr) {
    e.put(11 * c, y, numberAttr, "  ");
    e.put(11 * c + 2, y, rowAttr, spaces(9));
}

int highlightAttr(int r, int step = 4) { return r % step == 0 ? kGreen : kGrey; }

// A channel column in the edit view of the start-up song: 64 rest rows, view top -11 so row
// 00 stands on screen row 14; only the edit row (patternRow) is lit.
void putDefaultColumn(ExpectedScreen& e, int c, int patternRow = 0) {
    for (int j = 0; j < 22; ++j) {
        int r = -11 + j;
        int y = 3 + j;
        int rowAttr = r == patternRow ? kGreen : kGrey;
        if (r < 0)
            putBlankLine(e, c, y, highlightAttr(r), rowAttr);
        else
            putPatternLine(e, c, y, highlightAttr(r), twoDigits(r), rowAttr, "---00000");
    }
}

void putDefaultOrderlists(ExpectedScreen& e) {
    e.put(66, 2, kWhite, "CHN ORDERLIST (SUBTUNE 00, POS 00)");
    for (int c = 0; c < 6; ++c) {
        int y = 3 + c;
        e.put(66, y, kWhite, " " + std::to_string(c + 1) + " ");
        e.put(70, y, kGreen, "0" + std::to_string(c) + " ");   // start position 0
        e.put(73, y, kGrey, "RST");
        e.put(76, y, kGrey, "00 ");                              // restart position
        for (int k = 3; k < 10; ++k) e.put(70 + 3 * k, y, kGrey, "   ");
    }
}

void putDefaultInstrumentWindow(ExpectedScreen& e) {
    e.put(66, 10, kWhite, "INSTRUMENT NUM. 01  " + spaces(16));
    e.put(66, 11, kGreen, "Attack/Decay    00");
    e.put(66, 12, kGrey, "Sustain/Release 00");
    e.put(66, 13, kGrey, "Pulse Width     00");
    e.put(66, 14, kGrey, "Pulse Speed     00");
    e.put(66, 15, kGrey, "Pulse Limit Min 00");
    e.put(66, 16, kGrey, "Pulse Limit Max 00");
    e.put(66, 17, kGrey, "Filter To Use   00");
    e.put(96, 16, kGrey, "Hr.");
    e.put(96, 17, kGrey, "ON ");
    e.put(66, 19, kWhite, "FILTER NUM.     00");
    e.put(66, 20, kGrey, "Filt. Control   80");
    e.put(66, 21, kGrey, "Filt. Type/Time 0F");
    e.put(86, 20, kGrey, "Freq/Spd 00");
    e.put(86, 21, kGrey, "NextStep 00");
    e.put(86, 11, kWhite, "W       N POS");
    e.put(86, 12, kWhite, "A       O 01");
    e.put(86, 13, kWhite, "V       T");
    e.put(86, 14, kWhite, "E       E");
    e.put(86, 15, kWhite, "T       T");
    e.put(86, 16, kWhite, "B       B");
    e.put(86, 17, kWhite, "L       L");
    // A cleared wavetable: pair 1 (00, 00), pair 2 the end mark (FF, 00), then zeros.
    e.put(88, 11, kGreen, "00 00");
    e.put(88, 12, kGrey, "FF 00");
    for (int y = 13; y <= 17; ++y) e.put(88, y, kGrey, "00 00");
}

void putDefaultStatus(ExpectedScreen& e) {
    e.put(0, 26, kWhite, "OCTAVE 2");
    e.put(10, 26, kWhite, "STOPPED");
    e.put(60, 26, kWhite, " CHN1   CHN2   CHN3   CHN4   CHN5   CHN6");
    e.put(0, 27, kGreen, "JAM MODE");
    e.put(10, 27, kGreen, " 00:00 ");
    for (int c = 0; c < 6; ++c) e.put(60 + 7 * c, 27, kGreen, "000/00");
}

void putTitle(ExpectedScreen& e, const std::string& adsr = "ADSR:0F00",
              const std::string& hr = "HR:2-fr", const std::string& speed = "Speed:1X") {
    e.put(0, 0, kBlue, spaces(102));
    e.put(0, 0, kBlue, "TESSERA v1.53 Stereo");
    e.put(61, 0, kBlue, adsr);
    e.put(72, 0, kBlue, hr);
    e.put(81, 0, kBlue, speed);
    e.put(91, 0, kBlue, "F12 = HELP");
}

// The screen right after start-up: default song, editor start values, player stopped.
ExpectedScreen defaultScreen() {
    ExpectedScreen e;
    putTitle(e);
    for (int c = 0; c < 6; ++c) {
        e.put(11 * c, 2, kWhite, "CH" + std::to_string(c + 1) + " PATT0" + std::to_string(c));
        putDefaultColumn(e, c);
    }
    e.colour(2, 14, kCursor0, 3);   // pattern cursor on the note of channel 1, row 00
    putDefaultOrderlists(e);
    putDefaultInstrumentWindow(e);
    e.put(66, 23, kWhite, "NAME:     ");
    e.put(66, 24, kGreen, spaces(32));
    putDefaultStatus(e);
    return e;
}

class MainScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        textScreen.ready = 1;
        settings = Settings{};
        removeClearListeners();
        addClearListener(playerClearListener);
        addClearListener(clearEditorForSong);
        resetEditorState();
        clearChannelStates();
        defaultPatternLength = kStartPatternLength;
        clearSong(kClearAll);
        playerState = kPlayerStopped;
        followPlay = 0;
        timeFrames = timeSeconds = timeMinutes = 0;
        cursorPhase = 0;
    }

    void TearDown() override {
        removeClearListeners();
        followPlay = 0;
        textScreen.ready = 0;
    }

    void setPatternLength(int pattern, int length) {
        song.patterns[pattern].rows[length].note = kNoteEndRow;
        recountSong();
    }

    void setOrderlist(int subtune, int channel, std::initializer_list<uint8_t> bytes) {
        std::memset(song.orderlists[subtune][channel].bytes, 0, kOrderlistBytes);
        int i = 0;
        for (uint8_t b : bytes) song.orderlists[subtune][channel].bytes[i++] = b;
        recountSong();
    }
};

TEST_F(MainScreenTest, DefaultSong) {
    drawFullScreen();
    expectScreen(defaultScreen());
}

// Row 00 lies on screen row 14 with patternRow 0; the rows above are blank, and the row
// number 0 is lit whatever the step.
TEST_F(MainScreenTest, DefaultSongHasRowZeroOnScreenRow14) {
    drawFullScreen();
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(cellText(11 * c, 14, 10), "00---00000");
        for (int y = 3; y < 14; ++y) EXPECT_EQ(cellText(11 * c, y, 11), spaces(11)) << y;
    }
}

TEST_F(MainScreenTest, PatternWithEveryKindOfRow) {
    Pattern& p = song.patterns[0];
    p.rows[0] = {0x00, 0x08, 0x00};   // C-0, instrument 1
    p.rows[1] = {37, 0xFF, 0xFF};     // C#3, instrument 1F, command 7, data FF
    p.rows[2] = {93, 0x15, 0x3F};     // A-7, instrument 02, command 5
    p.rows[3] = {kNoteKeyOff, 0x00, 0x00};
    p.rows[4] = {kNoteRest, 0x83, 0x12};   // rest, instrument 10, command 3
    p.rows[5] = {59, 0x0C, 0xA0};     // B-4, instrument 01, command 4
    setPatternLength(0, 7);           // rows 0..6, then the end row
    // The edit row is 10 on the cursor channel 2 (64 rows); channel 1 shows spaces there.
    editorState.patternChannel = 1;
    editorState.patternRow = 10;
    editorState.patternViewTop = -1;

    ExpectedScreen e = defaultScreen();
    for (int c = 0; c < 6; ++c) {
        for (int j = 0; j < 22; ++j) {
            int r = -1 + j;
            int y = 3 + j;
            int rowAttr = r == 10 ? kGreen : kGrey;
            if (r < 0 || (c == 0 && r > 7)) {
                putBlankLine(e, c, y, highlightAttr(r), rowAttr);
                continue;
            }
            putPatternLine(e, c, y, highlightAttr(r), twoDigits(r), rowAttr, "---00000");
        }
    }
    putPatternLine(e, 0, 4, kGreen, "00", kGrey, "C-001000");
    putPatternLine(e, 0, 5, kGrey, "01", kGrey, "C#31F7FF");
    putPatternLine(e, 0, 6, kGrey, "02", kGrey, "A-70253F");
    putPatternLine(e, 0, 7, kGrey, "03", kGrey, "===00000");
    putPatternLine(e, 0, 8, kGreen, "04", kGrey, "---10312");
    putPatternLine(e, 0, 9, kGrey, "05", kGrey, "B-4014A0");
    putPatternLine(e, 0, 10, kGrey, "06", kGrey, "---00000");
    putPatternLine(e, 0, 11, kGrey, "07", kGrey, "PATT.END");
    // The cursor on channel 2's note at row 10 (screen row 14).
    e.colour(11 + 2, 14, kCursor0, 3);
    drawFullScreen();
    expectScreen(e);
}

TEST_F(MainScreenTest, HighlightStepLightsRowNumbersDivisibleByIt) {
    settings.highlightStep = 3;
    drawFullScreen();
    ExpectedScreen e = defaultScreen();
    for (int c = 0; c < 6; ++c) {
        for (int j = 0; j < 22; ++j) {
            int r = -11 + j;
            int attr = r % 3 == 0 ? kGreen : kGrey;
            e.colour(11 * c, 3 + j, attr, 2);
        }
    }
    expectScreen(e);
}

TEST_F(MainScreenTest, MarkFromRow5ToRow2OnChannel3IsWhiteOnBlue) {
    editorState.markChannel = 2;
    editorState.markStart = 5;
    editorState.markEnd = 2;
    drawFullScreen();
    ExpectedScreen e = defaultScreen();
    for (int r = 2; r <= 5; ++r) e.colour(22 + 2, 14 + r, kBlue, 8);
    expectScreen(e);
}

TEST_F(MainScreenTest, MutedChannelIsDarkGreyButItsEditRowStaysGreen) {
    channelStates[1].mute = 1;
    drawFullScreen();
    ExpectedScreen e = defaultScreen();
    for (int j = 0; j < 22; ++j) {
        int r = -11 + j;
        e.colour(11 + 2, 3 + j, r == 0 ? kGreen : kDark, 9);
    }
    // Pattern lines write ten cells, blank lines eleven: the eleventh cell of a row line
    // keeps the cleared attribute.
    for (int r = 0; r <= 10; ++r) e.colour(11 + 10, 14 + r, kGrey, 1);
    expectScreen(e);
}

TEST_F(MainScreenTest, PlayingRowIsLightRedWhileThePatternIsShown) {
    playerState = kPlayerPlaying;
    for (int c = 0; c < 6; ++c) {
        channelStates[c].pattern = uint8_t(c);
        channelStates[c].orderPos = 1;
        channelStates[c].rowPos = uint8_t(3 * 5);
    }
    channelStates[2].pattern = 7;           // another pattern than the one shown: no row lit
    channelStates[4].rowPos = kPatternEnded;   // fetched up to the end: no row lit
    timeSeconds = 7;
    timeMinutes = 1;
    drawFullScreen();

    ExpectedScreen e = defaultScreen();
    for (int c : {0, 1, 3, 5}) e.colour(11 * c + 2, 14 + 5, kRed, 8);
    e.put(10, 26, kWhite, "PLAYING");
    e.put(10, 27, kGreen, " 01:07 ");
    for (int c = 0; c < 6; ++c) e.put(60 + 7 * c, 27, kGreen, c == 4 ? "000/00" : "000/05");
    // The playing orderlist position is entry 0, where the start position lights it green.
    expectScreen(e);
}

TEST_F(MainScreenTest, PlayingOrderlistPositionIsRedOnlyWhilePlaying) {
    setOrderlist(0, 0, {0, 1, 2, 0xFF, 0});
    channelStates[0].orderPos = 2;   // position 1
    drawFullScreen();
    ExpectedScreen stopped = defaultScreen();
    stopped.put(70, 3, kGreen, "00 ");
    stopped.put(73, 3, kGrey, "01 ");
    stopped.put(76, 3, kGrey, "02 ");
    stopped.put(79, 3, kGrey, "RST");
    stopped.put(82, 3, kGrey, "00 ");
    stopped.put(60, 27, kGreen, "001/00");
    expectScreen(stopped);

    playerState = kPlayerPlaying;
    drawFullScreen();
    ExpectedScreen playing = stopped;
    playing.put(10, 26, kWhite, "PLAYING");
    playing.colour(73, 3, kRed, 3);
    expectScreen(playing);

    // A start position on the playing entry shows green instead.
    startPosition[0] = 1;
    drawFullScreen();
    ExpectedScreen started = playing;
    started.colour(70, 3, kGrey, 3);
    started.colour(73, 3, kGreen, 3);
    expectScreen(started);
    startPosition[0] = 0;
}

TEST_F(MainScreenTest, OrderlistWithEveryEntryKindAndStartPositions) {
    // pattern, repeat, transpose up, transpose down, transpose -16, pattern, end, restart D5.
    setOrderlist(0, 0, {0x12, 0xD2, 0xF3, 0xE4, 0xE0, 0x05, 0xFF, 0xD5});
    setOrderlist(0, 1, {0xDF, 0xFE, 0xEF, 0x01, 0xFF, 0x02});
    startPosition[0] = 2;
    startPosition[1] = 3;
    editorState.editMode = OrderlistEdit;
    editorState.orderChannel = 0;
    editorState.orderPosition = 1;
    editorState.orderDigit = 1;
    drawFullScreen();

    ExpectedScreen e = defaultScreen();
    e.colour(2, 14, kGreen, 3);   // no pattern cursor in the orderlist editor
    e.put(66, 2, kWhite, "CHN ORDERLIST (SUBTUNE 00, POS 01)");
    e.put(70, 3, kGrey, "12 ");
    e.put(73, 3, kGrey, "R3 ");
    e.put(76, 3, kGreen, "+3 ");
    e.put(79, 3, kGrey, "-C ");
    e.put(82, 3, kGrey, "-1");    // "-10 ": the last two cells fall on the next entry,
    e.put(85, 3, kGrey, "05 ");   // which is drawn after it
    e.put(84, 3, kGrey, "0");
    e.put(88, 3, kGrey, "RST");
    e.put(91, 3, kGrey, "D5 ");   // the restart position shows as a plain number
    e.put(94, 3, kGrey, "   ");
    e.put(97, 3, kGrey, "   ");
    e.colour(74, 3, kCursor0, 1);   // low digit of entry 1

    e.put(70, 4, kGrey, "R0 ");
    e.put(73, 4, kGrey, "+E ");
    e.put(76, 4, kGrey, "-1 ");
    e.put(79, 4, kGreen, "01 ");
    e.put(82, 4, kGrey, "RST");
    e.put(85, 4, kGrey, "02 ");
    e.put(88, 4, kGrey, "   ");
    e.put(91, 4, kGrey, "   ");
    expectScreen(e);
    startPosition[0] = startPosition[1] = 0;
}

// The orderlist cursor is one cell, 70 + 3k + orderDigit for the k-th shown position, on the
// cursor channel's row, and only while the position is shown and the orderlist editor is on.
TEST_F(MainScreenTest, OrderlistCursorCell) {
    setOrderlist(0, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFF, 0});
    struct Case {
        EditMode mode;
        int position, digit;
        int x;   // -1: no cursor
    };
    const Case cases[] = {
        {OrderlistEdit, 2, 0, 70}, {OrderlistEdit, 3, 1, 74}, {OrderlistEdit, 11, 0, 97},
        {OrderlistEdit, 11, 1, 98}, {OrderlistEdit, 12, 0, -1},   // past the shown ten
        {OrderlistEdit, 1, 1, -1},                                  // before them
        {PatternEdit, 3, 0, -1}, {InstrumentEdit, 3, 0, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " position " << k.position
                                        << " digit " << k.digit);
        editorState.editMode = k.mode;
        editorState.orderChannel = 3;
        editorState.orderViewStart = 2;
        editorState.orderPosition = k.position;
        editorState.orderDigit = k.digit;
        drawFullScreen();
        for (int y = 3; y <= 8; ++y) {
            for (int x = 66; x < kScreenColumns; ++x) {
                bool cursor = y == 6 && x == k.x;
                EXPECT_EQ(textScreen.cells[y * kScreenColumns + x].colour == kCursor0, cursor)
                    << "(" << x << ", " << y << ")";
            }
        }
    }
}

TEST_F(MainScreenTest, TransposeDownAtTheLastShownEntrySpillsPastTheWindow) {
    setOrderlist(0, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0xE0, 0xFF, 0});
    drawFullScreen();
    ExpectedScreen e = defaultScreen();
    e.put(70, 3, kGreen, "01 ");
    for (int k = 1; k < 9; ++k) e.put(70 + 3 * k, 3, kGrey, "01 ");
    e.put(97, 3, kGrey, "-10 ");
    expectScreen(e);
}

TEST_F(MainScreenTest, OrderlistViewStartScrollsAllChannels) {
    setOrderlist(0, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFF, 3});
    editorState.orderViewStart = 5;
    drawFullScreen();
    ExpectedScreen e = defaultScreen();
    for (int c = 0; c < 6; ++c)
        for (int k = 0; k < 10; ++k) e.put(70 + 3 * k, 3 + c, kGrey, "   ");
    const char* entries[] = {"05 ", "06 ", "07 ", "08 ", "09 ", "0A ", "0B ", "RST", "03 ", "   "};
    for (int k = 0; k < 10; ++k) e.put(70 + 3 * k, 5, kGrey, entries[k]);
    expectScreen(e);
}

TEST_F(MainScreenTest, FollowViewShowsThePlayingRowsAndMovesTheCursors) {
    playerState = kPlayerPlaying;
    followPlay = 1;
    setPatternLength(12, 8);
    for (int c = 0; c < 6; ++c) {
        channelStates[c].pattern = uint8_t(10 + c);
        channelStates[c].rowPos = uint8_t(3 * (4 + c));
        channelStates[c].orderPos = 1;
    }
    channelStates[2].mute = 1;
    channelStates[2].rowPos = 3 * 6;           // row 6 of the 8-row pattern 0C
    channelStates[5].rowPos = kPatternEnded;   // t = the pattern's length, 64
    setOrderlist(0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0xFF, 0});
    channelStates[1].orderPos = 13;            // position 12: the view starts at 3
    editorState.editMode = OrderlistEdit;
    editorState.orderChannel = 1;
    editorState.patternChannel = 3;
    editorState.markChannel = 0;               // marks are not shown in the follow view
    editorState.markStart = 0;
    editorState.markEnd = 10;
    drawFullScreen();

    ExpectedScreen e = defaultScreen();
    const int rows[6] = {4, 5, 6, 7, 8, 64};
    for (int c = 0; c < 6; ++c) {
        int pattern = 10 + c;
        char header[16];
        std::snprintf(header, sizeof header, "CH%d PATT%02X", c + 1, pattern);
        e.put(11 * c, 2, kWhite, header);
        int length = c == 2 ? 8 : 64;
        for (int j = 0; j < 22; ++j) {
            int r = rows[c] - 11 + j;
            int y = 3 + j;
            int rowAttr = j == 11 ? kRed : c == 2 ? kDark : kGrey;
            if (r < 0 || r > length)
                putBlankLine(e, c, y, highlightAttr(r), rowAttr);
            else if (r == length)
                putPatternLine(e, c, y, highlightAttr(r), twoDigits(r), rowAttr, "PATT.END");
            else
                putPatternLine(e, c, y, highlightAttr(r), twoDigits(r), rowAttr, "---00000");
            if (r >= 0 && r <= length) e.at(11 * c + 10, y) = {' ', uint16_t(kGrey)};
        }
    }
    // Orderlists: channel 2 shows positions 3..12 with 12 playing; the others start at 0
    // with their entry 0 both playing and start position (green wins).
    e.put(66, 2, kWhite, "CHN ORDERLIST (SUBTUNE 00, POS 0C)");
    for (int k = 0; k < 10; ++k) {
        char entry[8];
        std::snprintf(entry, sizeof entry, "%02X ", 3 + k);
        e.put(70 + 3 * k, 4, k == 9 ? kRed : kGrey, entry);
    }
    e.put(60, 27, kGreen, "000/04");
    e.put(67, 27, kGreen, "012/05");
    e.put(74, 27, kGreen, "000/06");
    e.put(81, 27, kGreen, "000/07");
    e.put(88, 27, kGreen, "000/08");
    e.put(95, 27, kGreen, "000/00");
    e.put(10, 26, kWhite, "PLAYING");
    expectScreen(e);

    // Editing resumes where the music is.
    for (int c = 0; c < 6; ++c) EXPECT_EQ(editorState.channelPattern[c], 10 + c);
    EXPECT_EQ(editorState.patternRow, 7);
    EXPECT_EQ(editorState.patternViewTop, 7 - 11);
    EXPECT_EQ(editorState.orderViewStart, 3);
    EXPECT_EQ(editorState.orderPosition, 12);
}

TEST_F(MainScreenTest, FollowViewKeepsTheOrderPositionBeyondTheOrderlist) {
    followPlay = 1;
    editorState.orderPosition = 0;
    channelStates[0].orderPos = 2;   // position 1: the one-entry orderlist's length
    drawFullScreen();
    EXPECT_EQ(editorState.orderPosition, 1);
    EXPECT_EQ(editorState.orderViewStart, 0);
    channelStates[0].orderPos = 5;   // position 4, beyond it: the cursor stays
    drawFullScreen();
    EXPECT_EQ(editorState.orderPosition, 1);
}

// The follow view in the pattern editor: the playing row on line 11 of every column is
// light red, the edit row is not lit, and neither the cursor nor the mark is drawn.
TEST_F(MainScreenTest, FollowViewDrawsNoPatternCursorMarkOrEditRow) {
    playerState = kPlayerPlaying;
    followPlay = 1;
    for (int c = 0; c < 6; ++c) {
        channelStates[c].pattern = uint8_t(c);
        channelStates[c].rowPos = 3 * 2;   // next row to fetch: 2
        channelStates[c].orderPos = 1;
    }
    editorState.editMode = PatternEdit;
    editorState.patternChannel = 0;
    editorState.patternColumn = 0;
    editorState.markChannel = 0;
    editorState.markStart = 0;
    editorState.markEnd = 5;
    drawFullScreen();

    ExpectedScreen e;
    putTitle(e);
    for (int c = 0; c < 6; ++c) {
        e.put(11 * c, 2, kWhite, "CH" + std::to_string(c + 1) + " PATT0" + std::to_string(c));
        for (int j = 0; j < 22; ++j) {
            int r = -9 + j;   // top = 2 - 11
            int y = 3 + j;
            int rowAttr = j == 11 ? kRed : kGrey;
            if (r < 0)
                putBlankLine(e, c, y, highlightAttr(r), rowAttr);
            else
                putPatternLine(e, c, y, highlightAttr(r), twoDigits(r), rowAttr, "---00000");
        }
    }
    putDefaultOrderlists(e);
    putDefaultInstrumentWindow(e);
    e.put(66, 23, kWhite, "NAME:     ");
    e.put(66, 24, kGreen, spaces(32));
    putDefaultStatus(e);
    e.put(10, 26, kWhite, "PLAYING");
    for (int c = 0; c < 6; ++c) e.put(60 + 7 * c, 27, kGreen, "000/02");
    expectScreen(e);
    EXPECT_EQ(editorState.patternRow, 2);
    EXPECT_EQ(editorState.patternViewTop, -9);
}

// The orderlist window of the follow view starts at 0 up to a playing position of 9 and
// then keeps the playing entry in its last place; the orderlist cursor follows it.
TEST_F(MainScreenTest, FollowViewOrderlistStartKeepsThePlayingEntryShown) {
    std::memset(song.orderlists[0][0].bytes, 0, kOrderlistBytes);
    for (int q = 0; q < 254; ++q) song.orderlists[0][0].bytes[q] = uint8_t(q % 0xD0);
    recountSong();
    ASSERT_EQ(song.orderlistLength[0][0], 254);
    struct Case {
        int position, start;
    };
    const Case cases[] = {{0, 0}, {9, 0}, {10, 1}, {11, 2}, {253, 244}};
    playerState = kPlayerPlaying;
    followPlay = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.position);
        channelStates[0].orderPos = uint8_t(k.position + 1);
        drawFullScreen();
        EXPECT_EQ(editorState.orderViewStart, k.start);
        EXPECT_EQ(editorState.orderPosition, k.position);
        char heading[40];
        std::snprintf(heading, sizeof heading, "CHN ORDERLIST (SUBTUNE 00, POS %02X)", k.position);
        EXPECT_EQ(cellText(66, 2, 34), heading);
        for (int i = 0; i < 10; ++i) {
            int q = k.start + i;
            char entry[8];
            std::snprintf(entry, sizeof entry, "%02X ", q % 0xD0);
            EXPECT_EQ(cellText(70 + 3 * i, 3, 3), entry) << i;
            int want = q == 0 ? kGreen : q == k.position ? kRed : kGrey;   // start position 0 wins
            EXPECT_EQ(textScreen.cells[3 * kScreenColumns + 70 + 3 * i].colour, want) << i;
        }
    }
}

// Damaged rows still draw: a note byte without a name shows "???", and a pattern without an
// end row (81 rows) shows row 80 and its end row 81 without reading past the table.
TEST_F(MainScreenTest, NotesWithoutANameAndAPatternWithoutEndRow) {
    Pattern& p = song.patterns[0];
    for (PatternRow& row : p.rows) row = {kNoteRest, 0x00, 0x00};
    p.rows[70] = {0x60, 0x09, 0x01};   // 96: first byte past the table
    p.rows[80] = {0xFE, 0xF8, 0xEE};
    recountSong();
    ASSERT_EQ(song.patternLength[0], 81);
    editorState.patternRow = 71;
    editorState.patternViewTop = 60;
    drawFullScreen();
    EXPECT_EQ(cellText(0, 3 + 10, 10), "70???01101");
    EXPECT_EQ(cellText(0, 3 + 20, 10), "80???1F0EE");
    EXPECT_EQ(cellText(0, 3 + 21, 10), "81PATT.END");
    EXPECT_EQ(cellText(11, 3 + 21, 11), spaces(11));   // the 64-row pattern of channel 2
    EXPECT_EQ(cellText(11, 3 + 4, 10), "64PATT.END");
}

struct InstrumentCursorCase {
    int row, column;
    int litX, litY, litWidth;   // the lit parameter line; litY -1 for none
    int cursorX, cursorY;       // cursorX -1 for no cursor
};

class InstrumentCursorTest : public MainScreenTest,
                             public ::testing::WithParamInterface<InstrumentCursorCase> {};

// Every cursor place of the instrument and filter window; the wavetable cursor stands on
// the pair of wavePosition (3 here, shown from pair 2 on: screen row 12).
TEST_P(InstrumentCursorTest, LitLineAndCursorCell) {
    const InstrumentCursorCase& k = GetParam();
    editorState.editMode = InstrumentEdit;
    editorState.instrumentRow = k.row;
    editorState.instrumentColumn = k.column;
    editorState.wavePosition = 3;
    editorState.waveViewTop = 2;
    std::strcpy(song.instruments[1].name, "Bass");
    drawFullScreen();

    ExpectedScreen e = defaultScreen();
    e.colour(2, 14, kGreen, 3);
    e.put(66, 10, kWhite, "INSTRUMENT NUM. 01  Bass" + spaces(12));
    e.put(86, 12, kWhite, "A       O 04");
    e.put(88, 11, kGrey, "00 00");   // pairs 3..9
    for (int y = 12; y <= 17; ++y) e.put(88, y, kGrey, "00 00");
    e.colour(88, 12, kGreen, 5);
    const int parameterRows[] = {11, 12, 13, 14, 15, 16, 17};
    for (int y : parameterRows) e.colour(66, y, kGrey, 18);
    if (k.litY >= 0) e.colour(k.litX, k.litY, kGreen, k.litWidth);
    if (k.cursorX >= 0) e.colour(k.cursorX, k.cursorY, kCursor0, 1);
    expectScreen(e);
}

INSTANTIATE_TEST_SUITE_P(
    EveryPlace, InstrumentCursorTest,
    ::testing::Values(
        InstrumentCursorCase{0, 0, 66, 11, 18, 82, 11}, InstrumentCursorCase{0, 1, 66, 11, 18, 83, 11},
        InstrumentCursorCase{1, 0, 66, 12, 18, 82, 12}, InstrumentCursorCase{2, 1, 66, 13, 18, 83, 13},
        InstrumentCursorCase{3, 0, 66, 14, 18, 82, 14}, InstrumentCursorCase{4, 1, 66, 15, 18, 83, 15},
        InstrumentCursorCase{5, 0, 66, 16, 18, 82, 16}, InstrumentCursorCase{6, 1, 66, 17, 18, 83, 17},
        // Wavetable digits: waveform at 88 and 89, note at 91 and 92, on the cursor pair.
        InstrumentCursorCase{0, 2, 66, 11, 18, 88, 12}, InstrumentCursorCase{0, 3, 66, 11, 18, 89, 12},
        InstrumentCursorCase{3, 4, 66, 14, 18, 91, 12}, InstrumentCursorCase{6, 5, 66, 17, 18, 92, 12},
        // The name: nothing lit, the cursor behind "Bass".
        InstrumentCursorCase{7, 0, 0, -1, 0, 90, 10},
        // Filter bytes: control and type/time at 82/83, freq/speed and next step at 95/96.
        InstrumentCursorCase{8, 0, 66, 20, 18, 82, 20}, InstrumentCursorCase{8, 1, 66, 20, 18, 83, 20},
        InstrumentCursorCase{9, 0, 66, 21, 18, 82, 21}, InstrumentCursorCase{9, 1, 66, 21, 18, 83, 21},
        InstrumentCursorCase{10, 0, 86, 20, 11, 95, 20}, InstrumentCursorCase{10, 1, 86, 20, 11, 96, 20},
        InstrumentCursorCase{11, 0, 86, 21, 11, 95, 21}, InstrumentCursorCase{11, 1, 86, 21, 11, 96, 21},
        // A filter row with the column left in the wavetable shows no cursor.
        InstrumentCursorCase{8, 3, 66, 20, 18, -1, -1}));

TEST_F(MainScreenTest, InstrumentValuesHardRestartOffAndFilterStep) {
    Instrument& ins = song.instruments[5];
    ins.attackDecay = 0x1A;
    ins.sustainRelease = 0xF9;
    ins.pulse = 0x13;
    ins.pulseSpeed = 0x40;
    ins.pulseLimitLow = 0x20;
    ins.pulseLimitHigh = 0xE0;
    ins.filterStep = 0x3F;
    std::memcpy(ins.name, "Lead sixteen chr", 16);   // 16 characters, no terminator
    song.filterTable.steps[9] = {0x71, 0x1F, 0x30, 0x0A};
    editorState.instrument = 5;
    editorState.filterNumber = 9;
    editorState.instrumentRow = 10;
    drawFullScreen();

    ExpectedScreen e = defaultScreen();
    e.put(66, 10, kWhite, "INSTRUMENT NUM. 05  Lead sixteen chr");
    e.put(66, 11, kGrey, "Attack/Decay    1A");
    e.put(66, 12, kGrey, "Sustain/Release F9");
    e.put(66, 13, kGrey, "Pulse Width     12");   // bit 0 is the hard restart flag
    e.put(66, 14, kGrey, "Pulse Speed     40");
    e.put(66, 15, kGrey, "Pulse Limit Min 20");
    e.put(66, 16, kGrey, "Pulse Limit Max E0");
    e.put(66, 17, kGrey, "Filter To Use   3F");
    e.put(96, 17, kGrey, "OFF");
    e.put(66, 19, kWhite, "FILTER NUM.     09");
    e.put(66, 20, kGrey, "Filt. Control   71");
    e.put(66, 21, kGrey, "Filt. Type/Time 1F");
    e.put(86, 20, kGreen, "Freq/Spd 30");
    e.put(86, 21, kGrey, "NextStep 0A");
    expectScreen(e);
}

TEST_F(MainScreenTest, WavetableViewNearTheEndShowsBlanksPastPair127) {
    Wavetable& w = song.wavetables[1];
    w.pairs[122] = {0x41, 0x8C};
    w.pairs[124] = {0x21, 0x03};
    editorState.waveViewTop = 122;
    editorState.wavePosition = 124;
    drawFullScreen();

    ExpectedScreen e = defaultScreen();
    e.put(86, 12, kWhite, "A       O 7D");
    e.put(88, 11, kGrey, "41 8C");
    e.put(88, 12, kGrey, "00 00");
    e.put(88, 13, kGreen, "21 03");
    e.put(88, 14, kGrey, "00 00");
    e.put(88, 15, kGrey, "FF 00");   // pair 127, the cleared end mark
    e.put(88, 16, kGrey, "     ");
    e.put(88, 17, kGrey, "     ");
    expectScreen(e);
}

struct SongNameCase {
    int row;
    const char* label;
};

TEST_F(MainScreenTest, SongNameFieldShowsOnlyTheSelectedText) {
    std::strcpy(song.name, "Tune");
    std::strcpy(song.author, "Someone");
    std::strcpy(song.copyright, "2024 Nobody at all, really yes!");   // 31 characters
    const SongNameCase cases[] = {{0, "NAME:     "}, {1, "AUTHOR:   "}, {2, "COPYRIGHT:"}};
    const char* texts[] = {song.name, song.author, song.copyright};
    for (const SongNameCase& k : cases) {
        editorState.songNameRow = k.row;
        editorState.editMode = SongNameEdit;
        drawFullScreen();
        ExpectedScreen e = defaultScreen();
        e.colour(2, 14, kGreen, 3);
        e.put(66, 23, kWhite, k.label);
        std::string text = texts[k.row];
        e.put(66, 24, kGreen, text + spaces(32 - int(text.size())));
        e.colour(66 + int(text.size()), 24, kCursor0, 1);
        SCOPED_TRACE(k.label);
        expectScreen(e);
    }
}

struct SeparatorCase {
    int ntsc, speed, frames;
    char separator;
};

TEST_F(MainScreenTest, PlayTimeSeparatorBlinksEachHalfSecond) {
    const SeparatorCase cases[] = {
        {0, 1, 0, ':'},  {0, 1, 24, ':'}, {0, 1, 25, ' '}, {0, 1, 49, ' '},
        {1, 1, 29, ':'}, {1, 1, 30, ' '}, {0, 2, 49, ':'}, {0, 2, 50, ' '},
        {1, 4, 119, ':'}, {1, 4, 120, ' '},
    };
    for (const SeparatorCase& k : cases) {
        settings.ntscTiming = k.ntsc;
        settings.speedMultiplier = k.speed;
        timeFrames = k.frames;
        timeMinutes = 12;
        timeSeconds = 34;
        drawFullScreen();
        ExpectedScreen e = defaultScreen();
        putTitle(e, "ADSR:0F00", "HR:2-fr", "Speed:" + std::to_string(k.speed) + "X");
        e.put(10, 27, kGreen, std::string(" 12") + k.separator + "34 ");
        SCOPED_TRACE(testing::Message() << "ntsc " << k.ntsc << " speed " << k.speed
                                        << " frames " << k.frames);
        expectScreen(e);
    }
}

TEST_F(MainScreenTest, StatusRowsShowOctaveModeAndAutoAdvance) {
    const int attrs[] = {kGreen, kYellow, kRed};
    for (int advance = 0; advance < 3; ++advance) {
        editorState.autoAdvance = advance;
        editorState.recordMode = advance != 1;
        editorState.octave = 7;
        drawFullScreen();
        ExpectedScreen e = defaultScreen();
        e.put(0, 26, kWhite, "OCTAVE 7");
        e.put(0, 27, attrs[advance], advance != 1 ? "EDITMODE" : "JAM MODE");
        SCOPED_TRACE(advance);
        expectScreen(e);
    }
}

TEST_F(MainScreenTest, TitleBarShowsTheHardRestartSettings) {
    settings.hardRestartAdsr = 0xABCD;
    settings.hardRestartFrames = 1;
    settings.speedMultiplier = 32;
    drawFullScreen();
    ExpectedScreen e = defaultScreen();
    putTitle(e, "ADSR:ABCD", "HR:1-fr", "Speed:32X");
    expectScreen(e);
}

TEST_F(MainScreenTest, CursorColourCyclesBlueGreenGreyGreen) {
    const int attrs[] = {0x1F, 0x2F, 0x7F, 0x2F};
    for (int phase = 0; phase < 4; ++phase) {
        cursorPhase = phase;
        editorState.patternColumn = 4;   // first data digit: one cell at 11c + 8
        drawFullScreen();
        ExpectedScreen e = defaultScreen();
        e.colour(2, 14, kGreen, 3);
        e.colour(8, 14, attrs[phase], 1);
        SCOPED_TRACE(phase);
        expectScreen(e);
    }
    cursorPhase = 3;
    stepCursorPhase();
    EXPECT_EQ(cursorPhase, 0);
}

// Each pattern column cursor place: column 0 covers the note, the others one digit.
TEST_F(MainScreenTest, PatternCursorPlaces) {
    const int cells[6] = {-1, 11 * 4 + 5, 11 * 4 + 6, 11 * 4 + 7, 11 * 4 + 8, 11 * 4 + 9};
    for (int column = 0; column < 6; ++column) {
        editorState.patternChannel = 4;
        editorState.patternColumn = column;
        drawFullScreen();
        ExpectedScreen e = defaultScreen();
        e.colour(2, 14, kGreen, 3);
        if (column == 0)
            e.colour(11 * 4 + 2, 14, kCursor0, 3);
        else
            e.colour(cells[column], 14, kCursor0, 1);
        SCOPED_TRACE(column);
        expectScreen(e);
    }
}

// drawMainScreen leaves the title bar and the cells it does not own alone.
TEST_F(MainScreenTest, MainScreenRedrawKeepsCellsItDoesNotOwn) {
    drawFullScreen();
    printText(20, 27, 15, "Really Quit (y/n)?");
    printText(0, 0, 3, "X");
    drawMainScreen();
    ExpectedScreen e = defaultScreen();
    e.put(20, 27, kWhite, "Really Quit (y/n)?");
    e.put(0, 0, 3, "X");
    expectScreen(e);
}

}  // namespace
