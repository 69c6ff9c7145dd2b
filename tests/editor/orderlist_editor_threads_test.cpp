// SPDX-License-Identifier: GPL-2.0-or-later
// Orderlist keys typed while the real playroutine reads the lists on a thread of its own:
// the editor takes the player lock for each key, so under ThreadSanitizer this reports
// nothing, and the lists come out as the keys made them.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "editor/editor_state.h"
#include "orderlist_keys.h"
#include "player/play_control.h"
#include "player/player.h"
#include "support/player_thread.h"
#include "song/settings.h"
#include "song/song.h"

namespace {

using namespace orderlist_keys;

TEST(OrderlistEditorThreads, KeysWhileThePlayerReadsTheLists) {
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
        for (int c = 0; c < kChannels; ++c) {
            clearPattern(song.patterns[c], 1);   // one-row patterns: an orderlist step every row
            song.orderlists[1][c] = song.orderlists[0][c];
        }
        recountSong();
    }
    editorState.editMode = OrderlistEdit;
    startPlay(kRequestPlayFromStart, 0, 0);

    PlayerThread player;
    // Each round grows and shrinks the list of the cursor channel and leaves it as it was:
    // a new first entry C0, an entry appended and removed, the first entry removed; a cut and
    // paste; a subtune there and back, which stops the song, and a new start.
    const std::vector<Key> round = {kHome, kInsert, hex('c'), hex('0'), kEnd, kInsert, kDelete,
                                    kHome, kDelete, letter('x', 1), letter('v', 1),
                                    kNextSubtune, kPreviousSubtune, kDown};
    for (int r = 0; r < 400; ++r) {
        // The player has taken the start: the song it plays while the keys come is whole.
        while (playerState.load() == kRequestPlayFromStart) std::this_thread::yield();
        ASSERT_EQ(playerState.load(), kPlayerPlaying) << "round " << r;
        pressAll(round);
        ASSERT_EQ(editorState.editMode, OrderlistEdit);
        startPlay(kRequestPlayFromStart, 0, editorState.subtune);
    }
    const int frames = player.frames.load();
    player.stop();

    for (int c = 0; c < kChannels; ++c) {
        char want[16];
        std::snprintf(want, sizeof want, "%02X FF 00", c);
        EXPECT_EQ(listText(0, c), want) << "channel " << c + 1;
    }
    EXPECT_GT(frames, 0);
    removeClearListeners();
}

}  // namespace
