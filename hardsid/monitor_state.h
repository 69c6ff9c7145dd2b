// SPDX-License-Identifier: GPL-2.0-or-later
// What callers on any thread hand to the window's thread. Only the last state of each item
// is ever shown, so the handoff keeps the last write for the label, the last value of each
// grid cell and the last mute text: applying them gives the same picture as applying every
// write in call order, and a caller never waits for the window or allocates.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int kMonitorChips = 4;
inline constexpr int kMonitorRegisters = 25;
inline constexpr int kDefaultChipCount = 4;

struct ShownWrite {
    uint8_t chip, reg, value;
};

struct DisplayUpdate {
    bool labelChanged = false;
    ShownWrite label{};
    bool cellChanged[kMonitorChips][kMonitorRegisters] = {};
    uint8_t cells[kMonitorChips][kMonitorRegisters] = {};
    int mute = -1;   // -1 unchanged, else 0 or 1
    bool show = false;
};

// Mirrors of the "update " check box and the chip count chosen in the window; set on the
// window's thread, read by callers.
extern std::atomic<bool> updatingDisplay;
extern std::atomic<int> chosenChipCount;

void postWrite(uint8_t chip, uint8_t reg, uint8_t value);
void postMute(bool muted);
void postShow();

// The window's thread: takes what is pending and leaves nothing behind. 1 when there was
// anything.
int takeUpdate(DisplayUpdate* update);
// Called once with something pending so that the window's thread comes to take it; set by
// that thread while it runs, null otherwise.
using WakeWindow = void (*)();
void setWakeWindow(WakeWindow wake);
