// SPDX-License-Identifier: GPL-2.0-or-later
// The raster-time meter against the project's own measurement: for the frames the sound path
// plays, its figure is the 6502 cycle count play_cost measures for the same call of the same
// packed song, and its worst is the worst of the calls up to there. An edit that changes the
// cost shows after the repack, with the old figures marked stale until then; a song the
// packer refuses gives the packer's own reason; a play from the start positions is not
// measured; the limit marks the calls past it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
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
#include "song/song_file.h"
#include "sound/audio_device.h"
#include "sound/played_frames.h"
#include "sound/player_timing.h"
#include "sound/sound_output.h"

namespace {

constexpr int kSettleMs = 60000;   // generous: sanitizer builds run the 6502 slowly

// The view once the worker has caught up with what the view asked for.
RoutineMeterView settledView(RoutineMeter& meter, const PlayedFrame& heard) {
    // The first view also tells the worker which frame is wanted, so it is returned only if it is
    // already complete: figures present, not stale, no status. Otherwise the worker is awaited and
    // a second view taken, since the first is a snapshot. A view that keeps its status, such as a
    // refusal, goes through the wait as well. A timeout is recorded as a failure but still yields
    // a view.
    RoutineMeterView v = meter.viewOf(heard);
    if (v.figures && !v.stale && v.status.empty()) return v;
    EXPECT_TRUE(meter.waitUntilSettled(kSettleMs));
    return meter.viewOf(heard);
}

// Builds by hand what the sound path would report, so a test can ask for a frame without playing
// audio. The play number tells one play from another; tests that view a second play in the same
// meter pass a different one.
PlayedFrame fromStart(int frame, int subtune = 0, int64_t play = 1) {
    PlayedFrame heard;
    heard.play = play;
    heard.frame = frame;
    heard.request = kRequestPlayFromStart;
    heard.subtune = subtune;
    return heard;
}

// Checks one view against the reference list, where calls[n] is the cost of player frame n. The
// ASSERTs leave only this helper, so a caller that must stop at the first bad frame has to check
// HasFailure itself.
void expectFigures(const RoutineMeterView& v, const std::vector<uint64_t>& calls, int frame) {
    ASSERT_LT(size_t(frame), calls.size());
    ASSERT_TRUE(v.figures) << v.status;
    EXPECT_FALSE(v.stale);
    EXPECT_EQ(v.status, "");
    EXPECT_EQ(v.cycles, calls[size_t(frame)]) << "frame " << frame;
    // The worst is a running maximum up to and including this frame, not that of the whole list.
    // The end iterator is exclusive, hence the + 1: for frame 10 the calls 0 to 10 are compared,
    // eleven in all.
    EXPECT_EQ(v.worst, *std::max_element(calls.begin(), calls.begin() + frame + 1)) << "frame " << frame;
    EXPECT_DOUBLE_EQ(v.lines, double(v.cycles) / v.lineCycles);
    // The comparison is strict: a call that costs exactly the limit is still within it.
    EXPECT_EQ(v.overLimit, v.cycles > uint64_t(v.limit));
    EXPECT_EQ(v.worstOverLimit, v.worst > uint64_t(v.limit));
}

class RoutineMeterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openArchive(builtinArchive, builtinArchiveSize));
        resetPlayedFrames();
        applyPlaySettings({1, 2});
    }
    void TearDown() override {
        // An ASSERT can leave a test with the worker still running, so it is stopped here before
        // the settings change. The reset also undoes what a test set, such as the start address
        // 0xFF00 of the last refusal.
        meter.stop();
        settings = Settings{};
    }
    RoutineMeter meter;
};

struct MeteredSong {
    const char* name;
    std::function<bool()> load;   // into the global song
    int subtune;
    int multiplier;
};

// An unknown name returns false, so the caller's ASSERT fails instead of the test measuring
// whatever song happened to be loaded.
bool loadCorpus(const char* name) {
    for (const CorpusSong& s : corpusSongs())
        if (std::string(s.name) == name) {
            buildCorpusSong(s);
            return true;
        }
    return false;
}

bool loadExample(const char* file) {
    resetPlayerWorld();
    return loadSong(std::string(TESSDUO_SOURCE_DIR) + "/examples/" + file) == 1;
}

const MeteredSong kMeteredSongs[] = {
    {"corpus commands", [] { return loadCorpus("commands"); }, 0, 1},
    {"corpus orderlists, subtune 2", [] { return loadCorpus("orderlists"); }, 2, 1},
    {"corpus wavetables at x2", [] { return loadCorpus("wavetables"); }, 0, 2},
    {"demo night_ferry", [] { return loadExample("night_ferry.sng"); }, 0, 1},
    {"demo clockwork_garden, subtune 1", [] { return loadExample("clockwork_garden.sng"); }, 1, 1},
};

// The song played by the real sound path on an offline device, buffer after buffer: each
// player frame the sound path notes gets the figure play_cost measures for that call.
TEST_F(RoutineMeterTest, FiguresAreThePlayCallsPlayCostMeasuresFrameByFrame) {
    constexpr int kBuffers = 30;
    for (const MeteredSong& song : kMeteredSongs) {
        SCOPED_TRACE(song.name);
        applyPlaySettings({song.multiplier, 2});
        ASSERT_TRUE(song.load());
        stopPlay();
        ASSERT_EQ(initOfflineSound(200, 44100, 0, 0, song.multiplier, 0), 1);
        // One buffer is mixed while the song is stopped, so the play begins in the middle of a
        // running stream and its start has to be worked out from the device's counters below.
        std::vector<Uint8> stream(size_t(audioDevice.bufferBytes));
        audioCallback(nullptr, stream.data(), int(stream.size()));

        meter.start(routineMeterSettings(), settings.routineCycleLimit);
        startPlay(kRequestPlayFromStart, 0, song.subtune);
        meter.playStarted(song.subtune, kRequestPlayFromStart);
        const int perFrame = samplesPerPlayerFrame(audioDevice.sampleRate);
        // The play starts at the next player tick: the samples mixed so far plus those left until
        // that tick. This must be read after startPlay and before the next buffer, because mixing
        // moves both counters.
        const int64_t playStart = audioDevice.framesMixed + audioDevice.samplesUntilTick;
        for (int b = 0; b < kBuffers; ++b) audioCallback(nullptr, stream.data(), int(stream.size()));
        // Only whole player frames that have been mixed count. The lower bound of 100 keeps the
        // loop below from passing with little or nothing to compare.
        const int frames = int((audioDevice.framesMixed - playStart) / perFrame);
        ASSERT_GT(frames, 100);
        const std::vector<uint64_t> calls = measuredPlayCalls(song.subtune, frames + 1);
        ASSERT_GT(calls.size(), size_t(frames));

        for (int f = 0; f < frames; ++f) {
            // Looks up the frame by its sample position. With 882 samples to a frame, for example,
            // frame 10 is sought at playStart + 8820. That heard.frame equals f shows that no
            // player frame was lost or counted twice.
            const PlayedFrame heard = playedFrameAt(playStart + int64_t(f) * perFrame);
            ASSERT_TRUE(heard.playing()) << "frame " << f;
            ASSERT_EQ(heard.frame, f);
            ASSERT_EQ(heard.subtune, song.subtune);
            const RoutineMeterView v = settledView(meter, heard);
            EXPECT_EQ(v.subtune, song.subtune);
            expectFigures(v, calls, f);
            if (HasFailure()) return;
        }
        meter.stop();
        shutdownSound();
    }
}

TEST_F(RoutineMeterTest, TheLimitMarksTheCallsPastIt) {
    ASSERT_TRUE(loadCorpus("commands"));
    const std::vector<uint64_t> calls = measuredPlayCalls(0, 200);
    ASSERT_EQ(calls.size(), 200u);
    // The search skips call 0, but the distance is taken from begin(), so the result is still a
    // frame number. Call 0 may cost more than this one; the cases therefore state only whether
    // this call is over, and expectFigures derives the flag for the worst.
    const int frame = int(std::max_element(calls.begin() + 1, calls.end()) - calls.begin());
    const int worst = int(calls[size_t(frame)]);
    meter.start(routineMeterSettings(), kDefaultCycleLimit);
    EXPECT_EQ(meter.limit(), 3500);
    struct LimitCase {
        int limit, expected;
        bool over;
    };
    // The dearest call is within a limit equal to its own cost and over one a cycle lower. 0 and
    // 70000 are not accepted and give the default of 3500 rather than the nearest valid value,
    // while 1 is taken as it stands.
    const LimitCase cases[] = {{worst, worst, false}, {worst - 1, worst - 1, true}, {0, kDefaultCycleLimit, worst > 3500},
                               {70000, kDefaultCycleLimit, worst > 3500}, {1, 1, true}};
    for (const LimitCase& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        meter.setLimit(c.limit);
        EXPECT_EQ(meter.limit(), c.expected);
        const RoutineMeterView v = settledView(meter, fromStart(frame));
        expectFigures(v, calls, frame);
        EXPECT_EQ(v.limit, c.expected);
        EXPECT_EQ(v.overLimit, c.over);
    }
}

// Every pattern row made a rest: fewer notes start, the calls cost less.
void restEverywhere() {
    // End rows stay, so each pattern keeps its length. The other rows lose their instrument and
    // command along with the note.
    for (Pattern& p : song.patterns)
        for (PatternRow& r : p.rows)
            if (r.note != kNoteEndRow) r = PatternRow{kNoteRest, 0, 0};
}

TEST_F(RoutineMeterTest, AnEditShowsAfterTheRepackAndTheOldFiguresStayMarkedStaleUntilThen) {
    constexpr int kFrames = 120;
    ASSERT_TRUE(loadCorpus("commands"));
    const std::vector<uint64_t> before = measuredPlayCalls(0, kFrames);
    restEverywhere();
    const std::vector<uint64_t> after = measuredPlayCalls(0, kFrames);
    ASSERT_EQ(before.size(), size_t(kFrames));
    ASSERT_EQ(after.size(), size_t(kFrames));
    // The edit was made only to get its reference costs. The song is loaded again so that the
    // meter starts on the unedited one.
    ASSERT_TRUE(loadCorpus("commands"));

    meter.start(routineMeterSettings(), kDefaultCycleLimit);
    int changed = -1;
    // Keeps the last frame whose cost differs: if frames 4 and 97 differ, changed is 97. On such a
    // frame old and new figures cannot be confused.
    for (int f = 0; f < kFrames; ++f)
        if (before[size_t(f)] != after[size_t(f)]) changed = f;
    ASSERT_GE(changed, 0) << "the edit changes the cost of some call";
    expectFigures(settledView(meter, fromStart(changed)), before, changed);

    restEverywhere();
    meter.songEdited(routineMeterSettings());
    // Until the worker has the new figures, the view keeps the old ones and says so.
    for (int waited = 0;; ++waited) {
        // Each pass sleeps for at least a millisecond, so the pass count bounds the wait. A worker
        // that finishes early ends the loop on the first pass, without a stale view having been
        // seen.
        ASSERT_LT(waited, kSettleMs) << "the repack never showed";
        const RoutineMeterView v = meter.viewOf(fromStart(changed));
        ASSERT_TRUE(v.figures);
        if (!v.stale) break;
        EXPECT_EQ(v.cycles, before[size_t(changed)]);
        EXPECT_FALSE(v.status.empty());
        SDL_Delay(1);
    }
    for (int f = 0; f < kFrames; f += 7) expectFigures(settledView(meter, fromStart(f)), after, f);
}

struct Refusal {
    const char* name;
    std::function<void()> damage;   // to the loaded corpus song or the settings
    std::string reason;             // the packer's message; empty: what packSongData says
};

void noSubtune() {
    for (auto& subtune : song.orderlists)
        for (Orderlist& list : subtune) {
            list.bytes[0] = kOrderEndMark;
            list.bytes[1] = 0;
        }
}

void channelOfTransposesOnly() {
    // The list is not empty, as it holds a transpose, but its end mark comes before any pattern
    // number. This is a different refusal from that of an empty orderlist.
    Orderlist& list = song.orderlists[0][3];
    list.bytes[0] = kOrderTransposeZero + 2;
    list.bytes[1] = kOrderEndMark;
    list.bytes[2] = 0;
}

void wavetablesTooLarge() {
    // The offset i * 7 makes the four tables differ: the second bytes start at 7 in table 1 and at
    // 14 in table 2. The last pair of each table is left as loaded.
    for (int i = 1; i <= 4; ++i)
        for (int k = 0; k < kWavetablePairs - 1; ++k)
            song.wavetables[i].pairs[k] = WavePair{uint8_t(0x41), uint8_t(i * 7 + k)};
}

const Refusal kRefusals[] = {
    {"every orderlist empty", noSubtune, kNoSubtuneMessage},
    {"a channel without a pattern", channelOfTransposesOnly, ""},
    {"wavetables past 512 bytes", wavetablesTooLarge, kWavetableTooLargeMessage},
    {"start address past the end of memory", [] { settings.packStartAddress = 0xFF00; },
     "$FF00 Goes past end of memory!"},
};

TEST_F(RoutineMeterTest, ASongThePackerRefusesGivesThePackersReason) {
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        ASSERT_TRUE(loadCorpus("commands"));
        refusal.damage();
        std::string reason = refusal.reason;
        if (reason.empty()) {
            // Without a fixed text the damaged song is packed directly, and the message of that
            // refusal is what the meter has to repeat.
            std::unique_ptr<PackedSong> packed = allocatePackedSong();
            const char* message = "";
            ASSERT_EQ(packSongData(*packed, &message), 0);
            reason = message;
        }
        meter.start(routineMeterSettings(), kDefaultCycleLimit);
        ASSERT_TRUE(meter.waitUntilSettled(kSettleMs));
        // The reason is shown for a playing frame and for a default one that is not playing, so it
        // takes precedence over the "Not playing" status.
        for (const PlayedFrame& heard : {fromStart(10), PlayedFrame{}}) {
            const RoutineMeterView v = meter.viewOf(heard);
            EXPECT_FALSE(v.figures);
            EXPECT_EQ(v.status, reason);
        }
        // Mended, it measures again.
        ASSERT_TRUE(loadCorpus("commands"));
        // The last case damages the settings and not the song, so the start address is put back
        // separately before the meter is told of the change.
        settings.packStartAddress = Settings{}.packStartAddress;
        meter.songEdited(routineMeterSettings());
        const std::vector<uint64_t> calls = measuredPlayCalls(0, 20);
        expectFigures(settledView(meter, fromStart(10, 0, 2)), calls, 10);
        meter.stop();
    }
}

TEST_F(RoutineMeterTest, OnlyAPlayFromTheStartIsMeasured) {
    ASSERT_TRUE(loadCorpus("orderlists"));
    meter.start(routineMeterSettings(), kDefaultCycleLimit);
    for (const int request : {kRequestPlayFromPositions, kRequestLoopPatterns}) {
        PlayedFrame heard = fromStart(30, 1, request);
        heard.request = request;
        const RoutineMeterView v = settledView(meter, heard);
        EXPECT_FALSE(v.figures);
        EXPECT_EQ(v.status, "Only when playing from the start (F1)");
    }
    const std::vector<uint64_t> calls = measuredPlayCalls(1, 40);
    // The same frame and subtune as in the loop above, now played from the start, give figures: it
    // was the kind of request alone that withheld them.
    expectFigures(settledView(meter, fromStart(30, 1, 5)), calls, 30);
    // An empty subtune is not packed, and the meter says so.
    const RoutineMeterView empty = settledView(meter, fromStart(3, 9, 6));
    EXPECT_FALSE(empty.figures);
    EXPECT_EQ(empty.status, "Subtune 09 is not packed: an orderlist is empty");
}

TEST_F(RoutineMeterTest, StoppedTheLastFiguresStayAndAClosedMeterShowsNothing) {
    ASSERT_TRUE(loadCorpus("commands"));
    const std::vector<uint64_t> calls = measuredPlayCalls(0, 60);
    RoutineMeterView closed = meter.viewOf(fromStart(5));
    EXPECT_FALSE(closed.running);
    EXPECT_FALSE(closed.figures);
    meter.start(routineMeterSettings(), kDefaultCycleLimit);
    expectFigures(settledView(meter, fromStart(50)), calls, 50);
    // A default frame stands for silence. The meter keeps the figures of frame 50, the last one
    // viewed, and adds the status; stopping the meter itself, further down, drops them.
    const RoutineMeterView stopped = meter.viewOf(PlayedFrame{});
    EXPECT_TRUE(stopped.figures);
    EXPECT_EQ(stopped.cycles, calls[50]);
    EXPECT_EQ(stopped.status, "Not playing");
    meter.stop();
    closed = meter.viewOf(fromStart(5));
    EXPECT_FALSE(closed.running);
    EXPECT_FALSE(closed.figures);
}

}  // namespace
