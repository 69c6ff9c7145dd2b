// SPDX-License-Identifier: GPL-2.0-or-later
// The real playroutine on a thread of its own, as in the audio callback: playFrame under the
// guard, frame after frame (with a pause between frames, if given, to leave the other threads
// room), until stopped (also when a check fails).
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "player/player.h"
#include "player/player_lock.h"

struct PlayerThread {
    explicit PlayerThread(std::chrono::microseconds pause = std::chrono::microseconds(0))
        : thread([this, pause] { run(pause); }) {}
    ~PlayerThread() { stop(); }
    PlayerThread(const PlayerThread&) = delete;
    PlayerThread& operator=(const PlayerThread&) = delete;

    void stop() {
        done.store(true);
        if (thread.joinable()) thread.join();
    }
    // Returns once the thread has played its first frame.
    void waitForFirstFrame() { firstFrame.wait(); }

    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::atomic<int> stoppedFrames{0};   // frames after which the player was not playing

private:
    void run(std::chrono::microseconds pause) {
        bool signalled = false;
        while (!done.load()) {
            {
                PlayerGuard guard;
                playFrame();
            }
            if (playerState.load() != kPlayerPlaying) stoppedFrames.fetch_add(1);
            if (!signalled) {
                firstFramePlayed.set_value();
                signalled = true;
            }
            frames.fetch_add(1);
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
            else std::this_thread::yield();
        }
    }

    std::promise<void> firstFramePlayed;
    std::shared_future<void> firstFrame = firstFramePlayed.get_future().share();

public:
    std::thread thread;   // last: starts once everything it uses is there
};
