// SPDX-License-Identifier: GPL-2.0-or-later
// The player frames as the sound path plays them: each start request begins a play whose start
// frame is frame 0, the frames count on through a stop request and stop with the player, and
// the frame heard lies one device buffer behind what the callback has mixed (at once on the
// HardSID path).
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <vector>

#include "player/play_control.h"
#include "player/player.h"
#include "sound/audio_device.h"
#include "sound/played_frames.h"
#include "sound/player_timing.h"
#include "sound/sound_output.h"
#include "test_song.h"

namespace {

struct Step {
    uint8_t requestBefore;   // playerState as the frame found it
    int64_t expectedPlay;
    int expectedFrame;
    int expectedRequest;
};

// Positions 100, 200, ... in the order of the table.
const Step kSteps[] = {
    {kPlayerStopped, 0, -1, 0},
    {kRequestPlayFromStart, 1, 0, kRequestPlayFromStart},
    {kPlayerPlaying, 1, 1, kRequestPlayFromStart},
    {kPlayerPlaying, 1, 2, kRequestPlayFromStart},
    {kRequestStop, 1, 3, kRequestPlayFromStart},   // the stop frame is still a call of the play
    {kPlayerStopped, 1, -1, kRequestPlayFromStart},
    {kPlayerStopped, 1, -1, kRequestPlayFromStart},
    {kRequestPlayFromPositions, 2, 0, kRequestPlayFromPositions},
    {kPlayerPlaying, 2, 1, kRequestPlayFromPositions},
    {kRequestPlayFromStart, 3, 0, kRequestPlayFromStart},   // started again while playing
    {kRequestLoopPatterns, 4, 0, kRequestLoopPatterns},
    {kPlayerPlaying, 4, 1, kRequestLoopPatterns},
};

constexpr int64_t kSpacing = 100;

class PlayedFrames : public ::testing::Test {
protected:
    void SetUp() override {
        resetPlayedFrames();
        setFramesHeardAtOnce(false);
    }
    void TearDown() override {
        resetPlayedFrames();
        setFramesHeardAtOnce(false);
    }
};

void noteSteps(int subtune) {
    PlayerGuard guard;
    playingSubtune = subtune;
    int64_t position = kSpacing;
    for (const Step& step : kSteps) {
        notePlayedFrame(step.requestBefore, position);
        position += kSpacing;
    }
}

TEST_F(PlayedFrames, EachStartBeginsAPlayAndItsFramesCountUntilThePlayerStops) {
    noteSteps(7);
    for (size_t k = 0; k < std::size(kSteps); ++k) {
        const Step& step = kSteps[k];
        const int64_t position = kSpacing * int64_t(k + 1);
        SCOPED_TRACE("frame stamp " + std::to_string(k));
        // Anywhere from the frame's own position up to the next frame's.
        for (const int64_t at : {position, position + kSpacing - 1}) {
            const PlayedFrame played = playedFrameAt(at);
            EXPECT_EQ(played.play, step.expectedPlay);
            EXPECT_EQ(played.frame, step.expectedFrame);
            EXPECT_EQ(played.request, step.expectedRequest);
            EXPECT_EQ(played.subtune, 7);
            EXPECT_EQ(played.playing(), step.expectedFrame >= 0 && step.expectedPlay > 0);
        }
    }
    // Before the first frame nothing was played.
    EXPECT_FALSE(playedFrameAt(kSpacing - 1).playing());
    EXPECT_EQ(playedFrameAt(kSpacing - 1).play, 0);
    EXPECT_EQ(latestPlayedFrame().frame, std::end(kSteps)[-1].expectedFrame);
}

TEST_F(PlayedFrames, OnTheHardsidPathTheLastFramePlayedIsHeard) {
    setFramesHeardAtOnce(true);
    noteSteps(3);
    EXPECT_EQ(heardPosition(), kSpacing * int64_t(std::size(kSteps)));
    EXPECT_EQ(heardFrame().frame, std::end(kSteps)[-1].expectedFrame);
    EXPECT_EQ(heardFrame().play, latestPlayedFrame().play);
}

// Far more frames than the ring keeps: the old ones are gone, the recent ones are exact.
TEST_F(PlayedFrames, OldFramesAreForgottenAndRecentOnesStayExact) {
    constexpr int kFrames = 100000;
    {
        PlayerGuard guard;
        playingSubtune = 0;
        notePlayedFrame(kRequestPlayFromStart, 0);
        for (int f = 1; f < kFrames; ++f) notePlayedFrame(kPlayerPlaying, int64_t(f) * kSpacing);
    }
    EXPECT_FALSE(playedFrameAt(0).playing());
    for (const int f : {kFrames - 1, kFrames - 2, kFrames - 1000}) {
        EXPECT_EQ(playedFrameAt(int64_t(f) * kSpacing + 1).frame, f);
    }
}

// The real sound path on an offline device: the frames start on its sample grid, and right
// after a callback the frame heard is one buffer behind the frame the callback played last.
TEST_F(PlayedFrames, TheSoundPathNotesItsFramesAndHearsOneBufferBehind) {
    sound_test::playSawtoothOn(0);
    stopPlay();
    ASSERT_EQ(initOfflineSound(200, 44100, 0, 0, 1, 0), 1);
    const int perFrame = samplesPerPlayerFrame(audioDevice.sampleRate);
    const int bufferFrames = audioDevice.bufferFrames;
    ASSERT_GE(bufferFrames / perFrame, 4) << "the buffer holds several player frames";
    std::vector<Uint8> stream(size_t(audioDevice.bufferBytes));
    // A silent buffer first, so the start request falls on the next one's first tick.
    audioCallback(nullptr, stream.data(), int(stream.size()));
    startPlay(kRequestPlayFromStart, 0, 0);
    const int64_t playStart = audioDevice.framesMixed + audioDevice.samplesUntilTick;
    for (int buffer = 0; buffer < 4; ++buffer) {
        const auto before = std::chrono::steady_clock::now();
        const int64_t mixedBefore = audioDevice.framesMixed;
        audioCallback(nullptr, stream.data(), int(stream.size()));
        const int64_t heard = heardPosition();
        const auto elapsed = std::chrono::steady_clock::now() - before;
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        // From the start of the buffer before on, moved on by the time since the callback.
        const int64_t elapsedFrames =
            std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * audioDevice.sampleRate / 1000000 + 1;
        EXPECT_GE(heard, mixedBefore - bufferFrames);
        EXPECT_LE(heard, mixedBefore - bufferFrames + elapsedFrames);
        for (int64_t at = playStart; at < audioDevice.framesMixed; at += perFrame) {
            const PlayedFrame played = playedFrameAt(at);
            ASSERT_TRUE(played.playing());
            EXPECT_EQ(played.frame, int((at - playStart) / perFrame));
            EXPECT_EQ(played.request, kRequestPlayFromStart);
        }
        if (buffer > 0 && elapsedFrames < perFrame) {
            EXPECT_LE(heardFrame().frame, latestPlayedFrame().frame - bufferFrames / perFrame + 1);
        }
    }
    EXPECT_FALSE(playedFrameAt(playStart - 1).playing()) << "the silent buffer was no play";
    shutdownSound();
}

}  // namespace
