// SPDX-License-Identifier: GPL-2.0-or-later
// Undo and redo through the dispatcher: steps recorded around keys, the clear dialog with
// typed answers, loads of real files, the limits of the history, and what undo leaves alone.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "editor/file_selector.h"
#include "editor/help_screen.h"
#include "song/byte_stream.h"
#include "song/file_io.h"
#include "support/temp_folder.h"
#include "undo_test_support.h"

namespace {

using namespace undo_test;

// A key that changes the song the way an editor would, with the dispatcher's bracket.
template <typename Change>
void edit(Change change) {
    beginUndoStep();
    change();
    endUndoStep();
}

// A song in which every table holds something, and cursors away from their start.
void fillSong() {
    std::strcpy(song.name, "Tune");
    std::strcpy(song.author, "Someone");
    song.orderlists[0][0].bytes[0] = 0x20;
    song.orderlists[0][0].bytes[1] = 0xF3;
    song.orderlists[0][0].bytes[2] = 0x07;
    song.orderlists[0][0].bytes[3] = kOrderEndMark;
    song.orderlists[2][4].bytes[0] = 0x11;
    song.orderlists[2][4].bytes[1] = kOrderEndMark;
    for (int r = 0; r < 16; ++r) song.patterns[0].rows[r] = {uint8_t(24 + r), 0x08, 0x00};
    song.patterns[0x20].rows[5] = {40, 0x15, 0x03};
    clearPattern(song.patterns[7], 32);
    song.instruments[4] = {0x09, 0xA9, 0x40, 0x20, 0x20, 0xC0, 0x03, 0, "Lead"};
    song.wavetables[4].pairs[0] = {0x41, 0x00};
    song.wavetables[4].pairs[1] = {0xFF, 0x00};
    song.filterTable.steps[3] = {0x11, 0x22, 0x33, 0x04};
    recountSong();
    EditorState& e = editorState;
    e.patternChannel = 2;
    e.patternRow = 9;
    e.patternViewTop = 9 - kPatternEditLine;
    e.channelPattern[2] = 0x20;
    e.markChannel = 2;
    e.markStart = 3;
    e.markEnd = 6;
    e.subtune = 2;
    e.orderChannel = 4;
    e.orderPosition = 1;
    e.instrument = 4;
    e.instrumentRow = 3;
    e.filterNumber = 3;
    e.songNameRow = 1;
}

TEST_F(UndoTest, CtrlZAndCtrlYWithNothingRecordedChangeNothing) {
    fillSong();
    const Moment start = now();
    undo();
    expectSame(start, "undo");
    redo();
    expectSame(start, "redo");
    EXPECT_EQ(undoStepsAvailable(), 0);
    EXPECT_EQ(redoStepsAvailable(), 0);
}

TEST_F(UndoTest, KeysThatChangeNoSongByteAreNoSteps) {
    struct Case {
        const char* name;
        int code, character, shift;
    };
    const Case cases[] = {
        {"F6", kKeyF6, 0, 0},           {"Tab", kKeyTab, '\t', 0},     {"Shift+Tab", kKeyTab, '\t', 1},
        {"keypad *", kKeyKeypadMultiply, '*', 0}, {"+", kKeyKeypadPlus, '+', 0},
        {"F1", kKeyF1, 0, 0},           {"Shift+F4", kKeyF4, 0, 1},    {"F4", kKeyF4, 0, 0},
        {"Shift+Z", kKeyUndo, 'Z', 1},  {"Shift+Y", kKeyRedo, 'Y', 1}, {"F12 without help", kKeyF12, 0, 0},
    };
    fillSong();
    for (const Case& c : cases) {
        key(c.code, c.character, c.shift);
        EXPECT_EQ(undoStepsAvailable(), 0) << c.name;
    }
}

TEST_F(UndoTest, OneStepTakesBackEveryTableItChangedAndRedoPutsItBack) {
    fillSong();
    const Moment before = now();
    edit([] {
        song.name[0] = 'D';                              // the first byte of the tables
        song.patterns[0].rows[3] = {60, 0x18, 0x40};
        song.patterns[0].rows[16].note = kNoteEndRow;   // a shorter pattern
        song.orderlists[0][0].bytes[1] = 0x30;          // a higher pattern
        song.orderlists[5][1].bytes[0] = 0x05;          // a new entry before the end mark
        song.orderlists[5][1].bytes[1] = kOrderEndMark;
        song.instruments[4].name[0] = 'l';
        song.wavetables[31].pairs[126] = {0x12, 0x34};
        song.filterTable.steps[63].next = 9;             // and the last
        std::strcpy(song.copyright, "2026");
        recountSong();
        editorState.editMode = OrderlistEdit;
        editorState.orderPosition = 2;
        editorState.patternRow = 3;
    });
    const Moment after = now();
    ASSERT_EQ(undoStepsAvailable(), 1);
    undo();
    expectSame(before, "undo");
    EXPECT_EQ(redoStepsAvailable(), 1);
    redo();
    expectSame(after, "redo");
    undo();
    expectSame(before, "undo again");
}

TEST_F(UndoTest, StepsComeBackInOrder) {
    std::vector<Moment> moments = {now()};
    for (int i = 0; i < 6; ++i) {
        edit([i] {
            song.patterns[i % 3].rows[i].note = uint8_t(12 + i);
            editorState.patternRow = i + 1;
            editorState.patternChannel = i % 3;
        });
        moments.push_back(now());
    }
    for (int i = 5; i >= 0; --i) {
        undo();
        expectSame(moments[i], ("undo to " + std::to_string(i)).c_str());
    }
    undo();   // nothing left
    expectSame(moments[0], "one undo too many");
    for (int i = 1; i <= 6; ++i) {
        redo();
        expectSame(moments[i], ("redo to " + std::to_string(i)).c_str());
    }
    redo();
    expectSame(moments[6], "one redo too many");
}

// Bytes changed anywhere in the tables, alone, in runs and at every distance from each other.
TEST_F(UndoTest, ScatteredChangesComeBackExactly) {
    constexpr size_t kTableBytes = offsetof(Song, orderlistLength);
    std::mt19937 random(17);
    std::vector<SongPicture> songs = {pictureOfSong()};
    for (int step = 0; step < 60; ++step) {
        edit([&] {
            auto* bytes = reinterpret_cast<uint8_t*>(&song);
            size_t at = random() % 40;
            for (int change = 0; change < 30 && at < kTableBytes; ++change) {
                const size_t run = 1 + random() % 12;
                for (size_t i = at; i < at + run && i < kTableBytes; ++i) bytes[i] = uint8_t(bytes[i] + 1 + random() % 255);
                at += run + random() % (step < 30 ? 20 : 4000);
            }
            recountSong();
        });
        songs.push_back(pictureOfSong());
    }
    for (int i = 59; i >= 0; --i) {
        undo();
        ASSERT_EQ(songDifference(songs[size_t(i)], pictureOfSong()), "") << "undo to " << i;
    }
    for (int i = 1; i <= 60; ++i) {
        redo();
        ASSERT_EQ(songDifference(songs[size_t(i)], pictureOfSong()), "") << "redo to " << i;
    }
}

TEST_F(UndoTest, ANewChangeAfterUndoDropsTheRedoSteps) {
    edit([] { song.patterns[0].rows[0].note = 1; });
    edit([] { song.patterns[0].rows[1].note = 2; });
    edit([] { song.patterns[0].rows[2].note = 3; });
    undo();
    undo();
    EXPECT_EQ(redoStepsAvailable(), 2);
    edit([] { song.patterns[1].rows[0].note = 9; });
    const Moment changed = now();
    EXPECT_EQ(redoStepsAvailable(), 0);
    redo();
    expectSame(changed, "redo after the new change does nothing");
    EXPECT_EQ(song.patterns[0].rows[1].note, kNoteRest);
    undo();
    undo();
    EXPECT_EQ(song.patterns[0].rows[0].note, kNoteRest);
    EXPECT_EQ(song.patterns[1].rows[0].note, kNoteRest);
    EXPECT_EQ(undoStepsAvailable(), 0);
}

// Past kUndoSteps the oldest steps go; the newest kUndoSteps still undo one by one.
TEST_F(UndoTest, TheStepLimitDropsTheOldestStep) {
    constexpr int kExtra = 5;
    for (int i = 0; i < kUndoSteps + kExtra; ++i)
        edit([i] { song.patterns[i % kPatterns].rows[(i / kPatterns) % kMaxPatternLength].note = uint8_t(i % 90); });
    EXPECT_EQ(undoStepsAvailable(), kUndoSteps);
    const SongPicture full = pictureOfSong();
    while (undoStepsAvailable() > 0) undo();
    // What is left is the song after the dropped steps: only they still show.
    for (int i = 0; i < kUndoSteps + kExtra; ++i) {
        const uint8_t note = song.patterns[i % kPatterns].rows[(i / kPatterns) % kMaxPatternLength].note;
        EXPECT_EQ(note, i < kExtra ? uint8_t(i % 90) : kNoteRest) << "step " << i;
    }
    while (redoStepsAvailable() > 0) redo();
    EXPECT_EQ(songDifference(full, pictureOfSong()), "");
}

// Steps of 50 kB each fill the byte pool long before the step limit: the oldest go, the pool
// wraps, and every kept step still undoes to the right song.
TEST_F(UndoTest, TheBytePoolDropsTheOldestStepsAndWraps) {
    constexpr int kSteps = 400;
    std::vector<SongPicture> songs = {pictureOfSong()};
    for (int i = 0; i < kSteps; ++i) {
        edit([i] {
            for (Pattern& pattern : song.patterns)
                for (int r = 0; r < kMaxPatternLength; ++r) pattern.rows[r] = {uint8_t(i), uint8_t(r), uint8_t(i >> 8)};
            recountSong();
        });
        songs.push_back(pictureOfSong());
        ASSERT_LE(undoPoolBytesUsed(), kUndoPoolBytes);
    }
    const int kept = undoStepsAvailable();
    EXPECT_GT(kept, 100);
    EXPECT_LT(kept, kSteps);
    EXPECT_GT(undoPoolBytesUsed(), kUndoPoolBytes * 3 / 4);
    for (int i = kSteps - 1; i >= kSteps - kept; --i) {
        undo();
        ASSERT_EQ(songDifference(songs[i], pictureOfSong()), "") << "undo to step " << i;
    }
    undo();
    EXPECT_EQ(songDifference(songs[kSteps - kept], pictureOfSong()), "") << "nothing older is kept";
}

// A fingerprint of the song's tables (without the field that means nothing in memory) and,
// when asked, of the derived lengths, for histories too long to keep whole songs of. The
// highest used pattern is left out: the editors only ever raise it, and an undo counts it
// afresh.
size_t songFingerprint(bool withLengths = true) {
    static Song copy;
    copy = song;
    for (Instrument& instrument : copy.instruments) instrument.wavetableLength = 0;
    const size_t bytes = withLengths ? offsetof(Song, highestUsedPattern) : offsetof(Song, orderlistLength);
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(&copy), bytes));
}

// Steps of every size, from one byte to the whole song, mixed with undos, redos and new
// changes after undos: the pool wraps with redo steps dropped at any place in it, and the
// song after every undo and redo is the one of that place in the history.
TEST_F(UndoTest, MixedStepSizesAndNewChangesAfterUndosKeepEveryKeptStep) {
    constexpr size_t kTableBytes = offsetof(Song, orderlistLength);
    std::mt19937 random(5);
    std::vector<size_t> songs = {songFingerprint()};   // songs[position] is the current one
    size_t position = 0;
    int wholeSongSteps = 0;
    for (int op = 0; op < 5000; ++op) {
        SCOPED_TRACE(op);
        const unsigned choice = random() % 100;
        if (choice < 60) {
            const unsigned kind = random() % 100;
            const size_t bytes = kind < 60 ? 1 + random() % 20 : kind < 90 ? 1000 + random() % 5000 : kTableBytes;
            wholeSongSteps += bytes == kTableBytes;
            const size_t at = bytes == kTableBytes ? 0 : random() % (kTableBytes - bytes);
            edit([&] {
                auto* data = reinterpret_cast<uint8_t*>(&song);
                const unsigned add = 1 + random() % 254;
                for (size_t i = at; i < at + bytes; ++i) data[i] = uint8_t(data[i] + add + i % 3);
                recountSong();
            });
            songs.resize(position + 1);
            songs.push_back(songFingerprint());
            ++position;
        } else if (choice < 80) {
            if (undoStepsAvailable() > 0) --position;
            undo();
        } else {
            if (redoStepsAvailable() > 0) ++position;
            redo();
        }
        ASSERT_EQ(songFingerprint(), songs[position]);
        ASSERT_EQ(size_t(redoStepsAvailable()), songs.size() - 1 - position);
        ASSERT_LE(size_t(undoStepsAvailable()), position);
        ASSERT_LE(undoPoolBytesUsed(), kUndoPoolBytes);
    }
    // Enough whole-song steps to fill the pool several times over.
    ASSERT_GT(size_t(wholeSongSteps) * kTableBytes, 3 * kUndoPoolBytes);
    while (undoStepsAvailable() > 0) {
        undo();
        --position;
        ASSERT_EQ(songFingerprint(), songs[position]) << "back to " << position;
    }
    while (redoStepsAvailable() > 0) {
        redo();
        ++position;
        ASSERT_EQ(songFingerprint(), songs[position]) << "forward to " << position;
    }
    EXPECT_EQ(position, songs.size() - 1);
}

// The clipboards, octave, auto-advance and jam/edit mode are the musician's tools; a copy
// made after a step survives its undo.
TEST_F(UndoTest, UndoLeavesTheToolsAlone) {
    edit([] {
        song.patterns[0].rows[0].note = 30;
        editorState.patternRow = 1;
    });
    EditorState& e = editorState;
    e.octave = 6;
    e.autoAdvance = 2;
    e.recordMode = true;
    e.patternClipboard[0] = {30, 0, 0};
    e.patternClipboardLength = 1;
    e.orderlistClipboard.bytes[0] = 0x42;
    e.instrumentClipboard.instrument.attackDecay = 0x77;
    e.filterClipboard = {1, 2, 3, 4};
    e.effectClipboard = {3, 0x40};
    const std::string tools = toolsText(e);
    undo();
    EXPECT_EQ(song.patterns[0].rows[0].note, kNoteRest);
    EXPECT_EQ(e.patternRow, 0);
    EXPECT_EQ(toolsText(e), tools);
    redo();
    EXPECT_EQ(e.patternRow, 1);
    EXPECT_EQ(toolsText(e), tools);
}

// The undo keys come before the editor of every mode.
TEST_F(UndoTest, CtrlZAndCtrlYWorkInEveryMode) {
    for (int mode = 0; mode < kEditModes; ++mode) {
        SCOPED_TRACE(mode);
        editorState.editMode = EditMode(mode);
        const Moment before = now();
        edit([] { song.patterns[3].rows[2].note = 50; });
        const Moment after = now();
        undo();
        expectSame(before, "Ctrl+Z");
        redo();
        expectSame(after, "Ctrl+Y");
        key(kKeyUndo, 0, 1, 1);   // Shift and Ctrl together still undo
        expectSame(before, "Shift+Ctrl+Z");
        clearUndoHistory();
    }
}

// Undo and redo do not stop a playing song; it plays on from where it was.
TEST_F(UndoTest, APlayingSongKeepsPlaying) {
    for (int c = 0; c < kChannels; ++c)
        for (int r = 0; r < 64; r += 4) song.patterns[c].rows[r] = {uint8_t(36 + c), 0x08, 0x00};
    song.instruments[1] = {0x09, 0xA9, 0x40, 0x20, 0x20, 0xC0, 0x00, 0, "Beep"};
    song.wavetables[1].pairs[0] = {0x41, 0x00};
    key(kKeyF1);
    for (int frame = 0; frame < 30; ++frame) playFrame();
    ASSERT_EQ(playerState.load(), kPlayerPlaying);
    edit([] { song.patterns[0].rows[40].note = 60; });
    for (int frame = 0; frame < 10; ++frame) playFrame();
    const int rowBefore = channelStates[0].rowPos;
    undo();
    EXPECT_EQ(playerState.load(), kPlayerPlaying);
    playFrame();
    EXPECT_EQ(playerState.load(), kPlayerPlaying);
    EXPECT_GE(channelStates[0].rowPos, rowBefore);   // on from where it was, not from the start
    redo();
    for (int frame = 0; frame < 10; ++frame) playFrame();
    EXPECT_EQ(playerState.load(), kPlayerPlaying);
    EXPECT_EQ(song.patterns[0].rows[40].note, 60);
}

TEST_F(UndoTest, CloseRequestedWithCtrlZStillQuits) {
    edit([] { song.patterns[0].rows[0].note = 30; });
    closeRequested = 1;
    undo();
    EXPECT_EQ(quitRequested, 1);
    EXPECT_EQ(song.patterns[0].rows[0].note, kNoteRest);
}

// The line under the key bindings, scrolled onto the bottom row, in the key lists' colour.
TEST_F(UndoTest, TheHelpScreenNamesTheUndoKeys) {
    drawHelp(3);
    std::string line = "CTRL+Z Undo last change to the song     CTRL+Y Redo the change undone last";
    line.resize(80, ' ');
    EXPECT_EQ(cellText(0, 27, 80), line);
    EXPECT_EQ(textScreen.cells[27 * kScreenColumns].colour, 7);
    EXPECT_EQ(cellText(40, 26, 33), "Use cursor UP/DOWN to change rows");
    // The reference sections keep their rows.
    drawHelp(4);
    EXPECT_EQ(cellText(0, 27, 16), "PATTERN COMMANDS");
    EXPECT_EQ(helpBottomOffset(), 136);
}

// --- The clear dialog ----------------------------------------------------------------------

struct ClearCase {
    const char* answers;                   // the five answers
    std::vector<SDL_Keycode> lengthKeys;   // then the pattern length prompt's keys
    bool ctrl;                             // Ctrl+Escape, as Ctrl counts as Shift there
};

TEST_F(UndoTest, EveryClearUndoesInOneStep) {
    const ClearCase cases[] = {
        {"yyyyy", {SDLK_RETURN}, false},
        {"yyyyy", {SDLK_LEFT, SDLK_LEFT, SDLK_RETURN}, true},
        {"ynyny", {}, false},
        {"nynnn", {SDLK_RIGHT, SDLK_RETURN}, false},
        {"nnnnn", {}, false},   // still a clear: the mark goes, and the stop request
        {"nnnyn", {}, true},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.answers);
        key_script::install();
        clearUndoHistory();
        defaultPatternLength = kStartPatternLength;
        fillSong();
        const Moment before = now();
        for (const char* a = c.answers; *a; ++a) key_script::type(*a);
        for (SDL_Keycode k : c.lengthKeys) key_script::press(k, SDL_SCANCODE_UNKNOWN);
        key(kKeyEscape, 27, !c.ctrl, c.ctrl);
        ASSERT_TRUE(key_script::allTaken());
        const Moment after = now();
        EXPECT_EQ(undoStepsAvailable(), std::string(c.answers) == "nnnnn" ? 0 : 1)
            << "a clear that changed no table is no step";
        if (std::string(c.answers) == "nnnnn") continue;
        undo();
        expectSongAndView(before, "undo");
        EXPECT_EQ(undoStepsAvailable(), 0);
        redo();
        expectSongAndView(after, "redo");
        undo();
        expectSongAndView(before, "undo again");
    }
}

// The start positions are set with a key that is no step. A clear of the orderlists resets
// them, and its undo puts them back; the undo of a step that left them alone keeps a start
// set after it.
TEST_F(UndoTest, StartPositionsComeBackOnlyWithTheStepThatResetThem) {
    using Starts = std::vector<int>;
    const auto starts = [] { return Starts(startPosition, startPosition + kChannels); };
    fillSong();
    const Starts set = {1, 0, 2, 0, 0, 1};
    std::copy(set.begin(), set.end(), startPosition);
    for (char a : std::string("ynnnn")) key_script::type(a);
    key(kKeyEscape, 27, 1);
    ASSERT_TRUE(key_script::allTaken());
    ASSERT_EQ(starts(), Starts(kChannels, 0)) << "the clear reset them";
    undo();
    EXPECT_EQ(starts(), set) << "undo";
    redo();
    EXPECT_EQ(starts(), Starts(kChannels, 0)) << "redo";
    undo();
    EXPECT_EQ(starts(), set) << "undo again";

    edit([] { song.patterns[0].rows[0].note = 30; });
    startPosition[0] = 2;   // as Space in the orderlist editor sets it
    undo();
    EXPECT_EQ(song.patterns[0].rows[0].note, 24);
    EXPECT_EQ(startPosition[0], 2) << "a start set after the step stays";
}

// The notes typed before a whole clear are back, and the screen shows them.
TEST_F(UndoTest, NotesComeBackOnScreenAfterAClearIsUndone) {
    edit([] {
        song.patterns[0].rows[0] = {24, 0x08, 0x00};   // C-2
        song.patterns[0].rows[1] = {26, 0x08, 0x00};   // D-2
    });
    for (char a : std::string("yyyyy")) key_script::type(a);
    key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
    key(kKeyEscape, 27, 1);
    drawMainScreen();
    const std::string cleared = cellText(2, 14, 3) + cellText(2, 15, 3);
    EXPECT_EQ(cleared, "------");
    undo();
    drawMainScreen();
    EXPECT_EQ(cellText(2, 14, 3) + cellText(2, 15, 3), "C-2D-2");
}

// --- Loads ---------------------------------------------------------------------------------
// Through the real file dialog, in a folder of the test's own: the file to load is the first
// entry of its list, so Return picks it.

class UndoLoadTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        ASSERT_FALSE(folder.path.empty());
        home = std::filesystem::current_path();
        std::filesystem::current_path(folder.path);
        dialogEntries.fileSelector = fileSelector;
    }
    void TearDown() override {
        std::filesystem::current_path(home);
        UndoTest::TearDown();
    }
    static void pickFirstFile() { key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN); }
    static void typeName(const char* name) {
        for (const char* c = name; *c; ++c) key_script::type(*c);
        key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
    }
    TempDir folder{"tessduo-undo"};
    std::filesystem::path home;
};

TEST_F(UndoLoadTest, LoadingASongOverAnEditedOneUndoes) {
    // The file holds one song...
    std::strcpy(song.name, "From the file");
    song.patterns[1].rows[0] = {48, 0x10, 0x00};
    song.orderlists[0][1].bytes[0] = 0x01;
    song.orderlists[0][1].bytes[1] = 0x09;
    song.orderlists[0][1].bytes[2] = kOrderEndMark;
    std::string path = "other.sng";
    ASSERT_TRUE(saveSong(path));
    // ...the tracker another, edited.
    clearSong(kClearAll);
    fillSong();
    editorState.patternRow = 7;
    startPosition[0] = 2;
    const Moment before = now();
    pickFirstFile();
    key(kKeyF10);
    ASSERT_TRUE(key_script::allTaken());
    ASSERT_STREQ(song.name, "From the file");
    ASSERT_EQ(startPosition[0], 0) << "a load starts every channel at 0";
    const Moment after = now();
    ASSERT_EQ(undoStepsAvailable(), 1);
    undo();
    expectSongAndView(before, "undo");
    EXPECT_STREQ(song.name, "Tune");
    EXPECT_EQ(startPosition[0], 2) << "the start position the load reset";
    redo();
    expectSongAndView(after, "redo");
    EXPECT_EQ(startPosition[0], 0);
}

TEST_F(UndoLoadTest, LoadingAnInstrumentUndoes) {
    song.instruments[2] = {0x1F, 0x2E, 0x81, 0x10, 0x20, 0xF0, 0x05, 0, "Bass"};
    song.wavetables[2].pairs[0] = {0x81, 0xC0};
    song.wavetables[2].pairs[1] = {0x41, 0x00};
    song.wavetables[2].pairs[2] = {0xFF, 0x02};
    std::string path = "bass.ins";
    ASSERT_TRUE(saveInstrument(path, 2));
    clearSong(kClearAll);
    fillSong();
    editorState.editMode = InstrumentEdit;
    editorState.instrument = 4;
    editorState.filterNumber = 3;
    const Moment before = now();
    pickFirstFile();
    key(kKeyF10);
    ASSERT_STREQ(song.instruments[4].name, "Bass");
    // The load brought its filter step along and shows it.
    ASSERT_EQ(editorState.filterNumber, song.instruments[4].filterStep);
    ASSERT_NE(editorState.filterNumber, 3);
    const Moment after = now();
    undo();
    expectSongAndView(before, "undo");
    EXPECT_STREQ(song.instruments[4].name, "Lead");
    redo();
    expectSongAndView(after, "redo");
}

// A save writes only the field that means nothing in memory: no step.
TEST_F(UndoLoadTest, SavingIsNoStep) {
    fillSong();
    editorState.editMode = InstrumentEdit;
    typeName("lead");
    key(kKeyF11);
    ASSERT_TRUE(std::filesystem::exists("lead.ins"));
    editorState.editMode = PatternEdit;
    typeName("tune");
    key(kKeyF11);
    ASSERT_TRUE(std::filesystem::exists("tune.sng"));
    EXPECT_EQ(undoStepsAvailable(), 0);
}

TEST_F(UndoLoadTest, AFailedLoadIsNoStep) {
    std::FILE* f = std::fopen("foreign.sng", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("NOPE and more bytes", f);
    std::fclose(f);
    fillSong();
    pickFirstFile();
    key_script::press(SDLK_SPACE, SDL_SCANCODE_SPACE, " ");   // ends the failure line
    key(kKeyF10);
    EXPECT_TRUE(key_script::allTaken());
    EXPECT_EQ(undoStepsAvailable(), 0);
    EXPECT_STREQ(song.name, "Tune");
}

// A load that has something to tell waits for a key to end its line, inside the F10 key: the
// load is still that key's one step, and undo and redo take it back and bring it again.
TEST_F(UndoLoadTest, ALoadThatSaysWhatItFoundIsStillOneStep) {
    std::strcpy(song.name, "From the file");
    song.patterns[1].rows[0] = {48, 0x10, 0x00};
    song.orderlists[0][1].bytes[0] = 0x01;
    song.orderlists[0][1].bytes[1] = kOrderEndMark;
    recountSong();
    ByteWriter six, three;
    encodeSongForSave(six);
    SongLayout layout = layoutToSave();
    layout.channels = layout.copiedChannels = 3;
    encodeSong(three, layout);
    const std::vector<uint8_t> cut(six.bytes.begin(), six.bytes.end() - 100);
    ASSERT_EQ(writeFileAtomic("cut.sng", cut.data(), cut.size()), 1);
    ASSERT_EQ(writeFileAtomic("mono.sng", three.bytes.data(), three.bytes.size()), 1);
    for (const char* name : {"cut.sng", "mono.sng"}) {
        SCOPED_TRACE(name);
        clearSong(kClearAll);
        fillSong();
        clearUndoHistory();
        const Moment before = now();
        typeName(name);
        key_script::press(SDLK_SPACE, SDL_SCANCODE_SPACE, " ");   // ends the line
        key(kKeyF10);
        ASSERT_TRUE(key_script::allTaken());
        ASSERT_STREQ(song.name, "From the file");
        ASSERT_EQ(song.orderlists[0][1].bytes[0], 0x01);
        const Moment after = now();
        ASSERT_EQ(undoStepsAvailable(), 1);
        undo();
        expectSongAndView(before, "undo");
        EXPECT_STREQ(song.name, "Tune");
        redo();
        expectSongAndView(after, "redo");
        key_script::install();
    }
}

// An undone load gives back the name a save starts from, so F11 and Return after it write the
// old song to its own file and not over the file that was loaded.
std::string fileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(UndoLoadTest, AnUndoneLoadGivesBackTheNamesASaveStartsFrom) {
    // The list opens on the current name, saved.*; loaded.* is the entry above it.
    const auto pickFileAbove = [] {
        key_script::press(SDLK_UP, SDL_SCANCODE_UP);
        key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
    };
    std::strcpy(song.name, "From the file");
    std::string songPath = "loaded.sng", instrumentPath = "loaded.ins";
    ASSERT_TRUE(saveSong(songPath));
    ASSERT_TRUE(saveInstrument(instrumentPath, 1));
    clearSong(kClearAll);
    fillSong();
    typeName("saved");
    key(kKeyF11);
    editorState.editMode = InstrumentEdit;
    typeName("saved");
    key(kKeyF11);
    ASSERT_STREQ(songFileName, "saved.sng");
    ASSERT_STREQ(instrumentFileName, "saved.ins");
    const std::string loadedSong = fileBytes("loaded.sng");
    const std::string loadedInstrument = fileBytes("loaded.ins");

    editorState.editMode = PatternEdit;
    pickFileAbove();
    key(kKeyF10);
    ASSERT_TRUE(key_script::allTaken());
    ASSERT_STREQ(songFileName, "loaded.sng");
    ASSERT_STREQ(song.name, "From the file");
    editorState.editMode = InstrumentEdit;
    pickFileAbove();
    key(kKeyF10);
    ASSERT_STREQ(instrumentFileName, "loaded.ins");
    undo();
    EXPECT_STREQ(instrumentFileName, "saved.ins");
    EXPECT_STREQ(songFileName, "loaded.sng") << "only the instrument load was taken back";
    undo();
    EXPECT_STREQ(songFileName, "saved.sng");
    EXPECT_STREQ(song.name, "Tune");

    // Return on the offered names saves the old song and instrument to their own files.
    editorState.editMode = PatternEdit;
    key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
    key(kKeyF11);
    editorState.editMode = InstrumentEdit;
    key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
    key(kKeyF11);
    ASSERT_TRUE(key_script::allTaken());
    EXPECT_EQ(fileBytes("loaded.sng"), loadedSong);
    EXPECT_EQ(fileBytes("loaded.ins"), loadedInstrument);

    redo();
    redo();
    EXPECT_STREQ(songFileName, "loaded.sng");
    EXPECT_STREQ(instrumentFileName, "loaded.ins");
}

// Random keys of every editor through the dispatcher, with the clear dialog, loads, help and
// the quit prompt among them, and Ctrl+Z and Ctrl+Y in between: a key is a step exactly when
// it changed the song's tables, and every undo and redo gives back the song and the view of
// that place in the history.
TEST_F(UndoLoadTest, RandomKeysOfEveryKindUndoAndRedoToTheirPlaceInTheHistory) {
    struct Place {
        size_t song;
        std::string view;
    };
    const auto place = [] { return Place{songFingerprint(), viewText(editorState)}; };
    struct Step {
        Place before, after;
    };

    // A song and an instrument to load: the first entry of each list.
    std::strcpy(song.name, "From the file");
    for (int r = 0; r < 30; ++r) song.patterns[3].rows[r] = {uint8_t(30 + r), 0x08, 0x00};
    song.orderlists[0][0].bytes[0] = 3;
    song.instruments[1] = {0x1F, 0x2E, 0x81, 0x10, 0x20, 0xF0, 0x00, 0, "Bass"};
    song.wavetables[1].pairs[0] = {0x81, 0xC0};
    recountSong();
    std::string songPath = "other.sng", instrumentPath = "bass.ins";
    ASSERT_TRUE(saveSong(songPath));
    ASSERT_TRUE(saveInstrument(instrumentPath, 1));
    clearSong(kClearAll);
    dialogEntries.showHelp = showHelp;

    struct Key {
        int code, character, scancode;
    };
    std::vector<Key> keys;
    for (char c = 'a'; c <= 'z'; ++c) keys.push_back({c, c, SDL_SCANCODE_A + (c - 'a')});
    for (char c = '0'; c <= '9'; ++c) keys.push_back({c, c, c == '0' ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + (c - '1')});
    const Key named[] = {
        {kKeyUp, 0, 0},      {kKeyDown, 0, 0},        {kKeyLeft, 0, 0},     {kKeyRight, 0, 0},
        {kKeyHome, 0, 0},    {kKeyEnd, 0, 0},         {kKeyPageUp, 0, 0},   {kKeyPageDown, 0, 0},
        {kKeyInsert, 0, 0},  {kKeyDelete, 127, 0},    {kKeyReturn, 13, 0},  {kKeyBackspace, 8, 0},
        {kKeyTab, '\t', 0},  {kKeySpace, ' ', SDL_SCANCODE_SPACE},          {kKeyF5, 0, 0},
        {kKeyF6, 0, 0},      {kKeyF7, 0, 0},          {kKeyF8, 0, 0},       {'=', '+', 0},
        {'-', '-', SDL_SCANCODE_MINUS},               {',', '<', 0},        {'.', '>', 0},
    };
    keys.insert(keys.end(), std::begin(named), std::end(named));

    std::mt19937 random(23);
    std::vector<Step> steps;   // steps[0, position) can be undone, the rest redone
    size_t position = 0;
    int dialogSteps = 0, mostUndoable = 0;
    for (int op = 0; op < 6000; ++op) {
        SCOPED_TRACE(op);
        const unsigned choice = random() % 100;
        if (choice < 80) {
            key_script::install();
            int code = 0, character = 0, shift = 0, ctrl = 0, scancode = SDL_SCANCODE_UNKNOWN;
            const bool dialog = choice < 4;
            if (dialog) {
                // A key with a dialog, its answers typed ahead.
                switch (random() % 4) {
                    case 0:   // the clear dialog
                        for (int a = 0; a < 5; ++a) key_script::type(random() % 2 ? 'y' : 'n');
                        key_script::press(SDLK_UP, SDL_SCANCODE_UNKNOWN);
                        key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
                        code = kKeyEscape, character = 27, shift = 1;
                        break;
                    case 1:   // a load of the song, or of the instrument in the instrument editor
                        pickFirstFile();
                        code = kKeyF10;
                        break;
                    case 2:   // help, left with Escape
                        key_script::press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
                        code = kKeyF12;
                        break;
                    default:   // the quit prompt, answered no
                        key_script::type('n');
                        code = kKeyEscape, character = 27;
                        break;
                }
            } else {
                const Key& k = keys[random() % keys.size()];
                code = k.code;
                character = k.character;
                if (k.scancode) scancode = k.scancode;
                shift = random() % 4 == 0;
                if (shift && character >= 'a' && character <= 'z') character += 'A' - 'a';
                // Ctrl types no letter; Ctrl+Z and Ctrl+Y are the undo keys, pressed below.
                ctrl = shift && random() % 2 && code != kKeyUndo && code != kKeyRedo;
                if (ctrl && character >= 'A' && character <= 'Z') character = 0;
            }
            const Place before = place();
            const size_t tables = songFingerprint(false);
            const int undoable = undoStepsAvailable();
            key(code, character, shift, ctrl, scancode);
            ASSERT_FALSE(quitRequested);
            if (songFingerprint(false) != tables) {
                steps.resize(position);
                steps.push_back({before, place()});
                ++position;
                dialogSteps += dialog;
                ASSERT_EQ(undoStepsAvailable(), std::min(undoable + 1, kUndoSteps)) << "key " << code;
            } else {
                ASSERT_EQ(undoStepsAvailable(), undoable) << "key " << code << " changed nothing";
            }
        } else if (choice < 92) {
            const bool any = undoStepsAvailable() > 0;
            undo();
            if (any) {
                --position;
                ASSERT_EQ(songFingerprint(), steps[position].before.song) << "undo";
                ASSERT_EQ(viewText(editorState), steps[position].before.view) << "undo";
            }
        } else {
            const bool any = redoStepsAvailable() > 0;
            redo();
            if (any) {
                ASSERT_EQ(songFingerprint(), steps[position].after.song) << "redo";
                ASSERT_EQ(viewText(editorState), steps[position].after.view) << "redo";
                ++position;
            }
        }
        ASSERT_EQ(size_t(redoStepsAvailable()), steps.size() - position);
        mostUndoable = std::max(mostUndoable, undoStepsAvailable());
    }
    EXPECT_GT(dialogSteps, 20) << "clears and loads were among the steps";
    EXPECT_EQ(mostUndoable, kUndoSteps) << "the step limit was reached";
}

}  // namespace
