// SPDX-License-Identifier: GPL-2.0-or-later
// Packed songs play on the C64 routine as in the tracker: each corpus song, packed by the real
// packer and relocated to two start addresses and two pairs of SID addresses, is run call by
// call in the test CPU and compared with the tracker's playFrame images frame by frame.
#include <gtest/gtest.h>

#include <string>

#include "c64_machine.h"
#include "corpus.h"

namespace {

const C64Placement kPlacements[] = {
    {0x1000, 0xD400, 0xD500},
    {0xA300, 0xD420, 0xDE00},
    {0x0800, 0xD400, 0x0000},   // the second chip's voice base wraps below $0000
};

const PlaySettings kSettings[] = {
    {1, 2},
    {1, 1},
    {2, 2},
};

std::string hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", value);
    return text;
}

TEST(PlayroutineDifferential, EveryCorpusSongPlaysAsInTheTracker) {
    for (const CorpusSong& corpusSong : corpusSongs()) {
        for (const PlaySettings& play : kSettings) {
            if (play.speedMultiplier > 1 && !corpusSong.slowRows) continue;
            for (const C64Placement& at : kPlacements) {
                for (int subtune = 0; subtune < corpusSong.subtunes; ++subtune) {
                    SCOPED_TRACE(std::string(corpusSong.name) + ", subtune " + std::to_string(subtune) +
                                 ", speed " + std::to_string(play.speedMultiplier) + ", hard restart " +
                                 std::to_string(play.hardRestartFrames) + ", at " + hex4(at.start) + " with SIDs " +
                                 hex4(at.sid1) + " and " + hex4(at.sid2));
                    applyPlaySettings(play);
                    buildCorpusSong(corpusSong);
                    const int frames = corpusSong.frames * play.speedMultiplier;
                    const std::vector<TraceFrame> tracker = trackerFrames(subtune, frames);
                    ASSERT_EQ(playerState.load(), kPlayerPlaying) << "the tracker must not reach a song end";
                    C64Machine machine;
                    std::string error;
                    ASSERT_EQ(loadPackedSong(machine, at, error), 1) << error;
                    const std::vector<TraceFrame> c64 = recordPlayCalls(machine, subtune, frames);
                    ASSERT_EQ(c64.size(), tracker.size()) << "a call did not return";
                    EXPECT_TRUE(sameTrace(tracker, c64, differenceMask()));
                }
            }
        }
    }
}

}  // namespace
