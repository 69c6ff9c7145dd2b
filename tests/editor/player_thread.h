// SPDX-License-Identifier: GPL-2.0-or-later
// The real playroutine on a thread of its own, as in the audio callback: playFrame under the
// guard, frame after frame, until stopped (also when a check fails).
#pragma once

#include <atomic>
#include <thread>

#include "player/player.h"
#include "player/player_lock.h"

struct PlayerThread {
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread thread{[this] {
        while (!done.load()) {
            {
                PlayerGuard guard;
                playFrame();
            }
            frames.fetch_add(1);
            std::this_thread::yield();
        }
    }};
    void stop() {
        done.store(true);
        if (thread.joinable()) thread.join();
    }
    ~PlayerThread() { stop(); }
};
