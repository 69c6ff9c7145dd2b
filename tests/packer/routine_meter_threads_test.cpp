// SPDX-License-Identifier: GPL-2.0-or-later
// The raster-time meter while the song plays in the device's own audio thread: the main
// thread edits as the editors do, starts and stops play, changes the limit, opens and closes
// the meter and reads its view, while the meter's worker repacks and runs the 6502. Run under
// ThreadSanitizer in CI. At the end the meter still gives play_cost's figure for the frame
// being heard.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/datafile.h"
#include "corpus.h"
#include "packed_c64.h"
#include "data/builtin_archive.h"
#include "packer/packed_comparison.h"
#include "packer/packer_dialog.h"
#include "packer/play_cost.h"
#include "packer/routine_meter.h"
#include "player/play_control.h"
#include "player/player.h"
#include "song/settings.h"
#include "sound/audio_device.h"
#include "sound/played_frames.h"
#include "sound/sound_output.h"

namespace {

bool waitFor(const std::function<bool()>& condition) {
    for (int waited = 0; waited < 20000; waited += 2) {
        if (condition()) return true;
        SDL_Delay(2);
    }
    return condition();
}

// What holds for any view, whatever the threads did before it.
void expectSound(const RoutineMeterView& v) {
    EXPECT_TRUE(v.running);
    if (!v.figures) return;
    EXPECT_GE(v.worst, v.cycles);
    EXPECT_GT(v.cycles, 0u);
    EXPECT_DOUBLE_EQ(v.lines, double(v.cycles) / v.lineCycles);
    EXPECT_EQ(v.overLimit, v.cycles > uint64_t(v.limit));
}

TEST(RoutineMeterThreads, EditsPlaysAndViewsWhileTheSongPlaysAndTheWorkerMeasures) {
    ASSERT_TRUE(openArchive(builtinArchive, builtinArchiveSize));
    applyPlaySettings({1, 2});
    buildCorpusSong(corpusSongs()[0]);
    stopPlay();
    ASSERT_EQ(initSound(40, 44100, 0, 0, 0, 0, 0, 1, 0), 1) << SDL_GetError();

    RoutineMeter meter;
    meter.start(routineMeterSettings(), kDefaultCycleLimit);
    for (int round = 0; round < 12; ++round) {
        startPlay(kRequestPlayFromStart, 1, 0);
        meter.playStarted(0, kRequestPlayFromStart);
        for (int edit = 0; edit < 30; ++edit) {
            {
                PlayerGuard guard;
                PatternRow& row = song.patterns[edit % 4].rows[edit % 8];
                row.note = uint8_t(kNoteRest - 1 - edit % 24);
                recountCurrent(edit % 4, 0, edit % 6);
            }
            meter.songEdited(routineMeterSettings());
            if (edit % 5 == 0) meter.setLimit(1000 + 200 * edit);
            expectSound(meter.view());
            SDL_Delay(1);
        }
        if (round % 3 == 1) {
            // A play from the start positions, which the meter does not measure.
            startPlay(kRequestPlayFromPositions, 1, 0);
            meter.playStarted(0, kRequestPlayFromPositions);
            for (int k = 0; k < 10; ++k) {
                expectSound(meter.view());
                SDL_Delay(2);
            }
        }
        stopPlay();
        meter.playStopped();
        expectSound(meter.view());
        if (round % 4 == 3) {
            meter.stop();
            EXPECT_FALSE(meter.view().running);
            meter.start(routineMeterSettings(), kDefaultCycleLimit);
        }
        if (HasFailure()) break;
    }

    // Settled: the frame being heard gets play_cost's figure for the edited song.
    meter.setLimit(kDefaultCycleLimit);
    startPlay(kRequestPlayFromStart, 1, 0);
    meter.playStarted(0, kRequestPlayFromStart);
    ASSERT_TRUE(waitFor([] { return heardFrame().playing() && heardFrame().frame >= 20; }));
    const PlayedFrame heard = heardFrame();
    const std::vector<uint64_t> calls = measuredPlayCalls(0, heard.frame + 1);
    ASSERT_GT(calls.size(), size_t(heard.frame));
    meter.viewOf(heard);
    ASSERT_TRUE(meter.waitUntilSettled(60000));
    const RoutineMeterView v = meter.viewOf(heard);
    ASSERT_TRUE(v.figures) << v.status;
    EXPECT_FALSE(v.stale);
    EXPECT_EQ(v.cycles, calls[size_t(heard.frame)]);
    EXPECT_EQ(v.worst, *std::max_element(calls.begin(), calls.begin() + heard.frame + 1));
    meter.stop();
    stopPlay();
    shutdownSound();
}

}  // namespace
