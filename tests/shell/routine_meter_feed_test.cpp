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
#include "packer/song_packer.h"
#include "player/player.h"
#include "player/player_lock.h"
#include "shell/routine_meter_feed.h"
#include "shell/undo.h"
#include "song/settings.h"
#include "song/song.h"

namespace {

// The tests measure kFrame + 1 calls, so index 40 is the last entry of the result and the one the
// meter's cycles are compared with.
constexpr int kFrame = 40;

// Only these three fields are set; the rest keep the defaults of PlayedFrame.
PlayedFrame heardFromStart(int64_t play) {
    PlayedFrame heard;
    heard.play = play;
    heard.frame = kFrame;
    heard.request = kRequestPlayFromStart;
    return heard;
}

// The first viewOf is called for its effect and its result dropped: it tells the meter which frame
// is heard, and the second wait lets any work that starts finish before the view is read. A
// timeout is a non-fatal EXPECT, so a view comes back even then and callers check v.figures before
// they use the cycles.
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
        // The guard covers just the edit; the inner block releases it before endUndoStep runs.
        PlayerGuard guard;
        // Rows holding kNoteEndRow are skipped, so the patterns keep their end markers while every
        // other row becomes a rest with its other values zero.
        for (Pattern& p : song.patterns)
            for (PatternRow& r : p.rows)
                if (r.note != kNoteEndRow) r = PatternRow{kNoteRest, 0, 0};
    }
    endUndoStep();
}

class MeterFeed : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(openArchive(builtinArchive, builtinArchiveSize));
        applyPlaySettings({1, 2});
        buildCorpusSong(corpusSongs()[0]);
        // Last, so that the history starts empty and undoStep() in a test can take back only the
        // test's own edit.
        clearUndoHistory();
    }
    // Runs after a failed ASSERT too, so neither a started meter nor a changed packer setting
    // reaches the next test.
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
    // Measured while the edit is in place; it is the expected figure for the same edit made again
    // below.
    const std::vector<uint64_t> after = measuredPlayCalls(0, kFrame + 1);
    ASSERT_EQ(after.size(), size_t(kFrame + 1));
    ASSERT_NE(after, before) << "the edit changes what the calls cost";
    // Puts the song back before the meter starts, so its first figures must match "before".
    ASSERT_EQ(undoStep(), 1);

    startTrackerMeter();
    meterPlayRequested(kRequestPlayFromStart, 0);
    RoutineMeterView v = settled(1);
    ASSERT_TRUE(v.figures) << v.status;
    EXPECT_EQ(v.cycles, before[kFrame]);
    EXPECT_EQ(v.limit, settings.routineCycleLimit);

    // A key that changed nothing: the figures stay current, nothing is packed.
    meterAfterKey();
    // Read without settled(): waiting first would let a needless repack finish and hide the stale
    // flag this checks.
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
    // An undo adds no new step, yet it has to count as a change of the song.
    meterAfterKey();
    v = settled(1);
    ASSERT_TRUE(v.figures) << v.status;
    EXPECT_EQ(v.cycles, before[kFrame]);

    // A start address the song does not fit at, as the packer dialog would leave it.
    settings.packStartAddress = 0xFF00;
    // The song is untouched since the last call, so only the changed setting can cause this
    // repack. From $FF00 just 256 bytes remain up to $FFFF.
    meterAfterKey();
    v = settled(1);
    EXPECT_FALSE(v.figures);
    EXPECT_EQ(v.status, "$FF00 Goes past end of memory!");
}

struct PanelCase {
    const char* name;
    RoutineMeterView view;
    std::vector<ProcessorTimeLine> lines;
};

// Builds a view with figures that agree with each other: 2346 cycles at 63 a line give 37.2 lines,
// 3900 at 65 give 60.0. The comparisons are strict, so a call that costs exactly the limit is not
// over it. The limit must not be negative, as the cast would turn it into a huge one.
RoutineMeterView measured(uint64_t cycles, uint64_t worst, int limit, int lineCycles = 63) {
    RoutineMeterView v;
    v.running = v.figures = true;
    v.cycles = cycles;
    v.worst = worst;
    v.limit = limit;
    v.lineCycles = lineCycles;
    v.lines = double(cycles) / lineCycles;
    v.worstLines = double(worst) / lineCycles;
    v.overLimit = cycles > uint64_t(limit);
    v.worstOverLimit = worst > uint64_t(limit);
    v.frame = 88;
    v.subtune = 1;
    return v;
}

// Changes its own copy and leaves cycles and over-limit flags as they were, which is why the stale
// case still expects its warnings.
RoutineMeterView withStatus(RoutineMeterView v, const char* status, bool figures, bool stale = false) {
    v.figures = figures;
    v.stale = stale;
    v.status = status;
    return v;
}

// The flag after each text is the expected warning. Call and worst are marked independently, and
// the limit line stays unmarked. Without figures dashes replace the numbers, but the limit is
// still converted: 3500 / 63 is 55.6.
const PanelCase kPanelCases[] = {
    {"within the limit", measured(2346, 2370, 3500),
     {{"Play call   2346 cycles   37.2 PAL lines   subtune 01, frame 88", false},
      {"Worst       2370 cycles   37.6 PAL lines   since play started", false},
      {"Limit       3500 cycles   55.6 PAL lines   (/L sets it)", false}}},
    {"the worst past the limit", measured(2346, 3600, 3500),
     {{"Play call   2346 cycles   37.2 PAL lines   subtune 01, frame 88", false},
      {"Worst       3600 cycles   57.1 PAL lines   since play started", true},
      {"Limit       3500 cycles   55.6 PAL lines   (/L sets it)", false}}},
    {"both past it, NTSC lines", measured(3900, 3900, 3500, 65),
     {{"Play call   3900 cycles   60.0 NTSC lines   subtune 01, frame 88", true},
      {"Worst       3900 cycles   60.0 NTSC lines   since play started", true},
      {"Limit       3500 cycles   53.8 NTSC lines   (/L sets it)", false}}},
    {"stale while packing", withStatus(measured(3900, 3900, 3500), "Packing...", true, true),
     {{"Play call   3900 cycles   61.9 PAL lines   subtune 01, frame 88", true},
      {"Worst       3900 cycles   61.9 PAL lines   since play started", true},
      {"Limit       3500 cycles   55.6 PAL lines   (/L sets it)", false},
      {"Packing... The figures are from before the last edit.", false}}},
    {"the packer's reason", withStatus(measured(0, 0, 3500), kNoSubtuneMessage, false),
     {{"Play call     -- cycles     -- PAL lines", false},
      {"Worst         -- cycles     -- PAL lines", false},
      {"Limit       3500 cycles   55.6 PAL lines   (/L sets it)", false},
      {kNoSubtuneMessage, false}}},
    {"not running", RoutineMeterView{}, {{"The meter is not running", false}}},
};

TEST(MeterPanel, LinesGiveTheFiguresAndMarkTheCallsPastTheLimit) {
    for (const PanelCase& c : kPanelCases) {
        SCOPED_TRACE(c.name);
        const std::vector<ProcessorTimeLine> lines = meterPanelLines(c.view);
        // Fatal, because the loop indexes both vectors by the same i.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i].text) << "line " << i;
            EXPECT_EQ(lines[i].warning, c.lines[i].warning) << "line " << i;
            EXPECT_LE(lines[i].text.size(), size_t(kProcessorPanelColumns));
        }
    }
}

}  // namespace
