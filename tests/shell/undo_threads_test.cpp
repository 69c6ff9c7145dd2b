// SPDX-License-Identifier: GPL-2.0-or-later
// Undo and redo while the player plays the song on a thread of its own, as in the audio
// callback: the main thread types pattern editor keys through the dispatcher, clears with the
// dialog and takes steps back and forth. Under ThreadSanitizer this must report nothing, and
// the song must play on throughout.
#include <chrono>
#include <iterator>
#include <thread>

#include "support/player_thread.h"
#include "undo_test_support.h"

namespace {

using namespace undo_test;

void buildPlayingSong() {
    song.instruments[1] = {0x09, 0xA9, 0x41, 0x20, 0x20, 0xC0, 0x01, 0, "Lead"};
    song.wavetables[1].pairs[0] = {0x41, 0x00};
    song.wavetables[1].pairs[1] = {0xFF, 0x00};
    song.filterTable.steps[1] = {0xF1, 0x1F, 0x40, 0x00};
    for (int c = 0; c < kChannels; ++c) {
        clearPattern(song.patterns[c], 16);
        for (int r = 0; r < 16; r += 2) song.patterns[c].rows[r] = {uint8_t(36 + r + c), 0x08, 0x00};
    }
    recountSong();
}

TEST_F(UndoTest, UndoAndRedoWhileTheSongPlaysOnItsOwnThread) {
    buildPlayingSong();
    key(kKeyF1);
    PlayerThread player(std::chrono::microseconds(100));
    player.waitForFirstFrame();
    player.stoppedFrames = 0;

    // Editor keys through the dispatcher, which holds the lock around the editor as it
    // always does: notes, rows inserted and deleted, transposes, the end row moved.
    struct EditorKey {
        int code, character, shift, scancode;
    };
    const EditorKey keys[] = {
        {'z', 'z', 0, SDL_SCANCODE_Z},    {'x', 'x', 0, SDL_SCANCODE_X},
        {kKeyInsert, 0, 0, SDL_SCANCODE_UNKNOWN}, {'q', 'Q', 1, SDL_SCANCODE_Q},
        {kKeyDelete, 127, 0, SDL_SCANCODE_UNKNOWN}, {kKeyRight, 0, 1, SDL_SCANCODE_UNKNOWN},
        {'c', 'c', 0, SDL_SCANCODE_C},    {kKeyEnd, 0, 0, SDL_SCANCODE_UNKNOWN},
        {kKeyInsert, 0, 0, SDL_SCANCODE_UNKNOWN}, {'a', 'A', 1, SDL_SCANCODE_A},
    };
    key(kKeySpace, ' ');   // edit mode
    constexpr int kRounds = 3000;
    for (int i = 0; i < kRounds; ++i) {
        const EditorKey& k = keys[i % std::size(keys)];
        key(k.code, k.character, k.shift, 0, k.scancode);
        if (i % 3 == 0) undo();
        if (i % 5 == 0) undo();
        if (i % 4 == 0) redo();
    }
    EXPECT_GT(undoStepsAvailable(), kRounds / 10) << "the keys changed the song";
    // Every step back to the start and forward again while it plays.
    while (undoStepsAvailable() > 0) undo();
    while (redoStepsAvailable() > 0) redo();
    const int framesBeforeStop = player.frames.load();
    while (player.frames.load() < framesBeforeStop + 10) std::this_thread::yield();
    EXPECT_EQ(player.stoppedFrames.load(), 0) << "undo and redo never stopped the song";

    // A whole clear with the dialog, and its undo, while it plays.
    for (char a : std::string("yyyyy")) key_script::type(a);
    key_script::press(SDLK_RETURN, SDL_SCANCODE_UNKNOWN);
    const Moment beforeClear = now();
    key(kKeyEscape, 27, 1);
    undo();
    expectSongAndView(beforeClear, "undo of the clear");   // the player only reads the song
    player.stop();
    EXPECT_GT(player.frames.load(), 10);
}

}  // namespace
