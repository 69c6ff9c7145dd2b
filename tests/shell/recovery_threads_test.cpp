// SPDX-License-Identifier: GPL-2.0-or-later
// Recovery copies while the player plays the song on a thread of its own, as in the audio
// callback: the main thread types notes through the dispatcher and brings the copy up to date
// after each few keys. Under ThreadSanitizer this must report nothing; the copy must hold the
// song as a save would write it, and the song must play on throughout.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "shell/recovery.h"
#include "shell/song_status.h"
#include "song/file_io.h"
#include "song/song_file.h"
#include "support/temp_folder.h"
#include "support/player_thread.h"
#include "undo_test_support.h"

namespace {

using namespace undo_test;

TEST_F(UndoTest, RecoveryCopiesWhileTheSongPlaysOnItsOwnThread) {
    TempDir state("tessduo-recovery-threads");
    setenv("XDG_STATE_HOME", state.path.c_str(), 1);
    ASSERT_EQ(startRecovery(), 1);
    markSongInStep();
    for (int c = 0; c < kChannels; ++c) {
        clearPattern(song.patterns[c], 16);
        for (int r = 0; r < 16; r += 2) song.patterns[c].rows[r] = {uint8_t(36 + r + c), 0x08, 0x00};
    }
    recountSong();
    key(kKeyF1);

    PlayerThread player(std::chrono::microseconds(100));
    player.waitForFirstFrame();
    player.stoppedFrames = 0;

    key(kKeySpace, ' ');   // edit mode
    constexpr char kNotes[] = "zxcvbnm";
    constexpr SDL_Scancode kScancodes[] = {SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C, SDL_SCANCODE_V,
                                           SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M};
    for (int i = 0; i < 300; ++i) {
        key(kNotes[i % 7], kNotes[i % 7], 0, 0, kScancodes[i % 7]);
        if (i % 3 == 0) flushRecoveryCopy();
    }
    flushRecoveryCopy();
    EXPECT_TRUE(songHasUnsavedChanges());
    EXPECT_EQ(player.stoppedFrames.load(), 0) << "the copies never stopped the song";
    player.stop();
    EXPECT_GT(player.frames.load(), 10);

    std::vector<uint8_t> copy;
    ASSERT_EQ(readFileBytes(recoveryCopyPath().c_str(), 1 << 20, copy), 1);
    ByteWriter saved;
    encodeSongForSave(saved);
    EXPECT_EQ(copy, saved.bytes) << "the copy holds the song as a save writes it";

    // The musician's own end: nothing stays.
    finishRecovery();
    EXPECT_EQ(folderEntries(state.path + "/tessduo"), std::vector<std::string>{});
    unsetenv("XDG_STATE_HOME");
}

}  // namespace
