// SPDX-License-Identifier: GPL-2.0-or-later
// Typing into the pattern that plays while the real playroutine runs on a thread of its own:
// each key is handled under the player lock, as the dispatcher does, the song keeps playing
// and the edits land. Run under ThreadSanitizer this must report nothing.
#include <gtest/gtest.h>

#include <SDL_scancode.h>

#include <thread>

#include "console/keyboard.h"
#include "editor/editor_keys.h"
#include "editor/editor_state.h"
#include "editor/pattern_editor.h"
#include "player/play_control.h"
#include "player/player.h"
#include "support/player_thread.h"
#include "song/settings.h"
#include "song/song.h"

namespace {

struct Key {
    int code;
    int character;
    int modifier;
    int scancode;
};

constexpr int kFramesPerKey = 3;
int keysTyped = 0;

// One key as the dispatcher hands it over, then a few player frames.
void type(const Key& key, PlayerThread& player) {
    ++keysTyped;
    {
        PlayerGuard guard;
        keyCode = key.code;
        keyChar = key.character;
        modifierHeld = key.modifier;
        keyScancode = key.scancode;
        typedHexDigit = -1;
        patternEditorKey();
    }
    const int until = player.frames.load() + kFramesPerKey;
    for (long spins = 0; player.frames.load() < until && spins < 100000000; ++spins) std::this_thread::yield();
}

TEST(PatternEditorThreads, EditsWhilePlayingKeepTheSongPlaying) {
    settings = Settings{};
    removeClearListeners();
    addClearListener(playerClearListener);
    addClearListener(clearEditorForSong);
    resetEditorState();
    clearChannelStates();
    defaultPatternLength = 16;
    {
        PlayerGuard guard;
        clearSong(kClearAll);
    }
    followPlay = 0;
    startPlay(kRequestPlayFromStart, 0, 0);
    PlayerThread player;

    const Key space = {kKeySpace, ' ', 0, SDL_SCANCODE_SPACE};
    const Key z = {'z', 'z', 0, SDL_SCANCODE_Z};
    const Key c = {'c', 'c', 0, SDL_SCANCODE_C};
    const Key end = {kKeyEnd, 0, 0, SDL_SCANCODE_END};
    const Key home = {kKeyHome, 0, 0, SDL_SCANCODE_HOME};
    const Key insert = {kKeyInsert, 0, 0, SDL_SCANCODE_INSERT};
    const Key remove = {kKeyDelete, 127, 0, SDL_SCANCODE_DELETE};
    const Key transposeUp = {'q', 'Q', 1, SDL_SCANCODE_Q};
    const Key markAll = {'l', 'L', 1, SDL_SCANCODE_L};
    const Key copy = {'c', 'C', 1, SDL_SCANCODE_C};
    const Key paste = {'v', 'V', 1, SDL_SCANCODE_V};

    type(space, player);
    for (int round = 0; round < 20; ++round) {
        type(home, player);
        type(z, player);
        type(c, player);
        type(end, player);
        for (int i = 0; i < 8; ++i) type(insert, player);   // 24 rows
        for (int i = 0; i < 8; ++i) type(remove, player);   // back to 16
        type(home, player);
        type(transposeUp, player);
        type(markAll, player);
        type(copy, player);
        type(paste, player);   // the same rows again, over themselves
    }
    player.stop();

    EXPECT_EQ(playerState.load(), kPlayerPlaying);
    EXPECT_GE(player.frames.load(), keysTyped * kFramesPerKey) << "the player ran between the keys";
    EXPECT_EQ(song.patternLength[0], 16);
    // Each round typed C-2 and E-2 and moved them up a semitone.
    EXPECT_EQ(song.patterns[0].rows[0].note, 25);
    EXPECT_EQ(song.patterns[0].rows[1].note, 29);
    EXPECT_EQ(song.patterns[0].rows[2].note, kNoteRest);
    EXPECT_EQ(editorState.patternRow, 16);
    removeClearListeners();
}

}  // namespace
