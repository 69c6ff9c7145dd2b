// SPDX-License-Identifier: GPL-2.0-or-later
// The scope window opened and closed a hundred times while a demo song plays: a thread of
// the test plays the sound card at its real pace through the audio callback (one buffer per
// buffer length, with one queued ahead) and counts the buffers that came late, while the main
// thread opens the window, draws it for a few ticks and closes it again. Under
// ThreadSanitizer this must report nothing; no buffer may come late, and the song plays on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/datafile.h"
#include "console/scope_window.h"
#include "data/builtin_archive.h"
#include "player/play_control.h"
#include "player/player.h"
#include "shell/scope_control.h"
#include "song/file_io.h"
#include "song/settings.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "sound/audio_device.h"
#include "sound/scope_feed.h"
#include "sound/sound_output.h"

namespace {

constexpr int kRate = 44100;
// 4096 frames, 93 ms: the smallest buffer that held up on a loaded machine (see the README's
// Troubleshooting).
constexpr int kBufferMs = 100;
constexpr int kOpenings = 100;
constexpr int kTicksOpen = 3;
constexpr auto kTick = std::chrono::milliseconds(20);

class SoundCard {
public:
    void start() {
        worker_ = std::thread([this] {
            const auto period = std::chrono::nanoseconds(int64_t(audioDevice.bufferFrames) * 1000000000 / kRate);
            std::vector<Uint8> stream(size_t(audioDevice.bufferFrames) * 4);
            // Buffer k is due when buffer k - 1, queued ahead of it, has played.
            const auto begin = std::chrono::steady_clock::now();
            for (int64_t k = 1; !stop_.load(); ++k) {
                const auto asked = std::chrono::steady_clock::now();
                audioCallback(nullptr, stream.data(), int(stream.size()));
                const auto done = std::chrono::steady_clock::now();
                if (done > begin + period * (k + 1)) late_.fetch_add(1);
                worst_.store(std::max<int64_t>(worst_.load(), (done - asked).count()));
                buffers_.fetch_add(1);
                std::this_thread::sleep_until(begin + period * k);
            }
        });
    }
    void stop() {
        stop_.store(true);
        if (worker_.joinable()) worker_.join();
    }
    ~SoundCard() { stop(); }
    int late() const { return late_.load(); }
    int buffers() const { return buffers_.load(); }
    double worstMs() const { return double(worst_.load()) / 1e6; }

private:
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<int> late_{0};
    std::atomic<int> buffers_{0};
    std::atomic<int64_t> worst_{0};
};

TEST(ScopeThreads, OpeningAndClosingWhilePlayingNeitherRacesNorHoldsTheSoundUp) {
    openArchive(builtinArchive, builtinArchiveSize);
    ASSERT_EQ(initConsole(), 1);
    addClearListener(playerClearListener);
    ASSERT_EQ(initOfflineSound(kBufferMs, kRate, 0, 0, 1, 0), 1);
    ASSERT_EQ(audioDevice.bufferFrames, 4096);
    const std::string path = std::string(TESSDUO_SOURCE_DIR) + "/examples/night_ferry.sng";
    std::vector<uint8_t> bytes;
    ASSERT_EQ(readFileBytes(path.c_str(), maxSongFileBytes(kChannels), bytes), 1);
    {
        PlayerGuard guard;
        clearChannelStates();
        LoadNote note = LoadNote::None;
        ASSERT_EQ(loadSongNoting(bytes.data(), bytes.size(), note), 1);
        startPlay(kRequestPlayFromStart, 0, 0);
    }

    SoundCard card;
    card.start();
    const uint64_t shownBefore = scopeFramesShown();
    int validPictures = 0;
    for (int opening = 0; opening < kOpenings; ++opening) {
        setScopesOpen(true);
        ASSERT_TRUE(scopesOpen());
        ASSERT_EQ(settings.scopeWindow, 1);
        for (int tick = 0; tick < kTicksOpen; ++tick) {
            std::this_thread::sleep_for(kTick);
            scopeTick();
        }
        ScopeSnapshot snapshot;
        if (scopeFeed.snapshot(snapshot, scopeClockNs())) ++validPictures;
        setScopesOpen(false);
        ASSERT_FALSE(scopesOpen());
        ASSERT_FALSE(scopeFeed.isOpen());
        ASSERT_EQ(settings.scopeWindow, 0);
    }
    card.stop();
    std::printf("%d buffers, worst callback %.2f ms against %.1f ms, %d late\n", card.buffers(), card.worstMs(),
                audioDevice.bufferFrames * 1000.0 / kRate, card.late());
    EXPECT_EQ(card.late(), 0);
    EXPECT_GT(card.buffers(), kOpenings / 2);
    EXPECT_EQ(playerState.load(), kPlayerPlaying);
    // Most openings drew pictures of sound: the feed and the window did run.
    EXPECT_GT(validPictures, kOpenings / 2);
    EXPECT_GE(scopeFramesShown() - shownBefore, uint64_t(kOpenings));
    shutdownScopes();
    shutdownSound();
    closeAudioDevice();
    closeConsole();
}

}  // namespace
