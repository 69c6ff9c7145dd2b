// SPDX-License-Identifier: GPL-2.0-or-later
// The global key dispatcher on plain state: hex digits, instrument and filter step, octave,
// modes, play keys with the real player, load and save through real files, and the prompts
// with typed key sequences.
#include <gtest/gtest.h>

#include <SDL_scancode.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/keyboard.h"
#include "console/text_screen.h"
#include "editor/editor_keys.h"
#include "editor/editor_state.h"
#include "editor/file_selector.h"
#include "editor/main_screen.h"
#include "support/key_script.h"
#include "player/play_control.h"
#include "player/player.h"
#include "player/player_lock.h"
#include "shell/file_names.h"
#include "shell/global_keys.h"
#include "shell/main_loop.h"
#include "song/settings.h"
#include "song/byte_stream.h"
#include "song/song.h"
#include "song/file_io.h"
#include "song/song_file.h"
#include "support/ordinary_user.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "tracker_state.h"

namespace {

// What the prompts showed on the bottom row, one entry per change, seen at the redraws of
// the prompt wait.
std::vector<std::string> promptRows;

// Whether another thread, as the player's would, can take the player lock now.
bool playerLockFree() {
    bool free = false;
    std::thread([&] {
        if (playerMutex.try_lock()) {
            free = true;
            playerMutex.unlock();
        }
    }).join();
    return free;
}

// Redraws of a key wait (the main loop's and the prompts') that found the player lock held.
int redrawsWithTheLockHeld;

void recordPromptRow() {
    if (!playerLockFree()) ++redrawsWithTheLockHeld;
    drawMainScreen();
    std::string row = cellText(17, 27, 43);   // between the status items of the row
    if (promptRows.empty() || promptRows.back() != row) promptRows.push_back(row);
}

class GlobalKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetTrackerState();
        promptRows.clear();
        redrawsWithTheLockHeld = 0;
        setMainLoopActions({stepCursorPhase, recordPromptRow, dispatchKey});
    }

    void TearDown() override {
        // No prompt waits for a key while it holds the lock the player needs.
        EXPECT_EQ(redrawsWithTheLockHeld, 0);
        resetMainLoopActions();
        key_script::uninstall();
        removeClearListeners();
        removeFileListeners();
        dialogEntries = {};
        followPlay = 0;
        textScreen.ready = 0;
    }

    // One key as a fetch would report it.
    void key(int code, int character = 0, int modifier = 0) {
        keyCode = code;
        keyChar = character;
        modifierHeld = modifier;
        dispatchKey();
    }
};

struct HexCase {
    int character;
    int modifier;
    int digit;
};

TEST_F(GlobalKeysTest, TypedHexDigitFromTheCharacter) {
    const HexCase cases[] = {
        {'a', 0, 10}, {'A', 1, -1}, {'A', 0, 10}, {'f', 0, 15}, {'F', 1, -1}, {'7', 0, 7},
        {'7', 1, 7},  {'0', 0, 0},  {'9', 1, 9},  {'g', 0, -1}, {'+', 0, -1}, {0, 0, -1},
        {' ', 0, -1},
    };
    for (const HexCase& c : cases) {
        typedHexDigit = 99;
        key(c.character ? 'x' : 0, c.character, c.modifier);
        EXPECT_EQ(typedHexDigit, c.digit) << "character " << c.character << " modifier " << c.modifier;
    }
}

struct StepCase {
    EditMode mode;
    int row;
    int instrument, filter;
    char character;
    int wantInstrument, wantFilter;
    bool resetsWave;
};

TEST_F(GlobalKeysTest, PlusAndMinusStepInstrumentOrFilter) {
    const StepCase cases[] = {
        {PatternEdit, 0, 5, 0, '+', 6, 0, true},
        {PatternEdit, 0, 31, 0, '+', 31, 0, true},    // stays at 31, still resets the wave view
        {PatternEdit, 0, 0, 0, '-', 0, 0, true},      // stays at 0
        {PatternEdit, 9, 5, 7, '-', 4, 7, true},      // the instrument row does not matter here
        {InstrumentEdit, 0, 5, 3, '+', 6, 3, true},
        {InstrumentEdit, 6, 5, 3, '-', 4, 3, true},
        {InstrumentEdit, 8, 5, 63, '+', 5, 0, false},  // filter rows wrap 63 to 0
        {InstrumentEdit, 11, 5, 0, '-', 5, 63, false},
        {InstrumentEdit, 9, 5, 20, '+', 5, 21, false},
        {InstrumentEdit, 7, 5, 5, '+', 5, 5, false},   // the name is being typed
        {OrderlistEdit, 0, 5, 5, '+', 5, 5, false},
        {SongNameEdit, 0, 5, 5, '-', 5, 5, false},
    };
    for (const StepCase& c : cases) {
        editorState.editMode = c.mode;
        editorState.instrumentRow = c.row;
        editorState.instrument = c.instrument;
        editorState.filterNumber = c.filter;
        editorState.wavePosition = 9;
        editorState.waveViewTop = 4;
        key(c.character == '+' ? kKeyKeypadPlus : kKeyKeypadMinus, c.character);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " row " << c.row << " "
                                        << c.character);
        EXPECT_EQ(editorState.instrument, c.wantInstrument);
        EXPECT_EQ(editorState.filterNumber, c.wantFilter);
        EXPECT_EQ(editorState.wavePosition, c.resetsWave ? 0 : 9);
        EXPECT_EQ(editorState.waveViewTop, c.resetsWave ? 0 : 4);
    }
}

// On AZERTY the key at the place of the US 6 types "-": in the pattern editor it is a note
// key there, so it plays its note and must not also select the previous instrument. The same
// character from the keypad still does.
TEST_F(GlobalKeysTest, NoteKeyTypingMinusKeepsTheInstrument) {
    editorState.instrument = 5;
    keyScancode = SDL_SCANCODE_6;
    key('-', '-');
    EXPECT_EQ(editorState.instrument, 5);
    EXPECT_EQ(channelStates[editorState.patternChannel].newNote, 12 * editorState.octave + 20);

    keyScancode = SDL_SCANCODE_KP_MINUS;
    key(kKeyKeypadMinus, '-');
    EXPECT_EQ(editorState.instrument, 4);
    keyScancode = 0;
}

struct OctaveCase {
    EditMode mode;
    int row;
    int octave;
    int code;
    int want;
};

TEST_F(GlobalKeysTest, KeypadDivideAndMultiplySelectTheOctave) {
    const OctaveCase cases[] = {
        {PatternEdit, 0, 2, kKeyKeypadMultiply, 3},  {PatternEdit, 0, 2, kKeyKeypadDivide, 1},
        {PatternEdit, 0, 7, kKeyKeypadMultiply, 7},  {PatternEdit, 0, 0, kKeyKeypadDivide, 0},
        {PatternEdit, 0, 6, kKeyKeypadMultiply, 7},  {OrderlistEdit, 0, 2, kKeyKeypadDivide, 1},
        {InstrumentEdit, 6, 2, kKeyKeypadMultiply, 3}, {InstrumentEdit, 8, 2, kKeyKeypadDivide, 1},
        {InstrumentEdit, 7, 2, kKeyKeypadDivide, 2}, {InstrumentEdit, 7, 2, kKeyKeypadMultiply, 2},
        {SongNameEdit, 0, 2, kKeyKeypadMultiply, 2}, {SongNameEdit, 0, 2, kKeyKeypadDivide, 2},
    };
    for (const OctaveCase& c : cases) {
        editorState.editMode = c.mode;
        editorState.instrumentRow = c.row;
        editorState.octave = c.octave;
        key(c.code, c.code == kKeyKeypadMultiply ? '*' : '/');
        EXPECT_EQ(editorState.octave, c.want) << "mode " << c.mode << " row " << c.row;
    }
}

TEST_F(GlobalKeysTest, FunctionKeysAndTabMoveTheEditMode) {
    const int modeKeys[] = {kKeyF5, kKeyF6, kKeyF7, kKeyF8};
    for (int from = 0; from < kEditModes; ++from) {
        for (int to = 0; to < kEditModes; ++to) {
            editorState.editMode = EditMode(from);
            key(modeKeys[to], 0, to % 2);   // with and without a modifier
            EXPECT_EQ(editorState.editMode, to) << "from " << from;
        }
        editorState.editMode = EditMode(from);
        key(kKeyTab, '\t');
        EXPECT_EQ(editorState.editMode, (from + 1) % 4) << "Tab from " << from;
        editorState.editMode = EditMode(from);
        key(kKeyTab, '\t', 1);
        EXPECT_EQ(editorState.editMode, (from + 3) % 4) << "Shift+Tab from " << from;
    }
}

TEST_F(GlobalKeysTest, PlayKeysMakeRequestsWithFollowFromTheModifier) {
    struct PlayCase {
        int code, modifier;
        uint8_t state, follow;
    };
    const PlayCase cases[] = {
        {kKeyF1, 0, kRequestPlayFromStart, 0},     {kKeyF1, 1, kRequestPlayFromStart, 1},
        {kKeyF2, 0, kRequestPlayFromPositions, 0}, {kKeyF2, 1, kRequestPlayFromPositions, 1},
        {kKeyF3, 0, kRequestLoopPatterns, 0},      {kKeyF3, 1, kRequestLoopPatterns, 1},
    };
    editorState.subtune = 4;
    for (const PlayCase& c : cases) {
        playerState = kPlayerStopped;
        followPlay = 1 - c.follow;
        key(c.code, 0, c.modifier);
        EXPECT_EQ(playerState.load(), c.state);
        EXPECT_EQ(followPlay.load(), c.follow);
        EXPECT_EQ(requestedSubtune, 4);
    }
    // F4 stops without touching follow play; the player switches it off at the stop.
    followPlay = 1;
    key(kKeyF4);
    EXPECT_EQ(playerState.load(), kRequestStop);
    EXPECT_EQ(followPlay.load(), 1);
}

TEST_F(GlobalKeysTest, ShiftF4MutesTheCursorChannelWithoutStopping) {
    editorState.patternChannel = 4;
    playerState = kPlayerPlaying;
    key(kKeyF4, 0, 1);
    EXPECT_EQ(channelStates[4].mute, 1);
    EXPECT_EQ(playerState.load(), kPlayerPlaying);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(channelStates[c].mute, c == 4 ? 1 : 0) << c;
    key(kKeyF4, 0, 1);
    EXPECT_EQ(channelStates[4].mute, 0);
}

// The play keys with the real player: Shift+F1 plays and follows, the screen then shows
// the playing rows; F4 stops and follow play is off after the next frame.
TEST_F(GlobalKeysTest, PlayFollowAndStopWithThePlayer) {
    key(kKeyF1, 0, 1);
    for (int frame = 0; frame < 40; ++frame) playFrame();
    EXPECT_EQ(playerState.load(), kPlayerPlaying);
    EXPECT_EQ(followPlay.load(), 1);
    drawMainScreen();
    EXPECT_EQ(cellText(10, 26, 7), "PLAYING");
    const int row = channelStates[0].rowPos / 3;
    EXPECT_GT(row, 0);
    EXPECT_EQ(editorState.patternRow, row);   // the follow view moved the cursor
    key(kKeyF4);
    playFrame();
    EXPECT_EQ(playerState.load(), kPlayerStopped);
    EXPECT_EQ(followPlay.load(), 0);
    drawMainScreen();
    EXPECT_EQ(cellText(10, 26, 7), "STOPPED");
}

TEST_F(GlobalKeysTest, CloseRequestSetsQuit) {
    closeRequested = 1;
    key(0);
    EXPECT_EQ(quitRequested, 1);
}

// --- Load and save --------------------------------------------------------------------------
// The file selector is a module of its own; these tests put a selector in its entry that
// "confirms" a name the test chose, so the flows run against real files.

struct SelectorCall {
    std::string title, filter;
    int focus;
    bool lockFree;   // the player could run while the dialog waited for keys
};
std::vector<SelectorCall> selectorCalls;
std::string selectorAnswer;   // empty: the dialog is cancelled

int answeringSelector(char* name, char* filter, const char* title, int focus) {
    selectorCalls.push_back({title, filter, focus, playerLockFree()});
    if (selectorAnswer.empty()) return 0;
    std::snprintf(name, kFileNameBytes, "%s", selectorAnswer.c_str());
    return 1;
}

class LoadSaveTest : public GlobalKeysTest {
protected:
    void SetUp() override {
        GlobalKeysTest::SetUp();
        ASSERT_FALSE(folder_.path.empty());
        folder = folder_.path;
        selectorCalls.clear();
        selectorAnswer.clear();
        dialogEntries.fileSelector = answeringSelector;
    }
    TempDir folder_{"tessduo-keys"};
    std::filesystem::path folder;   // folder_, removed after TearDown
};

TEST_F(LoadSaveTest, F10AndF11WithInstrumentZeroDoNothingAtAll) {
    editorState.editMode = InstrumentEdit;
    editorState.instrument = 0;
    key(kKeyF10);
    key(kKeyF11);
    EXPECT_TRUE(selectorCalls.empty());
}

TEST_F(LoadSaveTest, SelectorArgumentsFollowTheMode) {
    struct Case {
        EditMode mode;
        int code;
        const char* title;
        const char* filter;
        int focus;
    };
    const Case cases[] = {
        {PatternEdit, kKeyF10, "LOAD SONG", "*.sng", kSelectorLoad},
        {OrderlistEdit, kKeyF11, "SAVE SONG", "*.sng", kSelectorSave},
        {SongNameEdit, kKeyF10, "LOAD SONG", "*.sng", kSelectorLoad},
        {InstrumentEdit, kKeyF10, "LOAD INSTRUMENT", "*.ins", kSelectorLoad},
        {InstrumentEdit, kKeyF11, "SAVE INSTRUMENT", "*.ins", kSelectorSave},
    };
    editorState.instrument = 3;
    for (const Case& c : cases) {
        selectorCalls.clear();
        editorState.editMode = c.mode;
        key(c.code);
        ASSERT_EQ(selectorCalls.size(), 1u) << c.title;
        EXPECT_EQ(selectorCalls[0].title, c.title);
        EXPECT_EQ(selectorCalls[0].filter, c.filter);
        EXPECT_EQ(selectorCalls[0].focus, c.focus);
        EXPECT_TRUE(selectorCalls[0].lockFree) << c.title;
    }
    // Cancelled every time: nothing was written.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(LoadSaveTest, SongSavedWithF11LoadsBackWithF10) {
    std::strcpy(song.name, "Round trip");
    song.patterns[0].rows[3] = {24, 0x08, 0x00};
    selectorAnswer = (folder / "tune").string();
    key(kKeyF11);
    const std::string saved = (folder / "tune.sng").string();
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(std::string(songFileName), saved);   // the completed name is kept

    clearSong(kClearAll);
    editorState.channelPattern[2] = 9;
    EXPECT_EQ(song.name[0], 0);
    selectorAnswer = saved;
    key(kKeyF10);
    EXPECT_STREQ(song.name, "Round trip");
    EXPECT_EQ(song.patterns[0].rows[3].note, 24);
    EXPECT_EQ(editorState.channelPattern[2], 2);   // the loaded song's first pattern
}

// An instrument copied in one song can be pasted into the next one loaded; a clear of the
// instruments still empties the clipboard.
TEST_F(LoadSaveTest, TheInstrumentClipboardSurvivesASongLoad) {
    selectorAnswer = (folder / "tune").string();
    key(kKeyF11);
    editorState.instrumentClipboard.instrument.attackDecay = 0x5A;
    std::strcpy(editorState.instrumentClipboard.instrument.name, "Carried");
    editorState.instrumentClipboard.wavetable.pairs[0].waveform = 0x41;
    selectorAnswer = (folder / "tune.sng").string();
    key(kKeyF10);
    EXPECT_EQ(editorState.instrumentClipboard.instrument.attackDecay, 0x5A);
    EXPECT_STREQ(editorState.instrumentClipboard.instrument.name, "Carried");
    EXPECT_EQ(editorState.instrumentClipboard.wavetable.pairs[0].waveform, 0x41);

    clearSong(false, false, true, false, false);
    EXPECT_EQ(editorState.instrumentClipboard.instrument.attackDecay, 0);
}

TEST_F(LoadSaveTest, InstrumentSavedWithF11LoadsBackWithF10) {
    editorState.editMode = InstrumentEdit;
    editorState.instrument = 3;
    std::strcpy(song.instruments[3].name, "Inst three");
    song.instruments[3].attackDecay = 0x2A;
    selectorAnswer = (folder / "inst").string();
    key(kKeyF11);
    const std::string saved = (folder / "inst.ins").string();
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(std::string(instrumentFileName), saved);

    editorState.instrument = 7;
    selectorAnswer = saved;
    key(kKeyF10);
    EXPECT_STREQ(song.instruments[7].name, "Inst three");
    EXPECT_EQ(song.instruments[7].attackDecay, 0x2A);
}

// Whether the thread is blocked in an open system call, within a few seconds.
bool waitUntilInOpen(const std::atomic<pid_t>& thread) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (const pid_t id = thread.load()) {
            std::ifstream in("/proc/self/task/" + std::to_string(id) + "/syscall");
            long number = -1;
            if (in >> number && (number == SYS_openat || number == SYS_open)) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The file is a pipe whose writer checks the player lock once the load has opened it: a
// load that read under the lock would keep the player waiting for the disk.
TEST_F(LoadSaveTest, FilesAreReadWithoutThePlayerLock) {
    struct Case {
        EditMode mode;
        const char* file;
    };
    const Case cases[] = {{PatternEdit, "pipe.sng"}, {InstrumentEdit, "pipe.ins"}};
    std::strcpy(song.name, "Through a pipe");
    std::strcpy(song.instruments[3].name, "Piped");
    ByteWriter songBytes, instrumentBytes;
    encodeSongForSave(songBytes);
    encodeInstrumentForSave(instrumentBytes, 3);
    clearSong(kClearAll);
    editorState.instrument = 3;
    signal(SIGPIPE, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t>& bytes =
            c.mode == InstrumentEdit ? instrumentBytes.bytes : songBytes.bytes;
        const std::string pipe = (folder / c.file).string();
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        bool freeWhileReading = false;
        std::atomic<pid_t> writerThread{0};
        std::thread writer([&] {
            writerThread = static_cast<pid_t>(syscall(SYS_gettid));
            const int fd = open(pipe.c_str(), O_WRONLY);   // returns once the load opened it
            if (fd < 0) return;
            freeWhileReading = playerLockFree();
            for (size_t done = 0; done < bytes.size();) {
                const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += size_t(n);
            }
            close(fd);
        });
        // A load that opened the pipe before the writer waits in its open would read it as
        // empty and leave the writer waiting for ever.
        ASSERT_TRUE(waitUntilInOpen(writerThread)) << "the writer never reached its open";
        editorState.editMode = c.mode;
        selectorAnswer = pipe;
        key(kKeyF10);
        writer.join();
        EXPECT_TRUE(freeWhileReading);
    }
    signal(SIGPIPE, SIG_DFL);
    EXPECT_STREQ(song.name, "Through a pipe");
    EXPECT_STREQ(song.instruments[3].name, "Piped");
}

// What the bottom row showed whenever a key went down, and whether the player could run then.
std::vector<std::string> bottomRowsBeforeKeys;
std::vector<std::vector<int>> bottomColoursBeforeKeys;   // the colours of those rows' cells

void watchBottomRow() {
    if (!key_script::keyDownDue()) return;
    if (!playerLockFree()) ++redrawsWithTheLockHeld;
    bottomRowsBeforeKeys.push_back(cellText(0, 27, kScreenColumns));
    std::vector<int> colours;
    for (int x = 0; x < kScreenColumns; ++x) colours.push_back(textScreen.cells[27 * kScreenColumns + x].colour);
    bottomColoursBeforeKeys.push_back(colours);
}

// A text centred on the first 80 columns of a row of 102 that shows nothing else.
std::string centredRow(const std::string& text) {
    std::string row(kScreenColumns, ' ');
    row.replace(size_t((80 - int(text.size())) / 2), text.size(), text);
    return row;
}

void writeText(const std::filesystem::path& path, const char* text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text, f);
    std::fclose(f);
}

std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(readFileBytes(path.c_str(), 1 << 20, bytes)) << path;
    return bytes;
}

// The load and save flows in the temporary folder as the working folder, so that names are
// short as a user would type them.
class FolderLoadSaveTest : public LoadSaveTest {
protected:
    void SetUp() override {
        LoadSaveTest::SetUp();
        here = std::make_unique<WorkingFolder>(folder.string());
        bottomRowsBeforeKeys.clear();
        bottomColoursBeforeKeys.clear();
        key_script::onPoll = watchBottomRow;
    }
    void TearDown() override {
        here.reset();
        LoadSaveTest::TearDown();
    }
    // The next key script, watched like the first.
    void newScript() {
        key_script::install();
        key_script::onPoll = watchBottomRow;
        bottomRowsBeforeKeys.clear();
        bottomColoursBeforeKeys.clear();
    }
    std::unique_ptr<WorkingFolder> here;
};

struct FailureCase {
    EditMode mode;
    int code;
    std::string answer;
    std::string message;
};

// A failed load or save shows why on the bottom row, alone, through the redraws of the wait,
// until the next key, which does nothing else; then the row is cleared. A load leaves the song
// as it was.
TEST_F(FolderLoadSaveTest, FailedLoadsAndSavesSayWhyUntilTheNextKey) {
    writeText("foreign.sng", "NOPE and more bytes");
    writeText("foreign.ins", "TSS! a song's magic");
    std::filesystem::create_directory("sub");
    std::filesystem::create_directory("folder.sng");
    const std::string deep = "nowhere/" + std::string(40, 'a');
    const FailureCase cases[] = {
        {PatternEdit, kKeyF10, "missing.sng", "Load failed: missing.sng: No such file or directory"},
        {PatternEdit, kKeyF10, "foreign.sng", "Load failed: foreign.sng: not a song file"},
        {PatternEdit, kKeyF10, "sub", "Load failed: sub: Is a directory"},
        {InstrumentEdit, kKeyF10, "foreign.ins", "Load failed: foreign.ins: not an instrument file"},
        {InstrumentEdit, kKeyF10, "missing", "Load failed: missing: No such file or directory"},
        {OrderlistEdit, kKeyF11, "folder.sng", "Save failed: folder.sng: Is a directory"},
        {SongNameEdit, kKeyF11, "nowhere/tune", "Save failed: nowhere/tune.sng: No such file or directory"},
        {InstrumentEdit, kKeyF11, "nowhere/x", "Save failed: nowhere/x.ins: No such file or directory"},
        // A name too long for the row keeps its end.
        {PatternEdit, kKeyF11, deep,
         "Save failed: ..." + (deep + ".sng").substr(deep.size() + 4 - 37) + ": No such file or directory"},
    };
    std::strcpy(song.name, "Kept");
    std::strcpy(song.instruments[3].name, "Kept too");
    editorState.instrument = 3;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.answer);
        newScript();
        key_script::nextKeyTime += 1000;   // the main screen is redrawn meanwhile
        key_script::press(SDLK_F1, SDL_SCANCODE_UNKNOWN);
        editorState.editMode = c.mode;
        selectorAnswer = c.answer;
        key(c.code);
        EXPECT_TRUE(key_script::allTaken());
        ASSERT_EQ(bottomRowsBeforeKeys.size(), 1u);
        EXPECT_EQ(bottomRowsBeforeKeys[0], centredRow(c.message));
        const size_t first = bottomRowsBeforeKeys[0].find_first_not_of(' ');
        for (size_t x = first; x < first + c.message.size() && x < size_t(kScreenColumns); ++x)
            EXPECT_EQ(bottomColoursBeforeKeys[0][x], 15) << x;   // white on black
        EXPECT_EQ(playerState.load(), kPlayerStopped);   // F1 ended the message, it did not play
        for (int x = 0; x < kScreenColumns; ++x) {
            const ScreenCell& cell = textScreen.cells[27 * kScreenColumns + x];
            EXPECT_EQ(cell.character, ' ') << x;
            EXPECT_EQ(cell.colour, 0) << x;
        }
        EXPECT_STREQ(song.name, "Kept");
        EXPECT_STREQ(song.instruments[3].name, "Kept too");
    }
    // What the failed saves left: nothing new.
    EXPECT_EQ(folderEntries(folder.string()),
              (std::vector<std::string>{"folder.sng", "foreign.ins", "foreign.sng", "sub"}));
}

// A song in memory with something in every part the checks below look at.
void buildLoadableSong(const char* name) {
    clearSong(kClearAll);
    std::snprintf(song.name, sizeof song.name, "%s", name);
    song.orderlists[0][0].bytes[0] = 0x02;
    song.orderlists[0][0].bytes[1] = kOrderEndMark;
    song.orderlists[0][1].bytes[0] = 0x03;
    song.orderlists[0][1].bytes[1] = kOrderEndMark;
    song.patterns[2].rows[4] = {48, 0x11, 0x00};
    song.patterns[3].rows[0] = {50, 0x12, 0x00};
    std::strcpy(song.instruments[1].name, "First");
    std::strcpy(song.instruments[31].name, "Last");
    song.filterTable.steps[1] = {0x91, 0x1F, 0x30, 0x00};
    recountSong();
}

std::vector<uint8_t> songFileOf(const char* name) {
    buildLoadableSong(name);
    ByteWriter out;
    encodeSongForSave(out);
    return out.bytes;
}

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(writeFileAtomic(path.c_str(), bytes.data(), bytes.size()), 1) << path;
}

// The song a load of `bytes` left before: loadSongFromBytes from a cleared song.
std::vector<uint8_t> songBytesLoadedFrom(const std::vector<uint8_t>& bytes) {
    clearSong(kClearAll);
    EXPECT_EQ(loadSongFromBytes(bytes.data(), bytes.size()), 1);
    const auto* p = reinterpret_cast<const uint8_t*>(&song);
    return {p, p + sizeof(Song)};
}

std::vector<uint8_t> songBytes() {
    const auto* p = reinterpret_cast<const uint8_t*>(&song);
    return {p, p + sizeof(Song)};
}

const std::string kChanconv = std::string(TESSDUO_BINARY_DIR) + "/chanconv";

// The real chanconv, SOURCE DESTINATION FROM TO, in the working folder.
void runChanconv(const std::string& source, const std::string& destination, const char* from, const char* to) {
    const std::string here = std::filesystem::current_path().string();
    const CommandResult run =
        runCommand({kChanconv, here + "/" + source, here + "/" + destination, from, to}, 60);
    ASSERT_EQ(run.status, 0) << run.output;
}

struct NoteCase {
    EditMode mode;
    std::string file;
    std::string message;
    std::vector<uint8_t> songAfter;   // the whole song the load must leave
};

// A load that kept its song but has something to tell says it on the bottom row, alone,
// until the next key, which does nothing else: a file cut short keeps what a load kept
// before, and a three-channel song (written by chanconv 6 3) loads as chanconv 3 6 makes it.
TEST_F(FolderLoadSaveTest, LoadsThatKeepASongSayWhatTheyFoundUntilTheNextKey) {
    const std::vector<uint8_t> whole = songFileOf("From the file");
    writeBytes("whole.sng", whole);
    // Cut inside the instruments: the first one's name is there, the last instrument is not.
    const char kFirst[] = "First";
    const auto firstName = std::search(whole.begin(), whole.end(), kFirst, kFirst + 5);
    ASSERT_NE(firstName, whole.end());
    const std::vector<uint8_t> cut(whole.begin(), firstName + 100);
    writeBytes("cut.sng", cut);
    // A pattern record that reaches into the filter table: the file then ends inside it.
    std::vector<uint8_t> damaged = whole;
    const size_t lastPatternLength = whole.size() - sizeof(FilterTable) - (1 + 3 * 64 + 3);
    ASSERT_EQ(damaged[lastPatternLength], 3 * 64 + 3);
    damaged[lastPatternLength] += 3;
    writeBytes("damaged.sng", damaged);
    runChanconv("whole.sng", "mono.sng", "6", "3");
    runChanconv("mono.sng", "stereo.sng", "3", "6");
    std::vector<uint8_t> stereo;
    ASSERT_TRUE(readFileBytes("stereo.sng", 1 << 20, stereo));

    buildLoadableSong("Instrument source");
    std::strcpy(song.instruments[5].name, "Cut lead");
    song.wavetables[5].pairs[0] = {0x41, 0x0C};
    song.wavetables[5].pairs[1] = {0xFF, 0x00};
    ByteWriter instrument;
    encodeInstrument(instrument, 5);
    const std::vector<uint8_t> cutInstrument(instrument.bytes.begin(), instrument.bytes.end() - 2);
    writeBytes("cut.ins", cutInstrument);

    std::strcpy(song.name, "Kept");
    const std::vector<uint8_t> beforeInstrumentLoad = songBytes();
    ASSERT_EQ(loadInstrumentFromBytes(cutInstrument.data(), cutInstrument.size(), 3), 1);
    const std::vector<uint8_t> afterInstrumentLoad = songBytes();
    ASSERT_STREQ(song.instruments[3].name, "Cut lead");
    ASSERT_EQ(song.wavetables[3].pairs[1].waveform, 0) << "the end pair is cut off";

    const NoteCase cases[] = {
        {PatternEdit, "cut.sng", "Loaded cut.sng: the file ends early; the rest is empty", songBytesLoadedFrom(cut)},
        {OrderlistEdit, "damaged.sng", "Loaded damaged.sng: the file ends early; the rest is empty",
         songBytesLoadedFrom(damaged)},
        {SongNameEdit, "mono.sng", "Loaded mono.sng: a three-channel song, converted to six channels",
         songBytesLoadedFrom(stereo)},
        {InstrumentEdit, "cut.ins", "Loaded cut.ins: the file ends early; the rest is empty", afterInstrumentLoad},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::memcpy(&song, beforeInstrumentLoad.data(), sizeof(Song));
        editorState.instrument = 3;
        newScript();
        key_script::nextKeyTime += 1000;   // the main screen is redrawn meanwhile
        key_script::press(SDLK_F1, SDL_SCANCODE_UNKNOWN);
        editorState.editMode = c.mode;
        selectorAnswer = c.file;
        key(kKeyF10);
        EXPECT_TRUE(key_script::allTaken());
        ASSERT_EQ(bottomRowsBeforeKeys.size(), 1u);
        EXPECT_EQ(bottomRowsBeforeKeys[0], centredRow(c.message));
        const size_t first = bottomRowsBeforeKeys[0].find_first_not_of(' ');
        for (size_t x = first; x < first + c.message.size() && x < size_t(kScreenColumns); ++x)
            EXPECT_EQ(bottomColoursBeforeKeys[0][x], 15) << x;
        EXPECT_NE(playerState.load(), kRequestPlayFromStart);   // F1 ended the line, it did not play
        EXPECT_EQ(cellText(0, 27, kScreenColumns), std::string(kScreenColumns, ' '));
        EXPECT_TRUE(songBytes() == c.songAfter) << "the song is what the load kept before";
    }
    // What the notes describe, in the song's own terms.
    std::memcpy(&song, cases[0].songAfter.data(), sizeof(Song));
    EXPECT_STREQ(song.name, "From the file");
    EXPECT_STREQ(song.instruments[1].name, "First");
    EXPECT_STREQ(song.instruments[31].name, "") << "beyond the cut";
    EXPECT_EQ(song.patterns[2].rows[4].note, kNoteRest) << "beyond the cut";
    std::memcpy(&song, cases[2].songAfter.data(), sizeof(Song));
    EXPECT_STREQ(song.name, "From the file");
    EXPECT_EQ(song.orderlists[0][0].bytes[0], 0x02);
    EXPECT_EQ(song.orderlists[0][1].bytes[0], 0x03);
    EXPECT_EQ(song.patterns[2].rows[4].note, 48);
    for (int c = 3; c < kChannels; ++c) EXPECT_EQ(song.orderlistLength[0][c], 0) << "channel " << c + 1;
}

// --- Through the real file dialog -------------------------------------------------------------

class DialogLoadSaveTest : public FolderLoadSaveTest {
protected:
    void SetUp() override {
        FolderLoadSaveTest::SetUp();
        dialogEntries.fileSelector = fileSelector;
    }
};

void typeName(const char* text) {
    for (const char* c = text; *c; ++c) key_script::type(*c);
}

// F11, a typed name and Enter write tune.sng; F10, Down onto it in the list and Enter load it.
TEST_F(DialogLoadSaveTest, SongSavedAndLoadedThroughTheDialog) {
    std::strcpy(song.name, "Other");
    std::string other = "another.sng";
    ASSERT_EQ(saveSong(other), 1);
    std::strcpy(song.name, "Typed name");
    song.patterns[0].rows[5] = {36, 0x12, 0x34};
    ByteWriter expected;
    encodeSongForSave(expected);

    typeName("tune");
    key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
    key(kKeyF11);
    EXPECT_TRUE(key_script::allTaken());
    EXPECT_STREQ(songFileName, "tune.sng");
    EXPECT_EQ(fileBytes("tune.sng"), expected.bytes);

    clearSong(kClearAll);
    songFileName[0] = 0;
    newScript();
    key_script::press(SDLK_DOWN, SDL_SCANCODE_UNKNOWN);   // another.sng, tune.sng
    key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
    key(kKeyF10);
    EXPECT_TRUE(key_script::allTaken());
    EXPECT_STREQ(songFileName, "tune.sng");
    EXPECT_STREQ(song.name, "Typed name");
    EXPECT_EQ(song.patterns[0].rows[5].note, 36);
    EXPECT_EQ(bottomRowsBeforeKeys.size(), 2u);
}

TEST_F(DialogLoadSaveTest, InstrumentSavedAndLoadedThroughTheDialog) {
    editorState.editMode = InstrumentEdit;
    std::strcpy(song.instruments[1].name, "First");
    std::string first = "a.ins";
    ASSERT_EQ(saveInstrument(first, 1), 1);
    editorState.instrument = 5;
    std::strcpy(song.instruments[5].name, "Fifth");
    song.instruments[5].sustainRelease = 0xC8;
    ByteWriter expected;
    encodeInstrumentForSave(expected, 5);

    typeName("inst");
    key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
    key(kKeyF11);
    EXPECT_STREQ(instrumentFileName, "inst.ins");
    EXPECT_EQ(fileBytes("inst.ins"), expected.bytes);
    EXPECT_EQ(songFileName[0], 0);   // the song's name is not the instrument's

    editorState.instrument = 9;
    instrumentFileName[0] = 0;
    newScript();
    key_script::press(SDLK_DOWN, SDL_SCANCODE_UNKNOWN);   // a.ins, inst.ins
    key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
    key(kKeyF10);
    EXPECT_TRUE(key_script::allTaken());
    EXPECT_STREQ(song.instruments[9].name, "Fifth");
    EXPECT_EQ(song.instruments[9].sustainRelease, 0xC8);
    EXPECT_STREQ(song.instruments[5].name, "Fifth");
    EXPECT_STREQ(song.instruments[1].name, "First");
}

// A folder that may not be written: the save says so, and neither a new file nor a temporary
// one is left; a song already there keeps its bytes.
TEST_F(DialogLoadSaveTest, ASaveIntoAFolderThatCannotBeWrittenSaysSoAndLeavesNothing) {
    std::filesystem::create_directory("ro");
    writeText("ro/old.sng", "old bytes");
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod("ro", 0555), 0);
    struct Case {
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {"ro/tune", "Save failed: ro/tune.sng: Permission denied"},
        {"ro/old.sng", "Save failed: ro/old.sng: Permission denied"},
    };
    {
        OrdinaryUser user;
        ASSERT_TRUE(user.active());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            newScript();
            songFileName[0] = 0;
            typeName(c.typed);
            key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
            key_script::press(SDLK_F1, SDL_SCANCODE_UNKNOWN);
            key(kKeyF11);
            EXPECT_TRUE(key_script::allTaken());
            ASSERT_FALSE(bottomRowsBeforeKeys.empty());
            EXPECT_EQ(bottomRowsBeforeKeys.back(), centredRow(c.message));
            EXPECT_EQ(playerState.load(), kPlayerStopped);
        }
    }
    ASSERT_EQ(chmod("ro", 0755), 0);
    EXPECT_EQ(folderEntries("ro"), std::vector<std::string>{"old.sng"});
    const std::string old = "old bytes";
    EXPECT_EQ(fileBytes("ro/old.sng"), std::vector<uint8_t>(old.begin(), old.end()));
}

// A song file the user may not write, in a folder the user may write: writing the file in place
// would be refused, so replacing it must be refused as well, as the user who runs the tracker.
TEST_F(DialogLoadSaveTest, AWriteProtectedSongIsNotReplaced) {
    writeText("kept.sng", "old bytes");
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod("kept.sng", 0444), 0);
    {
        OrdinaryUser user;
        ASSERT_TRUE(user.active());
        songFileName[0] = 0;
        typeName("kept.sng");
        key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
        key_script::press(SDLK_F1, SDL_SCANCODE_UNKNOWN);
        key(kKeyF11);
        EXPECT_TRUE(key_script::allTaken());
        ASSERT_FALSE(bottomRowsBeforeKeys.empty());
        EXPECT_EQ(bottomRowsBeforeKeys.back(), centredRow("Save failed: kept.sng: Permission denied"));
    }
    EXPECT_EQ(folderEntries(folder.string()), std::vector<std::string>{"kept.sng"});
    const std::string old = "old bytes";
    EXPECT_EQ(fileBytes("kept.sng"), std::vector<uint8_t>(old.begin(), old.end()));
}

int helpShown = 0;
void scribblingHelp() {
    ++helpShown;
    clearScreen();
    printText(0, 0, 15, "help text");
}
int packerShown = 0;
void countingPacker() { ++packerShown; }

TEST_F(GlobalKeysTest, F12ShowsHelpThenRedrawsTheFullScreenAndF9ThePacker) {
    // Without the dialogs' modules the keys do nothing.
    drawFullScreen();
    const std::string title = cellText(0, 0, 20);
    key(kKeyF9);
    key(kKeyF12);
    EXPECT_EQ(cellText(0, 0, 20), title);

    helpShown = packerShown = 0;
    dialogEntries.showHelp = scribblingHelp;
    dialogEntries.packerDialog = countingPacker;
    key(kKeyF12);
    EXPECT_EQ(helpShown, 1);
    EXPECT_EQ(cellText(0, 0, 20), "TESSERA v1.53 Stereo");
    key(kKeyF9);
    EXPECT_EQ(packerShown, 1);
}

// --- Prompts ---------------------------------------------------------------------------------

std::string centred(const std::string& text) {
    std::string row(43, ' ');
    row.replace(size_t((80 - int(text.size())) / 2 - 17), text.size(), text);
    return row;
}

void expectPromptRowCleared() {
    for (int x = 20; x < 60; ++x) {
        const ScreenCell& cell = textScreen.cells[27 * kScreenColumns + x];
        EXPECT_EQ(cell.character, ' ') << x;
        EXPECT_EQ(cell.colour, 0) << x;
    }
}

struct QuitCase {
    const char* name;
    void (*answer)();
    uint8_t quits;
};

TEST_F(GlobalKeysTest, QuitPromptAnswers) {
    const QuitCase cases[] = {
        {"y", [] { key_script::type('y'); }, 1},
        {"Y", [] { key_script::type('Y'); }, 1},
        {"n", [] { key_script::type('n'); }, 0},
        {"Return", [] { key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN); }, 0},
        {"F1", [] { key_script::press(SDLK_F1, SDL_SCANCODE_UNKNOWN); }, 0},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.name);
        key_script::install();
        promptRows.clear();
        quitRequested = 0;
        playerState = kPlayerStopped;
        c.answer();
        key(kKeyEscape, 27);
        EXPECT_EQ(quitRequested, c.quits);
        EXPECT_TRUE(key_script::allTaken());
        ASSERT_FALSE(promptRows.empty());
        EXPECT_EQ(promptRows.front(), centred("Really Quit (y/n)?"));
        EXPECT_EQ(playerState.load(), kPlayerStopped);   // F1 answered the prompt, it did not play
        expectPromptRowCleared();
    }
}

TEST_F(GlobalKeysTest, CloseDuringTheQuitPromptAnswersNoAndTheNextPassQuits) {
    key_script::close();
    key(kKeyEscape, 27);
    EXPECT_EQ(quitRequested, 0);
    EXPECT_EQ(closeRequested, 1);
    waitForInput();   // returns at once: the close request stays
    dispatchKey();
    EXPECT_EQ(quitRequested, 1);
}

// A song in which every part differs from its cleared contents.
void fillSong() {
    song.orderlists[0][0].bytes[0] = 0x20;
    song.patterns[0].rows[0] = {30, 0x10, 0x01};
    song.instruments[4].attackDecay = 0x99;
    song.filterTable.steps[3] = {0x11, 0x22, 0x33, 0x04};
    std::strcpy(song.author, "Author");
    recountSong();
    editorState.markChannel = 2;
    channelStates[1].mute = 1;
    channelStates[1].tempo = 9;
}

struct ClearCase {
    const char* answers;         // five answers, then the keys of the length prompt
    std::vector<SDL_Keycode> lengthKeys;
    bool orderlists, patterns, instruments, filterTable, names;
    int length;                  // defaultPatternLength afterwards
};

TEST_F(GlobalKeysTest, ClearDialogClearsWhatWasAnsweredYes) {
    const ClearCase cases[] = {
        {"ynyny", {}, true, false, true, false, true, 64},
        {"nnnnn", {}, false, false, false, false, false, 64},
        {"YYYYY", {SDLK_RETURN}, true, true, true, true, true, 64},
        {"nynnn", {SDLK_RIGHT, SDLK_RIGHT, SDLK_UP, SDLK_RETURN}, false, true, false, false, false, 73},
        {"nynnn", {SDLK_RIGHT, SDLK_RIGHT, SDLK_UP, SDLK_ESCAPE}, false, true, false, false, false, 64},
        {"nynnn", {SDLK_DOWN, SDLK_a, SDLK_F1, SDLK_RETURN}, false, true, false, false, false, 63},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.answers);
        key_script::install();
        promptRows.clear();
        defaultPatternLength = 64;
        fillSong();
        for (const char* a = c.answers; *a; ++a) key_script::type(*a);
        for (SDL_Keycode k : c.lengthKeys) key_script::press(k, SDL_SCANCODE_UNKNOWN);
        key(kKeyEscape, 27, 1);
        EXPECT_TRUE(key_script::allTaken());
        EXPECT_EQ(song.orderlists[0][0].bytes[0] == 0, c.orderlists);
        EXPECT_EQ(song.patterns[0].rows[0].note == kNoteRest, c.patterns);
        EXPECT_EQ(song.instruments[4].attackDecay == 0, c.instruments);
        EXPECT_EQ(song.filterTable.steps[3].control == 0x80, c.filterTable);
        EXPECT_EQ(song.author[0] == 0, c.names);
        EXPECT_EQ(defaultPatternLength, c.length);
        if (c.patterns) {
            EXPECT_EQ(song.patternLength[0], c.length);
        }
        // What every clear does, even with all answers no.
        EXPECT_EQ(editorState.markChannel, -1);
        EXPECT_EQ(playerState.load(), kRequestStop);
        EXPECT_EQ(channelStates[1].mute, 0);
        EXPECT_EQ(channelStates[1].tempo, 5);
        expectPromptRowCleared();
        playFrame();
    }
}

TEST_F(GlobalKeysTest, ClearDialogAsksInOrderAndShowsThePatternLength) {
    for (char a : std::string("nynnn")) key_script::type(a);
    key_script::press(SDLK_LEFT, SDL_SCANCODE_UNKNOWN);
    key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
    key(kKeyEscape, 27, 1);
    std::string lengthRow(43, ' ');
    lengthRow.replace(30 - 17, 15, "Pattern length:");
    std::string row64 = lengthRow, row60 = lengthRow;
    row64.replace(45 - 17, 2, "64");
    row60.replace(45 - 17, 2, "60");
    const std::vector<std::string> expected = {
        centred("Clear orderlists (y/n)?"), centred("Clear patterns (y/n)?"),
        centred("Clear instruments (y/n)?"), centred("Clear filtertable (y/n)?"),
        centred("Clear songname (y/n)?"), row64, row60,
    };
    // Between two prompts the row is blank for a moment; leave those out.
    std::vector<std::string> shown;
    for (const std::string& row : promptRows)
        if (row != std::string(43, ' ')) shown.push_back(row);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(defaultPatternLength, 60);
}

TEST_F(GlobalKeysTest, CloseDoesNotEndThePatternLengthPrompt) {
    for (char a : std::string("nynnn")) key_script::type(a);
    key_script::close();
    key_script::press(SDLK_UP, SDL_SCANCODE_UNKNOWN);
    key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
    key(kKeyEscape, 27, 1);
    EXPECT_TRUE(key_script::allTaken());
    EXPECT_EQ(defaultPatternLength, 65);
    EXPECT_EQ(song.patternLength[5], 65);
}

TEST_F(GlobalKeysTest, CloseDuringTheClearDialogAnswersTheRestNo) {
    fillSong();
    key_script::type('y');
    key_script::close();
    key(kKeyEscape, 27, 1);
    EXPECT_EQ(song.orderlists[0][0].bytes[0], 0);   // the first answer was yes
    EXPECT_EQ(song.patterns[0].rows[0].note, 30);
    EXPECT_EQ(song.instruments[4].attackDecay, 0x99);
    EXPECT_EQ(song.filterTable.steps[3].control, 0x11);
    EXPECT_STREQ(song.author, "Author");
}

struct LengthCase {
    int start;
    std::vector<int> codes;
    int want;
    bool ends;
};

TEST_F(GlobalKeysTest, PatternLengthPromptKeys) {
    const LengthCase cases[] = {
        {64, {kKeyRight, kKeyRight, kKeyUp}, 73, false},
        {3, {kKeyLeft}, 1, false},
        {79, {kKeyRight}, 80, false},
        {80, {kKeyUp}, 80, false},
        {1, {kKeyDown}, 1, false},
        {64, {kKeyDown, kKeyDown, kKeyLeft}, 58, false},
        {10, {'a', kKeyF1, kKeySpace, kKeyPageUp}, 10, false},
        {64, {kKeyRight, kKeyRight, kKeyUp, kKeyEscape}, 64, true},
        {64, {kKeyRight, kKeyReturn}, 68, true},
    };
    for (const LengthCase& c : cases) {
        defaultPatternLength = c.start;
        int ended = 0;
        for (int code : c.codes) ended = patternLengthPromptKey(code, c.start);
        EXPECT_EQ(defaultPatternLength, c.want) << "from " << c.start;
        EXPECT_EQ(ended != 0, c.ends) << "from " << c.start;
    }
}

}  // namespace
