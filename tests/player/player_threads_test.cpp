// SPDX-License-Identifier: GPL-2.0-or-later
// The player on a thread of its own, as in the audio callback, while the main thread edits
// the song, starts, stops, mutes and plays test notes, everything through PlayerGuard. Run
// under ThreadSanitizer this must report nothing.
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "player_test_support.h"

namespace {

void buildBusySong() {
    for (int i = 1; i <= 3; ++i) {
        setInstrument(i, 0x09, 0xA9, static_cast<uint8_t>(0x40 * i), 0x20, 0x20, 0xC0, static_cast<uint8_t>(i));
        setWavetable(i, {{0x41, 0x00}, {0x21, 0x0C}, {0x02, 0x00}, {0x41, 0x07}, {0xFF, 0x02}});
        setFilterStep(i, 0xF1, 0x1F, 0x40, static_cast<uint8_t>(10 + i));
        setFilterStep(10 + i, 0x00, 0x10, 0x04, static_cast<uint8_t>(i));
    }
    for (int p = 0; p < kChannels; ++p) {
        setPatternLength(p, 16);
        for (int r = 0; r < 16; r += 2)
            setRow(p, r, static_cast<uint8_t>(36 + r + p), 1 + (r / 2) % 3, (r / 2) % 5, 0x23);
    }
}

TEST(PlayerThreads, PlaysOnItsOwnThreadWhileTheMainThreadEdits) {
    resetPlayerWorld();
    buildBusySong();
    startPlay(kRequestPlayFromStart, 1, 0);

    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::promise<void> firstFrame;
    std::thread player([&] {
        SidImage chips[kSidChipCount];  // what the sound output would send on
        bool signalled = false;
        while (!done.load()) {
            {
                PlayerGuard guard;
                playFrame();
                std::memcpy(chips, sidImages, sizeof chips);
            }
            if (!signalled) {
                firstFrame.set_value();
                signalled = true;
            }
            frames.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    firstFrame.get_future().wait();

    constexpr int kEdits = 16000;
    for (int i = 0; i < kEdits; ++i) {
        const int channel = i % kChannels;
        {
            // One key's edit of a pattern, as the pattern editor makes it.
            PlayerGuard guard;
            setRow(channel, (i / kChannels) % 16, static_cast<uint8_t>(24 + i % 48), 1 + i % 3, i % 8,
                   static_cast<uint8_t>(i));
            recountCurrent(channel, 0, channel);
        }
        if (i % 97 == 0) startPlay(kRequestPlayFromStart + i % 3, i % 2, 0);
        if (i % 131 == 0) stopPlay();
        if (i % 53 == 0) toggleMute(channel);
        if (i % 29 == 0) playTestNote(36 + i % 24, channel, 1 + i % 3);
        if (i % 31 == 0) silenceTestNote(channel);
        if (i % 37 == 0) playTestNote(i % 2 ? kNoteKeyOff : kNoteRest, channel, 1);
        if (i % 89 == 0) setStartPositions(0, 0);
        if (i % 2000 == 1999) {
            PlayerGuard guard;
            clearSong(false, false, false, true, false);
        }
        // What the editors read back: single bytes without the lock, the rest under it.
        const uint8_t state = playerState.load();
        EXPECT_TRUE(state <= kRequestStop || state == kPlayerStopped) << int(state);
        (void)followPlay.load();
        {
            // Copied under the lock, the values belong to one frame and are never half made.
            const PlayerReadback view = readPlayer();
            EXPECT_LT(view.timeFrames, 50);
            EXPECT_LT(view.timeSeconds, 60);
            EXPECT_LT(view.timeMinutes, 60);
            EXPECT_EQ(view.playingSubtune, 0);
            for (const PlayerReadback::Channel& ch : view.channels) {
                EXPECT_LT(ch.pattern, kChannels);  // subtune 0 plays patterns 0 to 5
                EXPECT_TRUE(ch.rowPos == kPatternEnded || (ch.rowPos % 3 == 0 && ch.rowPos < 3 * 16))
                    << int(ch.rowPos);
                EXPECT_LE(ch.orderPos, 1);
                EXPECT_LE(ch.mute, 1);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    done.store(true);
    player.join();

    EXPECT_GT(frames.load(), 0);
    // Every edit reached the song whole: the last row written on each channel is there.
    for (int i = kEdits - kChannels; i < kEdits; ++i) {
        const PatternRow& row = song.patterns[i % kChannels].rows[(i / kChannels) % 16];
        EXPECT_EQ(row.note, 24 + i % 48);
        EXPECT_EQ(row.info, ((1 + i % 3) << kInfoInstrumentShift) | (i % 8));
        EXPECT_EQ(row.data, static_cast<uint8_t>(i));
    }
}

}  // namespace
