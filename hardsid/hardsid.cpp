// SPDX-License-Identifier: GPL-2.0-or-later
// The HardSID driver interface, driving no card: every write is shown in the monitor window
// (when "update " is checked) and appended to the log file (once one is chosen). Calls may
// come from any thread; without a display there is no window and the rest still works.
#include <cstdint>
#include <cstdlib>

#include "monitor_log.h"
#include "monitor_state.h"
#include "monitor_window.h"

#define HARDSID_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint8_t kReadResult = 1;
constexpr uint32_t kMuteOn = 1;
constexpr uint32_t kLowByte = 0xFF;

// What the library calls itself, for readers of the file (strings, a file manager).
[[maybe_unused]] __attribute__((used, section(".hardsid_version"))) const char kVersionInfo[] =
    "hardsid.dll faker; file version 0.2.0.13; product version 1.0.0.0";

// Loading starts the monitor: a log file named in the environment first, so the window
// shows it chosen, then the window's own thread.
__attribute__((constructor)) void loadMonitor() {
    chooseLogFile(std::getenv(kLogFileVariable));
    startMonitorWindow();
}

}  // namespace

HARDSID_EXPORT void SetDebug(int32_t /*flag*/) {}

HARDSID_EXPORT uint8_t ReadFromHardSID(uint8_t /*chip*/, uint8_t /*reg*/) { return kReadResult; }

HARDSID_EXPORT void WriteToHardSID(uint8_t chip, uint8_t reg, uint8_t value) {
    if (updatingDisplay.load()) postWrite(chip, reg, value);
    logWrite(chip, reg, value);
}

HARDSID_EXPORT void MuteHardSID_Line(int32_t mute) {
    postMute((static_cast<uint32_t>(mute) & kLowByte) == kMuteOn);
}

HARDSID_EXPORT int32_t GetHardSIDCount() { return chosenChipCount.load(); }

HARDSID_EXPORT void InitHardSID_Mapper() { postShow(); }
