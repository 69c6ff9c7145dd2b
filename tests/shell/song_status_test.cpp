// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the song has unsaved changes, through the undo history's state numbers: a table of
// edits, saves and loads (of real files), undo and redo, each with the answer it leaves; the
// recovery side file's text; and where the recovery folder is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/recovery.h"
#include "shell/settings_file.h"
#include "shell/song_status.h"
#include "shell/undo.h"
#include "song/file_io.h"
#include "song/song.h"
#include "song/song_file.h"
#include "support/temp_folder.h"

namespace {

// One key's worth: the change inside an undo step, as the dispatcher brackets every key.
void editNote(int row, uint8_t note) {
    // The write to the song has to lie between these two calls to become an undo step. Writing a
    // note that is already there must not change the answer: after a redo to the saved state, note
    // 24 in row 0 again still counts as saved.
    beginUndoStep();
    song.patterns[0].rows[row].note = note;
    endUndoStep();
    endSongStatusKey();
}

// One row of a running story: it works on the song, history and saved state that the rows before
// it left, so rows cannot be reordered or removed on their own.
struct Action {
    const char* what;
    // A plain function pointer, which lambdas without captures convert to. The file is passed to
    // every action so that saveTo and loadFrom fit the same type.
    void (*run)(const std::string& file);
    bool unsaved;
};

void saveTo(const std::string& file) {
    beginUndoStep();
    // A local copy, so that saveSong and noteSongFileUsed work on the same string while the
    // caller's stays as it is.
    std::string path = file;
    ASSERT_EQ(saveSong(path), 1);
    noteSongFileUsed(path.c_str());
    endUndoStep();
    endSongStatusKey();
}

void loadFrom(const std::string& file) {
    // The whole load is one undo step, so a single undo brings back the song from before it and a
    // redo returns to the loaded state.
    beginUndoStep();
    ASSERT_EQ(loadSong(file), 1);
    noteSongFileUsed(file.c_str());
    endUndoStep();
    endSongStatusKey();
}

// The answer depends on whether the current state is the one last saved or loaded, in either
// direction: undoing past the save gives true just as a new edit does, and a redo back to it gives
// false. Forgetting the history does not alter the answer.
const Action kActions[] = {
    {"start", [](const std::string&) {}, false},
    {"a note", [](const std::string&) { editNote(0, 24); }, true},
    {"saved", saveTo, false},
    {"a second note", [](const std::string&) { editNote(1, 26); }, true},
    {"undone to the save", [](const std::string&) { undoStep(); }, false},
    {"undone past it", [](const std::string&) { undoStep(); }, true},
    {"redone to it", [](const std::string&) { redoStep(); }, false},
    {"the same byte written again", [](const std::string&) { editNote(0, 24); }, false},
    {"history forgotten", [](const std::string&) { clearUndoHistory(); }, false},
    {"a note after that", [](const std::string&) { editNote(2, 28); }, true},
    {"the song cleared", [](const std::string&) {
         beginUndoStep();
         clearSong(kClearAll);
         endUndoStep();
     }, true},
    {"loaded", loadFrom, false},
    {"the load undone", [](const std::string&) { undoStep(); }, true},
    {"the load redone", [](const std::string&) { redoStep(); }, false},
    {"a new note drops the redo steps", [](const std::string&) {
         // Undoing the load makes the loaded state a redo step, and the edit then drops it. The
         // new state must not be taken for the loaded one, although both follow the same step.
         undoStep();
         editNote(3, 30);
     }, true},
};

TEST(SongStatus, FollowsEditsSavesLoadsAndUndo) {
    TempDir folder("tessduo-song-status");
    const std::string file = folder.file("tune.sng");
    // Order matters: the song is cleared and old steps are dropped first, and only then is the
    // resulting state marked as the saved one.
    clearSong(kClearAll);
    clearUndoHistory();
    markSongInStep();
    for (const Action& action : kActions) {
        action.run(file);
        EXPECT_EQ(songHasUnsavedChanges(), action.unsaved) << action.what;
    }
    char resolved[4096];
    // The source holds the resolved path, so the expected one goes through realpath too; the
    // temporary folder may itself lie behind a symbolic link.
    ASSERT_NE(realpath(file.c_str(), resolved), nullptr);
    EXPECT_EQ(songSource().path, resolved) << "the file loaded last";
    EXPECT_GT(songSource().time, 0);
    clearUndoHistory();
}

// Steps that fall out of a full history keep their numbers: undoing all that is left does not
// reach a state that only looks like the saved one.
TEST(SongStatus, AFullHistoryForgetsTheOldestStepsButNotTheSavedState) {
    clearSong(kClearAll);
    clearUndoHistory();
    markSongInStep();
    // Ten edits more than the history holds, so the marked state falls out. When a row comes round
    // again after 64 edits its note differs, since 64 is no multiple of 90, so the write is a real
    // change.
    for (int i = 0; i < kUndoSteps + 10; ++i) editNote(i % 64, uint8_t(i % 90));
    // undoStep returns a false value once nothing is left, which ends the loop at the oldest step
    // still held.
    while (undoStep()) {
    }
    EXPECT_TRUE(songHasUnsavedChanges()) << "the saved state is no longer reachable";
    clearUndoHistory();
}

// A source to be written as text, and what must come back when that text is parsed.
struct InfoCase {
    const char* what;
    SongSource source;
    SongSource expected;
};

// A path with a line break is not stored, and its time goes with it: 5 comes back as 0, so a time
// never stands without a path.
const InfoCase kInfoCases[] = {
    {"a file", {"/home/user/tunes/night ferry.sng", 1767551234}, {"/home/user/tunes/night ferry.sng", 1767551234}},
    {"no file", {"", 0}, {"", 0}},
    {"a name with a line break names none", {"/tmp/a\nb.sng", 5}, {"", 0}},
};

TEST(RecoveryInfo, RoundTrips) {
    for (const InfoCase& c : kInfoCases) {
        const SongSource read = parseRecoveryInfo(recoveryInfoText(c.source));
        EXPECT_EQ(read.path, c.expected.path) << c.what;
        EXPECT_EQ(read.time, c.expected.time) << c.what;
    }
}

// Text that cannot be read must give the same empty source as a song without a file.
TEST(RecoveryInfo, DamagedTextGivesNoSource) {
    for (const char* text : {"", "garbage", "time=abc\n", "\n\n\n"}) {
        const SongSource read = parseRecoveryInfo(text);
        EXPECT_EQ(read.path, "") << text;
        EXPECT_EQ(read.time, 0) << text;
    }
}

struct FolderCase {
    const char* name;
    const char* xdgStateHome;   // null: unset
    const char* expected;
};

// As with the configuration folder, only an absolute XDG_STATE_HOME counts; other values fall back
// to .local/state below HOME.
const FolderCase kFolderCases[] = {
    {"XDG_STATE_HOME set", "/somewhere/state", "/somewhere/state/tessduo"},
    {"XDG_STATE_HOME empty", "", "/home/user/.local/state/tessduo"},
    {"XDG_STATE_HOME unset", nullptr, "/home/user/.local/state/tessduo"},
    {"XDG_STATE_HOME relative", "state", "/home/user/.local/state/tessduo"},
};

TEST(RecoveryFolder, FollowsTheEnvironment) {
    const char* oldHome = getenv("HOME");
    // Both values are copied before the loop, because setenv may invalidate what getenv returned.
    const std::string savedHome = oldHome ? oldHome : "";
    const char* oldState = getenv("XDG_STATE_HOME");
    const std::string savedState = oldState ? oldState : "";
    for (const FolderCase& c : kFolderCases) {
        if (c.xdgStateHome) setenv("XDG_STATE_HOME", c.xdgStateHome, 1);
        else unsetenv("XDG_STATE_HOME");
        // A fixed HOME gives the fallback rows a known answer on any machine.
        setenv("HOME", "/home/user", 1);
        EXPECT_EQ(recoveryFolder(), c.expected) << c.name;
    }
    // Unset and empty are different states, so each variable is either set to its old value or
    // removed again.
    if (oldState) setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
}

}  // namespace
