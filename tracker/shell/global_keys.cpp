// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/global_keys.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/text_screen.h"
#include "editor/editor_keys.h"
#include "editor/editor_state.h"
#include "editor/instrument_editor.h"
#include "editor/main_screen.h"
#include "editor/orderlist_editor.h"
#include "editor/pattern_editor.h"
#include "editor/song_name_editor.h"
#include "player/play_control.h"
#include "player/player.h"
#include "shell/file_names.h"
#include "shell/main_loop.h"
#include "shell/routine_meter_feed.h"
#include "shell/scope_control.h"
#include "shell/song_status.h"
#include "shell/undo.h"
#include "song/byte_stream.h"
#include "song/file_io.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_load.h"

namespace {

constexpr int kPromptRow = 27;
constexpr int kPromptColour = 15;
constexpr int kPromptClearColumn = 20;
constexpr int kPromptClearCells = 40;
constexpr size_t kPromptCentreColumns = 80;   // printCentred centres on these
constexpr int kLengthLabelColumn = 30;
constexpr int kLengthValueColumn = 45;
constexpr int kHighestOctave = kOctaves - 1;

// Indexed by EditMode.
constexpr EditorKeyHandler kEditorKeyHandlers[kEditModes] = {
    patternEditorKey,
    orderlistEditorKey,
    instrumentEditorKey,
    songNameEditorKey,
};

// --- Instrument and filter step by character ------------------------------------------------

struct StepCharacter {
    int character;
    int step;
};
constexpr StepCharacter kStepCharacters[] = {{'+', 1}, {'-', -1}};

void stepInstrumentAndFilter(int step) {
    EditorState& e = editorState;
    bool instrumentRows = e.instrumentRow <= kInstrumentRowFilterToUse;
    if (e.editMode == PatternEdit || (e.editMode == InstrumentEdit && instrumentRows)) {
        int next = e.instrument + step;
        e.instrument = next < 0 ? 0 : next > kInstruments - 1 ? kInstruments - 1 : next;
        e.wavePosition = 0;
        e.waveViewTop = 0;
    }
    if (e.editMode == InstrumentEdit && e.instrumentRow >= kInstrumentRowFilterControl)
        e.filterNumber = (e.filterNumber + step) & (kFilterSteps - 1);
}

// --- Global keys by key code ---------------------------------------------------------------

void requestPlay(int request) {
    startPlay(request, modifierHeld, editorState.subtune);
    meterPlayRequested(request, editorState.subtune);
}
void playFromBeginning() { requestPlay(kRequestPlayFromStart); }
void playFromStartPositions() { requestPlay(kRequestPlayFromPositions); }
void playPatterns() { requestPlay(kRequestLoopPatterns); }
void stopPlaying() {
    stopPlay();
    meterStopRequested();
}
void muteCursorChannel() { toggleMute(editorState.patternChannel); }

// The octave keys stay out of the texts being typed.
bool typingText() {
    const EditorState& e = editorState;
    return e.editMode == SongNameEdit ||
           (e.editMode == InstrumentEdit && e.instrumentRow == kInstrumentRowName);
}

void octaveDown() {
    if (!typingText() && editorState.octave > 0) --editorState.octave;
}

void octaveUp() {
    if (!typingText() && editorState.octave < kHighestOctave) ++editorState.octave;
}

// Keeps the completed name for the next time, within the buffer.
void storeName(char* buffer, const std::string& name) {
    std::snprintf(buffer, kFileNameBytes, "%s", name.c_str());
}

// The line of a load or save while it waits for its key: the main screen's redraw would
// paint the status items of the bottom row over a line longer than the prompts', so the row
// is given to the line alone.
std::string fileLineText;

void printFileLine() {
    fillCells(0, kPromptRow, 0, kScreenColumns);
    printCentred(kPromptRow, kPromptColour, fileLineText.c_str());
}

void redrawWithFileLine() {
    drawMainScreen();
    printFileLine();
    flushScreen();
}

// "HEAD NAME TAIL" on the bottom row until the next key, which does nothing else. A name too
// long for the row keeps its end, where the file's own name is.
void showFileLine(const std::string& head, const char* name, const std::string& tail) {
    const size_t fixed = head.size() + tail.size();
    const size_t room = fixed < kPromptCentreColumns ? kPromptCentreColumns - fixed : 0;
    std::string shown = name;
    if (shown.size() > room) shown = room > 3 ? "..." + shown.substr(shown.size() - (room - 3)) : "";
    fileLineText = (head + shown + tail).substr(0, kPromptCentreColumns);
    redrawWithFileLine();
    waitForKey(stepCursorPhase, redrawWithFileLine);
    clearCells(0, kPromptRow, kScreenColumns);
}

// "ACTION: NAME: REASON".
void showFileFailure(const char* action, const char* name, const char* reason) {
    showFileLine(std::string(action) + ": ", name, std::string(": ") + reason);
}

// Reads the whole file before the lock is taken; a file that cannot be read is reported.
bool readForLoad(const char* name, size_t maxBytes, std::vector<uint8_t>& bytes) {
    if (readFileBytes(name, maxBytes, bytes)) return true;
    showLoadFailure(name, std::strerror(errno));
    return false;
}

// File reads and writes run outside the player lock; only the change of the song is locked.
void loadFromSelector() {
    if (!dialogEntries.fileSelector) return;
    const EditorState& e = editorState;
    std::vector<uint8_t> bytes;
    if (e.editMode == InstrumentEdit) {
        if (e.instrument == 0) return;
        if (!dialogEntries.fileSelector(instrumentFileName, instrumentFileFilter,
                                        "LOAD INSTRUMENT", kSelectorLoad))
            return;
        if (!readForLoad(instrumentFileName, kMaxInstrumentFileBytes, bytes)) return;
        int loaded = 0;
        LoadNote note = LoadNote::None;
        {
            PlayerGuard guard;
            loaded = loadInstrumentNoting(bytes.data(), bytes.size(), e.instrument, note);
        }
        if (!loaded) showLoadFailure(instrumentFileName, "not an instrument file");
        else showLoadNote(instrumentFileName, note);
        return;
    }
    if (!dialogEntries.fileSelector(songFileName, songFileFilter, "LOAD SONG", kSelectorLoad))
        return;
    if (!readForLoad(songFileName, maxSongFileBytes(kChannels), bytes)) return;
    int loaded = 0;
    LoadNote note = LoadNote::None;
    {
        PlayerGuard guard;
        // The load clears the song, which empties the instrument clipboard like a clear of
        // the instruments; the clipboards survive a load so an instrument can be carried
        // into another song.
        const InstrumentClipboard carried = e.instrumentClipboard;
        loaded = loadSongNoting(bytes.data(), bytes.size(), note);
        editorState.instrumentClipboard = carried;
    }
    // The line waits inside this key, so the load is still recorded as its undo step.
    if (!loaded) {
        showLoadFailure(songFileName, kNotASongFile);
    } else {
        noteSongFileUsed(songFileName);
        showLoadNote(songFileName, note);
    }
}

void saveFromSelector() {
    if (!dialogEntries.fileSelector) return;
    const EditorState& e = editorState;
    ByteWriter out;
    std::string path;
    if (e.editMode == InstrumentEdit) {
        if (e.instrument == 0) return;
        if (!dialogEntries.fileSelector(instrumentFileName, instrumentFileFilter,
                                        "SAVE INSTRUMENT", kSelectorSave))
            return;
        path = instrumentFileName;
        completeFileName(path, kInstrumentExtension);
        storeName(instrumentFileName, path);
        PlayerGuard guard;
        encodeInstrumentForSave(out, e.instrument);
    } else {
        if (!dialogEntries.fileSelector(songFileName, songFileFilter, "SAVE SONG", kSelectorSave))
            return;
        path = songFileName;
        completeFileName(path, kSongExtension);
        storeName(songFileName, path);
        PlayerGuard guard;
        encodeSongForSave(out);
    }
    if (!writeFileAtomic(path.c_str(), out.bytes.data(), out.bytes.size()))
        showFileFailure("Save failed", path.c_str(), std::strerror(errno));
    else if (e.editMode != InstrumentEdit)
        noteSongFileUsed(path.c_str());
}

void openPacker() {
    if (dialogEntries.packerDialog) dialogEntries.packerDialog();
}

void openHelp() {
    if (!dialogEntries.showHelp) return;
    dialogEntries.showHelp();
    drawFullScreen();
}

enum class Modifier { Any, Held, NotHeld };

struct GlobalKey {
    int code;
    Modifier modifier;
    void (*action)();
};

constexpr GlobalKey kGlobalKeys[] = {
    {kKeyF1, Modifier::Any, playFromBeginning},
    {kKeyF2, Modifier::Any, playFromStartPositions},
    {kKeyF3, Modifier::Any, playPatterns},
    {kKeyF4, Modifier::Held, muteCursorChannel},
    {kKeyF4, Modifier::NotHeld, stopPlaying},
    {kKeyF5, Modifier::Any, [] { editorState.editMode = PatternEdit; }},
    {kKeyF6, Modifier::Any, [] { editorState.editMode = OrderlistEdit; }},
    {kKeyF7, Modifier::Any, [] { editorState.editMode = InstrumentEdit; }},
    {kKeyF8, Modifier::Any, [] { editorState.editMode = SongNameEdit; }},
    {kKeyF9, Modifier::Any, openPacker},
    {kKeyF10, Modifier::Any, loadFromSelector},
    {kKeyF11, Modifier::Any, saveFromSelector},
    {kKeyF12, Modifier::Any, openHelp},
    {kKeyEscape, Modifier::Held, runClearDialog},
    {kKeyEscape, Modifier::NotHeld, runQuitPrompt},
    {kKeyKeypadDivide, Modifier::Any, octaveDown},
    {kKeyKeypadMultiply, Modifier::Any, octaveUp},
    {kKeyPause, Modifier::Any, toggleScopes},
};

bool modifierMatches(Modifier modifier) {
    if (modifier == Modifier::Held) return modifierHeld != 0;
    if (modifier == Modifier::NotHeld) return modifierHeld == 0;
    return true;
}

// --- Pattern length prompt -----------------------------------------------------------------

struct LengthKey {
    int code;
    int delta;
};
constexpr LengthKey kLengthKeys[] = {
    {kKeyUp, 1}, {kKeyDown, -1}, {kKeyRight, 4}, {kKeyLeft, -4}};

void printPatternLength() {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", defaultPatternLength);
    printText(kLengthValueColumn, kPromptRow, kPromptColour, number);
}

}  // namespace

void findTypedHexDigit() {
    static const char kHexDigits[] = "0123456789abcdef";
    typedHexDigit = -1;
    int c = std::tolower(keyChar & 0xFF);
    for (int d = 0; d < 16; ++d) {
        if (c != kHexDigits[d]) continue;
        if (d < 10 || !modifierHeld) typedHexDigit = d;
        return;
    }
}

int askYesNo(const char* question) {
    printCentred(kPromptRow, kPromptColour, question);
    waitForInput();
    clearCells(kPromptClearColumn, kPromptRow, kPromptClearCells);
    return !closeRequested && (keyChar == 'y' || keyChar == 'Y');
}

int askLongYesNo(const char* question) {
    fileLineText = std::string(question).substr(0, kPromptCentreColumns);
    redrawWithFileLine();
    waitForKey(stepCursorPhase, redrawWithFileLine);
    clearCells(0, kPromptRow, kScreenColumns);
    return !closeRequested && (keyChar == 'y' || keyChar == 'Y');
}

int patternLengthPromptKey(int code, int startLength) {
    if (code == kKeyReturn) return 1;
    if (code == kKeyEscape) {
        defaultPatternLength = startLength;
        return 1;
    }
    for (const LengthKey& key : kLengthKeys) {
        if (key.code != code) continue;
        int length = defaultPatternLength + key.delta;
        defaultPatternLength = length < kMinPatternLength   ? kMinPatternLength
                               : length > kMaxPatternLength ? kMaxPatternLength
                                                            : length;
    }
    return 0;
}

void askPatternLength() {
    const int startLength = defaultPatternLength;
    printText(kLengthLabelColumn, kPromptRow, kPromptColour, "Pattern length:");
    printPatternLength();
    int done = 0;
    while (!done) {
        waitForInput();
        done = patternLengthPromptKey(keyCode, startLength);
        printPatternLength();
    }
    clearCells(kPromptClearColumn, kPromptRow, kPromptClearCells);
}

void runClearDialog() {
    ClearSelection selection{};
    selection.orderlists = askYesNo("Clear orderlists (y/n)?");
    selection.patterns = askYesNo("Clear patterns (y/n)?");
    selection.instruments = askYesNo("Clear instruments (y/n)?");
    selection.filterTable = askYesNo("Clear filtertable (y/n)?");
    selection.names = askYesNo("Clear songname (y/n)?");
    if (selection.patterns) askPatternLength();
    PlayerGuard guard;
    clearSong(selection);
}

void runQuitPrompt() {
    if (askYesNo("Really Quit (y/n)?")) quitRequested = 1;
}

void showLoadFailure(const char* name, const char* reason) { showFileFailure("Load failed", name, reason); }

void showLoadNote(const char* name, LoadNote note) {
    if (note == LoadNote::EndsEarly) showFileLine("Loaded ", name, ": the file ends early; the rest is empty");
    if (note == LoadNote::ThreeChannelSong)
        showFileLine("Loaded ", name, ": a three-channel song, converted to six channels");
}

namespace {

// Everything a key does apart from undo and redo.
void dispatchToModes() {
    findTypedHexDigit();
    keyTakenByPlace = 0;
    {
        // The player reads what the editors change; no editor waits for a key.
        PlayerGuard guard;
        kEditorKeyHandlers[editorState.editMode & (kEditModes - 1)]();
    }

    for (const StepCharacter& key : kStepCharacters)
        if (keyChar == key.character && !keyTakenByPlace) stepInstrumentAndFilter(key.step);

    if (closeRequested) quitRequested = 1;

    for (const GlobalKey& key : kGlobalKeys) {
        if (key.code == keyCode && modifierMatches(key.modifier)) {
            key.action();
            break;
        }
    }
}

}  // namespace

// Undo and redo come before any editor sees the key; every other key, dialogs and loads
// included, is one undo step of whatever it changed in the song.
void dispatchKey() {
    if (undoKey()) {
        if (closeRequested) quitRequested = 1;
        return;
    }
    beginUndoStep();
    dispatchToModes();
    endUndoStep();
    endSongStatusKey();
}
