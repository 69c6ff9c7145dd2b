// SPDX-License-Identifier: GPL-2.0-or-later
// The main screen drawn while the real playroutine runs on a thread of its own, as in the
// audio callback. Each redraw must show the player values of one frame: the rows, positions
// and play time it prints and the cursor moves of the follow view come from one copy.
// Run under ThreadSanitizer this must report nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "console/text_screen.h"
#include "editor/editor_state.h"
#include "editor/main_screen.h"
#include "support/player_thread.h"
#include "player/play_control.h"
#include "player/player.h"
#include "song/settings.h"
#include "song/song.h"

namespace {

constexpr int kRed = 12;

int number(int x, int y, int digits) { return std::stoi(cellText(x, y, digits)); }

TEST(MainScreenThreads, EveryRedrawShowsOnePlayerFrame) {
    textScreen.ready = 1;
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
        // Channel 3 plays a shorter pattern, so the channels' rows differ.
        song.patterns[2].rows[20].note = kNoteEndRow;
        recountSong();
    }
    startPlay(kRequestPlayFromStart, 1, 0);

    PlayerThread player;
    while (player.frames.load() == 0) std::this_thread::yield();

    // Follow play until the shown rows have moved on twice, then the edit view until they
    // have done so again there; the pass limit only ends a player that stopped advancing.
    std::set<int> followRows, editRows;
    bool editView = false;
    for (int pass = 0; pass < 5000000 && editRows.size() < 3; ++pass) {
        if (!editView && followRows.size() >= 3) {
            startPlay(kRequestPlayFromStart, 0, 0);
            editorState.patternRow = 0;
            editorState.patternViewTop = -11;
            editView = true;
        }
        editorState.patternChannel = pass % kChannels;
        drawMainScreen();
        if (cellText(10, 26, 7) != "PLAYING") continue;   // the request not handled yet
        const EditorState& e = editorState;
        const int c = e.patternChannel;
        const int statusRow = number(60 + 7 * c + 4, 27, 2);
        const int patternLength = song.patternLength[e.channelPattern[c]];
        if (!editView) {
            // The cursor row the follow view set is the row drawn on line 11 in light red
            // and the row the status row shows (0 there once the end row is reached).
            ASSERT_EQ(number(11 * c, 14, 2), e.patternRow) << pass;
            ASSERT_EQ(textScreen.cells[14 * kScreenColumns + 11 * c + 2].colour, kRed) << pass;
            ASSERT_EQ(e.patternViewTop, e.patternRow - 11);
            ASSERT_TRUE(statusRow == e.patternRow ||
                        (e.patternRow == patternLength && statusRow == 0))
                << pass << " status " << statusRow << " row " << e.patternRow;
            followRows.insert(e.patternRow);
        } else {
            // Rows 0 to 10 are shown; a light red row there is the one the status names.
            for (int r = 1; r <= 10; ++r) {   // row 0 is the green edit row
                if (textScreen.cells[(14 + r) * kScreenColumns + 11 * c + 2].colour == kRed) {
                    ASSERT_EQ(r, statusRow) << pass;
                }
            }
            editRows.insert(statusRow);
        }
        ASSERT_LT(number(14, 27, 2), 60);   // play time seconds
    }
    player.stop();
    EXPECT_GE(followRows.size(), 3u);
    EXPECT_GE(editRows.size(), 3u);

    removeClearListeners();
    followPlay = 0;
    textScreen.ready = 0;
}

}  // namespace
