// SPDX-License-Identifier: GPL-2.0-or-later
// The one lock between the player thread (audio callback or HardSID timer) and the main
// thread. The player side holds it around each playFrame and the writing of the images into
// the chips; the main thread holds it around every change of the song, the channel states,
// the player values or the images, and while it copies what the screen shows. Never hold it
// while waiting for a key, inside a dialog's key loop or around file I/O.
//
// The lock is recursive, so a key handler may hold a guard for its whole edit and still call
// the play-control functions, which take the guard themselves.
#pragma once

#include <mutex>

extern std::recursive_mutex playerMutex;

class PlayerGuard {
public:
    PlayerGuard() : lock_(playerMutex) {}
    PlayerGuard(const PlayerGuard&) = delete;
    PlayerGuard& operator=(const PlayerGuard&) = delete;

private:
    std::lock_guard<std::recursive_mutex> lock_;
};
