// SPDX-License-Identifier: GPL-2.0-or-later
// What the main loop tells the tracker's raster-time meter: a key that changed the song (one
// undo step, or an undo) repacks it, a key that changed nothing does not, a change of the
// packer settings repacks with them, and nothing reaches a meter that was not started.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "console/datafile.h"
#include "corpus.h"
#include "data/builtin_archive.h"
#include "packed_c64.h"
#include "player/player.h"
#include "player/player_lock.h"
#include "shell/routine_meter_feed.h"
#include "shell/undo.h"
#include "song/settings.h"
#include "song/song.h"

namespace {

constexpr int kFrame = 40;

PlayedFrame heardFromStart(int64_t play) {
    PlayedFrame heard;
    heard.play = play;
    heard.frame = kFrame;
    heard.request = kRequestPlayFromStart;
    return heard;
}

RoutineMeterView settled(int64_t play) {
    EXPECT_TRUE(trackerMeter().waitUntilSettled(60000));
    trackerMeter().viewOf(heardFromStart(play));
    EXPECT_TRUE(trackerMeter().waitUntilSettled(60000));
    return trackerMeter().viewOf(heardFromStart(play));
}

// One key's edit as the dispatcher brackets it.
void restEverywhereAsOneKey() {
    beginUndoStep();
    {
        PlayerGuard guard;
        for (Pattern& p : song.patterns)
            for (PatternRow& r : p.rows)
                if (r.note != kNoteEndRow) r = PatternRow{kNoteRest, 0, 0};
    }
    endUndoStep();
}

class MeterFeed : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openArchive(builtinArchive, builtinArchiveSize));
        applyPlaySettings({1, 2});
        buildCorpusSong(corpusSongs()[0]);
        clearUndoHistory();
    }
    void TearDown() override {
        stopTrackerMeter();
        clearUndoHistory();
        settings = Settings{};
    }
};

TEST_F(MeterFeed, KeysThatChangeTheSongOrThePackingRepackAndOthersDoNot) {
    const std::vector<uint64_t> before = measuredPlayCalls(0, kFrame + 1);
    ASSERT_EQ(before.size(), size_t(kFrame + 1));

    // Not started: the feed leaves the meter alone.
    restEverywhereAsOneKey();
    meterAfterKey();
    meterPlayRequested(kRequestPlayFromStart, 0);
    EXPECT_FALSE(trackerMeter().running());
    const std::vector<uint64_t> after = measuredPlayCalls(0, kFrame + 1);
    ASSERT_EQ(after.size(), size_t(kFrame + 1));
    ASSERT_NE(after, before) << "the edit changes what the calls cost";
    ASSERT_EQ(undoStep(), 1);

    startTrackerMeter();
    meterPlayRequested(kRequestPlayFromStart, 0);
    RoutineMeterView v = settled(1);
    ASSERT_TRUE(v.figures) << v.status;
    EXPECT_EQ(v.cycles, before[kFrame]);
    EXPECT_EQ(v.limit, settings.routineCycleLimit);

    // A key that changed nothing: the figures stay current, nothing is packed.
    meterAfterKey();
    v = trackerMeter().viewOf(heardFromStart(1));
    EXPECT_FALSE(v.stale);
    EXPECT_EQ(v.cycles, before[kFrame]);

    restEverywhereAsOneKey();
    meterAfterKey();
    v = settled(1);
    ASSERT_TRUE(v.figures) << v.status;
    EXPECT_EQ(v.cycles, after[kFrame]);

    // Ctrl+Z puts the song back, and the meter follows.
    ASSERT_EQ(undoStep(), 1);
    meterAfterKey();
    v = settled(1);
    ASSERT_TRUE(v.figures) << v.status;
    EXPECT_EQ(v.cycles, before[kFrame]);

    // A start address the song does not fit at, as the packer dialog would leave it.
    settings.packStartAddress = 0xFF00;
    meterAfterKey();
    v = settled(1);
    EXPECT_FALSE(v.figures);
    EXPECT_EQ(v.status, "$FF00 Goes past end of memory!");
}

}  // namespace
