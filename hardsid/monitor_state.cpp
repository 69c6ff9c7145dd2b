// SPDX-License-Identifier: GPL-2.0-or-later
#include "monitor_state.h"

#include <mutex>

std::atomic<bool> updatingDisplay{true};
std::atomic<int> chosenChipCount{kDefaultChipCount};

namespace {

// Never destroyed: a player thread may still write while the program ends.
struct Pending {
    std::mutex mutex;
    DisplayUpdate update;
    bool anything = false;
    bool wakeSent = false;
    WakeWindow wake = nullptr;
};

Pending& pending() {
    static Pending* state = new Pending;
    return *state;
}

// Under the mutex: one wake per batch, however many writes come before the window takes it.
void markPending(Pending& p) {
    p.anything = true;
    if (p.wakeSent || !p.wake) return;
    p.wakeSent = true;
    p.wake();
}

}  // namespace

void postWrite(uint8_t chip, uint8_t reg, uint8_t value) {
    Pending& p = pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.update.labelChanged = true;
    p.update.label = {chip, reg, value};
    // Cells of chips or registers the grid does not have are not shown anywhere.
    if (chip < kMonitorChips && reg < kMonitorRegisters) {
        p.update.cellChanged[chip][reg] = true;
        p.update.cells[chip][reg] = value;
    }
    markPending(p);
}

void postMute(bool muted) {
    Pending& p = pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.update.mute = muted ? 1 : 0;
    markPending(p);
}

void postShow() {
    Pending& p = pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.update.show = true;
    markPending(p);
}

int takeUpdate(DisplayUpdate* update) {
    Pending& p = pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.wakeSent = false;
    if (!p.anything) return 0;
    *update = p.update;
    p.update = DisplayUpdate{};
    p.anything = false;
    return 1;
}

void setWakeWindow(WakeWindow wake) {
    Pending& p = pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.wake = wake;
    p.wakeSent = false;
    if (wake && p.anything) {
        p.wakeSent = true;
        wake();
    }
}
